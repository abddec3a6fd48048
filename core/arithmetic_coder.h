// The carry-less binary arithmetic coder of every generation.
//
// The interval [x1, x2] is kept in W-bit registers (W = 32 or 24). Before each bit the model gives
// the probability of a 1; split() sets xmid; a 1 keeps [x1, xmid], a 0 keeps [xmid + 1, x2]. Once
// the leading bytes of x1 and x2 agree that byte is fixed and is shifted out (encoder) or in
// (decoder). Generations differ in W, in the form of the probability and in whether the shift
// repeats while the bytes agree or happens at most once per bit; CoderTraits names each variant.
//
// The model's learning step must run between narrowing and the shift (the 0.4 clone rule reads
// the shifted-byte count), so a bit is coded in three calls: split, narrow() or decodeBit(), then
// shift(); core/bit_coding.h puts a model's steps between them.
//
// A 24-bit coder keeps its state in 32-bit words without masking: bits 24..31 then hold the byte
// shifted up last, the same in x1, x2 and x, and every comparison and difference equals its 24-bit
// counterpart.
#pragma once

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "byte_io.h"

namespace kesto {

static_assert(LDBL_MANT_DIG == 64, "the real probability forms need the x87 80-bit long double");

enum class ProbForm {
  kP12,           // integer 0..4095, scale 4096
  kP8,            // integer 0..256, scale 256
  kReal,          // long double 0..1, split clamped into [x1, x2 - 1]
  kRealNoAdjust,  // long double 0..1 on x2 - x1 - 1, no clamping
};

// Real: the precision of a real probability and of the product that narrows with it.
template <int Width, ProbForm Form, bool ShiftOnce, class Real = long double>
struct CoderTraits {
  static_assert(Width == 32 || Width == 24, "register width");
  static constexpr int kWidth = Width;
  static constexpr ProbForm kForm = Form;
  static constexpr bool kShiftOnce = ShiftOnce;
  static constexpr int kBytes = Width / 8;  // flush and preload bytes
  static constexpr uint32_t kTop = Width == 32 ? 0xFFFFFFFFu : 0xFFFFFFu;
  static constexpr int kLeadShift = Width - 8;  // position of the leading byte
  static constexpr bool kReal = Form == ProbForm::kReal || Form == ProbForm::kRealNoAdjust;
  using Prob = typename std::conditional<kReal, Real, uint32_t>::type;
};

using Coder02 = CoderTraits<32, ProbForm::kP12, false>;   // 0.2
using Coder03 = CoderTraits<32, ProbForm::kReal, false>;  // 0.3
using Coder24 = CoderTraits<24, ProbForm::kReal, false>;  // 0.3a, 0.4, 0.5b … 0.8e
using Coder24d = CoderTraits<24, ProbForm::kReal, false, double>;  // 0.7, 0.7b: 53-bit product
using Coder09 = CoderTraits<24, ProbForm::kRealNoAdjust, false>;  // 0.9
using Coder09b = CoderTraits<24, ProbForm::kP8, true>;            // 0.9B
using Coder10 = CoderTraits<32, ProbForm::kP12, true>;            // 1.0

// Truncates q × range toward zero to a signed 64-bit value; a product that is not a number or
// lies outside the 64-bit range gives 0. Returns the low 32 bits.
inline uint32_t truncatedProduct(long double q, uint32_t range) {
  long double t = q * static_cast<long double>(range);
  if (!(t > -9223372036854775808.0L && t < 9223372036854775808.0L)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(t));
}
// The same with a 53-bit product.
inline uint32_t truncatedProduct(double q, uint32_t range) {
  double t = q * static_cast<double>(range);
  if (!(t > -9223372036854775808.0 && t < 9223372036854775808.0)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(t));
}

template <class Traits>
class ArithmeticCoder {
 public:
  using Prob = typename Traits::Prob;

  uint32_t x1 = 0;
  uint32_t x2 = Traits::kTop;
  uint32_t xmid = 0;
  uint32_t x = 0;          // decoder only
  uint64_t shifted = 0;    // bytes moved by shift() (flush and preload not counted)

  // Step 2: split the interval with the probability of a 1.
  void split(Prob p) {
    if constexpr (Traits::kForm == ProbForm::kP12) {
      xmid = x1 + ((x2 - x1) >> 12) * p;
    } else if constexpr (Traits::kForm == ProbForm::kP8) {
      xmid = x1 + (((x2 - x1 - 1) * p) >> 8);
    } else if constexpr (Traits::kForm == ProbForm::kReal) {
      xmid = x1 + truncatedProduct(p, x2 - x1);
      if (xmid < x1) xmid = x1;
      if (xmid >= x2) xmid = x2 - 1;
    } else {
      xmid = x1 + truncatedProduct(p, x2 - x1 - 1);
    }
  }

  // Step 4, encoder: narrow to the half of bit y.
  void narrow(int y) {
    if (y) x2 = xmid;
    else x1 = xmid + 1;
  }

  // Steps 3 and 4, decoder: the bit that x lies in, and narrow to it.
  int decodeBit() {
    if (x <= xmid) {
      x2 = xmid;
      return 1;
    }
    x1 = xmid + 1;
    return 0;
  }

  // Step 6, encoder.
  void shift(ByteWriter& out) {
    if constexpr (Traits::kShiftOnce) {
      if (leadEqual()) shiftOut(out);
    } else {
      while (leadEqual()) shiftOut(out);
    }
  }

  // Step 6, decoder.
  void shift(ByteReader& in) {
    if constexpr (Traits::kShiftOnce) {
      if (leadEqual()) shiftIn(in);
    } else {
      while (leadEqual()) shiftIn(in);
    }
  }

  // Encoder end: the W/8 bytes of x2, most significant first.
  void flush(ByteWriter& out) {
    for (int i = Traits::kBytes - 1; i >= 0; --i) out.put(static_cast<int>((x2 >> (8 * i)) & 0xFF));
  }

  // Decoder start: W/8 bytes into x, most significant first.
  void start(ByteReader& in) {
    for (int i = 0; i < Traits::kBytes; ++i) x = (x << 8) | static_cast<uint32_t>(in.get());
  }

 private:
  bool leadEqual() const {
    return (((x1 ^ x2) >> Traits::kLeadShift) & 0xFF) == 0;
  }
  void shiftOut(ByteWriter& out) {
    out.put(static_cast<int>((x2 >> Traits::kLeadShift) & 0xFF));
    x1 <<= 8;
    x2 = (x2 << 8) + 255;
    ++shifted;
  }
  void shiftIn(ByteReader& in) {
    x1 <<= 8;
    x2 = (x2 << 8) + 255;
    x = (x << 8) + static_cast<uint32_t>(in.get());
    ++shifted;
  }
};

}  // namespace kesto
