// The probability of a float brain's state and the coder's split for it, by double steps where
// they are known to give the exact result.
//
// The exact value is the ratio c1 / (c0 + c1) of the two float counts in long double (and for the
// 12-bit coder that ratio times 4095, truncated); the coder truncates a real ratio times its
// range. Done in double, the same steps (sum, quotient, product) are each rounded relatively, by
// at most 2^-53 instead of 2^-64, whatever the signs of the counts (floats are never subnormal
// in double or long double, and no step can overflow). With the exact product T the two results
// differ by less than T * (3 * 2^-53 + 3 * 2^-64) < T * 2^-51: below 2^-39 for T <= 4095 and
// below 2^-19 for T < 2^32. So the double product truncates to the same integer unless it lies
// that close to one, and there (or for a negative, infinite or undefined ratio) the long double
// steps decide. Why: the x87 steps pass their operands through memory and were the longest part
// of the decoder's chain from one bit to the next; the double ones stay in registers (book1,
// restore 7 to 15 % faster).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/arithmetic_coder.h"

namespace kesto::float_brain {

// The ratio as the format defines it.
inline long double exactRatio(float c0, float c1) {
  const long double l0 = c0, l1 = c1;
  return l1 / (l0 + l1);
}

[[gnu::noinline]] inline uint32_t exactP12(float c0, float c1) {
  return static_cast<uint32_t>(exactRatio(c0, c1) * 4095.0L);
}

// The same steps in double.
inline double nearRatio(float c0, float c1) {
  const double d1 = c1;
  return d1 / (static_cast<double>(c0) + d1);
}

// exactP12(c0, c1), from the double steps where they decide: the product v must lie in
// [0, 4096) with its fraction f in (2^-32, 1 - 2^-32). The tests are folded as in
// splitNearFolded below: the truncation's overflow value (NaN, or v from 2^31 on) and any v
// below 0 (it truncates to 0 with a negative f) fail k < 4096 or the fraction test, and
// |f - 0.5| < 0.5 - 2^-32 holds only where both bounds do.
inline uint32_t p12(float c0, float c1) {
  const double v = nearRatio(c0, c1) * 4095.0;
  const int32_t k = _mm_cvttsd_si32(_mm_set_sd(v));
  const double f = v - static_cast<double>(k);  // exact where it is used
  if (__builtin_expect(static_cast<uint32_t>(k) < 4096u &&
                           __builtin_fabs(f - 0.5) < 0.5 - 0x1p-32,
                       1))
    return static_cast<uint32_t>(k);
  return exactP12(c0, c1);
}

// coder.split(exactRatio(c0, c1)) for the clamped real form, from the double steps where they
// decide.
template <class Traits>
inline void splitNear(kesto::ArithmeticCoder<Traits>& coder, float c0, float c1) {
  static_assert(Traits::kForm == kesto::ProbForm::kReal, "the clamped real form");
  const double t = nearRatio(c0, c1) * (coder.x2 - coder.x1);
  if (__builtin_expect(t >= 0.0 && t < 4294967296.0, 1)) {  // false for NaN
    const uint32_t k = static_cast<uint32_t>(static_cast<int64_t>(t));
    const double f = t - k;  // exact
    if (__builtin_expect(f > 0x1p-18 && f < 1.0 - 0x1p-18, 1)) {
      // split()'s clamps: a ratio above 1 comes from a negative count (0.4's clone can leave
      // one).
      uint32_t xmid = coder.x1 + k;
      if (xmid < coder.x1) xmid = coder.x1;
      if (xmid >= coder.x2) xmid = coder.x2 - 1;
      coder.xmid = xmid;
      return;
    }
  }
  coder.split(exactRatio(c0, c1));
}

// The same for the unclamped real form, whose split is x1 + (x2 - x1 - 1) × ratio, truncated.
template <class Traits>
inline void splitNearNoAdjust(kesto::ArithmeticCoder<Traits>& coder, float c0, float c1) {
  static_assert(Traits::kForm == kesto::ProbForm::kRealNoAdjust, "the unclamped real form");
  const double t = nearRatio(c0, c1) * (coder.x2 - coder.x1 - 1);
  if (__builtin_expect(t >= 0.0 && t < 4294967296.0, 1)) {  // false for NaN
    const uint32_t k = static_cast<uint32_t>(static_cast<int64_t>(t));
    const double f = t - k;  // exact
    if (__builtin_expect(f > 0x1p-18 && f < 1.0 - 0x1p-18, 1)) {
      coder.xmid = coder.x1 + k;
      return;
    }
  }
  coder.split(exactRatio(c0, c1));
}

// splitNear or splitNearNoAdjust (by the coder's form), the same results with fewer tests: the
// truncation's own overflow value (any t below 0 or from 2^32 on, infinite or NaN, truncates to
// something outside 32 bits, or to 0 with t - 0 negative) stands in for the range test, and
// |f - 0.5| < 0.5 - 2^-18 for the two bounds on f: rounding f - 0.5 is monotonic and both bounds
// are exact, so it holds only where they do. Why: these tests run on every bit.
template <class Traits>
[[gnu::always_inline]] inline void splitNearFolded(kesto::ArithmeticCoder<Traits>& coder,
                                                   float c0, float c1) {
  constexpr bool kClamped = Traits::kForm == kesto::ProbForm::kReal;
  static_assert(kClamped || Traits::kForm == kesto::ProbForm::kRealNoAdjust, "a real form");
  const uint32_t range = kClamped ? coder.x2 - coder.x1 : coder.x2 - coder.x1 - 1;
  const double t = nearRatio(c0, c1) * range;
  const int64_t k = _mm_cvttsd_si64(_mm_set_sd(t));
  const double f = t - static_cast<double>(k);  // exact where it is used
  if (__builtin_expect((static_cast<uint64_t>(k) >> 32) == 0 &&
                           __builtin_fabs(f - 0.5) < 0.5 - 0x1p-18,
                       1)) {
    uint32_t xmid = coder.x1 + static_cast<uint32_t>(k);
    if (kClamped) {  // split()'s clamps
      if (xmid < coder.x1) xmid = coder.x1;
      if (xmid >= coder.x2) xmid = coder.x2 - 1;
    }
    coder.xmid = xmid;
    return;
  }
  // Left alone, the compiler loads the counts onto the x87 stack for these steps ahead of the
  // test and feeds the double steps from there through memory; the empty asm keeps them floats
  // in SSE registers until the test has failed.
  asm("" : "+x"(c0), "+x"(c1));
  coder.split(exactRatio(c0, c1));
}

}  // namespace kesto::float_brain
