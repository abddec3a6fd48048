/*
 * Computes with binary fractions without error and rounds only on request, to nearest with ties to
 * even. Natural holds a non-negative integer as 32-bit limbs, lowest first, in the small-buffer
 * array Limbs; Dyadic adds a sign and a power of two. Arithmetic trims its results so that the top
 * limb is nonzero, and the Dyadic constructor makes each nonzero mantissa odd, which comparisons
 * and bit counts rely on. The rounding functions to a bit count or to float pass inexact values to
 * roundScaled.
 */
#include "exact_real.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace exact {

// ---- Limbs ----

void Limbs::assign(size_t n, uint32_t v) {
  // Dropping to zero first means that the next resize has no old limbs to carry over.
  resize(0);
  resize(n);
  uint32_t* d = data();
  for (size_t i = 0; i < n; ++i) d[i] = v;
}

// Keeps the first min(n_, n) limbs and zeroes new ones. Values live in small_ up to kInline limbs
// and in big_ above that, so crossing the limit in either direction copies them over.
void Limbs::resize(size_t n) {
  if (n <= kInline) {
    if (n_ > kInline) {
      std::copy(big_.begin(), big_.begin() + static_cast<std::ptrdiff_t>(n), small_);
      big_.clear();
    } else {
      // Shrinking leaves old values behind in small_, so growing again has to clear them.
      for (size_t i = n_; i < n; ++i) small_[i] = 0;
    }
  } else {
    if (n_ <= kInline) big_.assign(small_, small_ + n_);
    big_.resize(n, 0);
  }
  // Set last, because the branches above read the old size to know where the limbs are.
  n_ = n;
}

// ---- Natural ----

Natural::Natural(uint64_t v) {
  // Zero gets no limbs at all, the form that trim also produces; 2^32 + 5 becomes {5, 1}.
  while (v != 0) {
    limb_.push_back(static_cast<uint32_t>(v));
    v >>= 32;
  }
}

void Natural::trim() {
  while (!limb_.empty() && limb_.back() == 0) limb_.pop_back();
}

// Needs a trimmed number, since only the top limb is examined: {5, 1} gives 32 + 1 = 33. Zero has
// length 0.
int Natural::bitLength() const {
  if (limb_.empty()) return 0;
  uint32_t top = limb_.back();
  int n = 0;
  while (top != 0) {
    ++n;
    top >>= 1;
  }
  return static_cast<int>(limb_.size() - 1) * 32 + n;
}

// Bits above the top limb read as 0, so callers need no range check; `i` must not be negative.
bool Natural::bit(int i) const {
  const size_t w = static_cast<size_t>(i) / 32;
  return w < limb_.size() && ((limb_[w] >> (i % 32)) & 1u) != 0;
}

bool Natural::lowBitsZero(int n) const {
  for (size_t w = 0; w < limb_.size() && static_cast<int>(w) * 32 < n; ++w) {
    // For n = 40 the first limb is tested whole and the second with mask 0xFF. The full mask is a
    // separate case because shifting a 32-bit value by 32 is undefined.
    const int left = n - static_cast<int>(w) * 32;
    const uint32_t mask = left >= 32 ? 0xFFFFFFFFu : ((1u << left) - 1);
    if ((limb_[w] & mask) != 0) return false;
  }
  return true;
}

// The value must not be zero: the scan stops only at a nonzero limb, and zero has none.
int Natural::trailingZeros() const {
  size_t w = 0;
  while (limb_[w] == 0) ++w;
  return static_cast<int>(w) * 32 + __builtin_ctz(limb_[w]);
}

uint64_t Natural::toU64() const {
  if (bitLength() > 64) throw std::logic_error("Natural::toU64: too large");
  uint64_t v = 0;
  for (size_t w = limb_.size(); w-- > 0;) v = (v << 32) | limb_[w];
  return v;
}

Natural Natural::shiftedLeft(int n) const {
  if (isZero() || n == 0) return *this;
  Natural r;
  const int words = n / 32, bits = n % 32;
  // One limb more than the whole-word shift needs, for the bits pushed out of the top limb; trim
  // removes it if it stays empty.
  r.limb_.assign(limb_.size() + words + 1, 0);
  for (size_t i = 0; i < limb_.size(); ++i) {
    const uint64_t v = static_cast<uint64_t>(limb_[i]) << bits;
    r.limb_[i + words] |= static_cast<uint32_t>(v);
    r.limb_[i + words + 1] |= static_cast<uint32_t>(v >> 32);
  }
  r.trim();
  return r;
}

// Rounds down: the bits shifted out are lost, and a shift past the top gives zero. Each result
// limb is cut from a 64-bit window over two neighbouring limbs.
Natural Natural::shiftedRight(int n) const {
  const size_t words = static_cast<size_t>(n) / 32;
  const int bits = n % 32;
  if (words >= limb_.size()) return Natural();
  Natural r;
  r.limb_.assign(limb_.size() - words, 0);
  for (size_t i = 0; i < r.limb_.size(); ++i) {
    uint64_t v = limb_[i + words];
    if (i + words + 1 < limb_.size()) v |= static_cast<uint64_t>(limb_[i + words + 1]) << 32;
    r.limb_[i] = static_cast<uint32_t>(v >> bits);
  }
  r.trim();
  return r;
}

int compare(const Natural& a, const Natural& b) {
  // With no leading zero limbs, the number with more limbs is the larger one.
  if (a.limb_.size() != b.limb_.size()) return a.limb_.size() < b.limb_.size() ? -1 : 1;
  for (size_t i = a.limb_.size(); i-- > 0;)
    if (a.limb_[i] != b.limb_[i]) return a.limb_[i] < b.limb_[i] ? -1 : 1;
  return 0;
}

Natural operator+(const Natural& a, const Natural& b) {
  Natural r;
  const size_t n = std::max(a.limb_.size(), b.limb_.size());
  r.limb_.resize(n + 1);
  uint64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    // The 64-bit carry comes first so that both additions are done in 64 bits; adding the two
    // limbs first would wrap at 2^32.
    const uint64_t s =
        carry + (i < a.limb_.size() ? a.limb_[i] : 0) + (i < b.limb_.size() ? b.limb_[i] : 0);
    r.limb_[i] = static_cast<uint32_t>(s);
    carry = s >> 32;
  }
  r.limb_[n] = static_cast<uint32_t>(carry);
  r.trim();
  return r;
}

Natural operator-(const Natural& a, const Natural& b) {
  // There is no negative Natural, so callers must order the operands. This check also ensures that
  // no borrow is left after the top limb.
  if (compare(a, b) < 0) throw std::logic_error("Natural: negative difference");
  Natural r;
  r.limb_.resize(a.limb_.size());
  int64_t borrow = 0;
  for (size_t i = 0; i < a.limb_.size(); ++i) {
    int64_t d = static_cast<int64_t>(a.limb_[i]) - borrow -
                (i < b.limb_.size() ? static_cast<int64_t>(b.limb_[i]) : 0);
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += int64_t{1} << 32;
    r.limb_[i] = static_cast<uint32_t>(d);
  }
  r.trim();
  return r;
}

Natural operator*(const Natural& a, const Natural& b) {
  if (a.isZero() || b.isZero()) return Natural();
  Natural r;
  r.limb_.assign(a.limb_.size() + b.limb_.size(), 0);
  for (size_t i = 0; i < a.limb_.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.limb_.size(); ++j) {
      // Cannot overflow: (2^32 - 1)^2 + 2 · (2^32 - 1) is exactly 2^64 - 1.
      const uint64_t t = static_cast<uint64_t>(a.limb_[i]) * b.limb_[j] + r.limb_[i + j] + carry;
      r.limb_[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    // A plain store is enough, since earlier rows have not reached this limb.
    r.limb_[i + b.limb_.size()] = static_cast<uint32_t>(carry);
  }
  r.trim();
  return r;
}

// Gives q = floor(a / b) and the remainder r. q and r must be objects other than a and b, because
// the bit loop still reads a and b after overwriting them.
void divide(const Natural& a, const Natural& b, Natural& q, Natural& r) {
  if (b.isZero()) throw std::logic_error("Natural: division by zero");
  if (a.bitLength() <= 128 && b.bitLength() <= 64) {
    unsigned __int128 av = 0;
    for (size_t w = a.limb_.size(); w-- > 0;) av = (av << 32) | a.limb_[w];
    const uint64_t bv = b.toU64();
    const unsigned __int128 qv = av / bv;
    // The quotient can need more than 64 bits, so it is put together from two halves.
    q = Natural(static_cast<uint64_t>(qv >> 64)).shiftedLeft(64) +
        Natural(static_cast<uint64_t>(qv));
    r = Natural(static_cast<uint64_t>(av % bv));
    return;
  }
  if (a.bitLength() <= 64) {
    const uint64_t av = a.toU64();
    // b has more bits than a here, so the quotient is 0 and a itself is the remainder.
    if (b.bitLength() > 64) {
      q = Natural();
      r = a;
      return;
    }
    const uint64_t bv = b.toU64();
    q = Natural(av / bv);
    r = Natural(av % bv);
    return;
  }
  // Schoolbook, one bit at a time: the operands here are a few hundred bits at most.
  q = Natural();
  q.limb_.assign(a.limb_.size(), 0);
  r = Natural();
  for (int i = a.bitLength() - 1; i >= 0; --i) {
    r = r.shiftedLeft(1);
    if (a.bit(i)) {
      // A zero remainder has no limb to set the bit in.
      if (r.limb_.empty()) r.limb_.push_back(0);
      r.limb_[0] |= 1u;
    }
    // r was below b before the doubling, so it is now below 2b and one subtraction is enough.
    if (compare(r, b) >= 0) {
      r = r - b;
      q.limb_[static_cast<size_t>(i) / 32] |= 1u << (i % 32);
    }
  }
  q.trim();
}

// ---- Dyadic ----

Dyadic::Dyadic(bool negative, Natural mantissa, int64_t exponent)
    : negative_(negative), mantissa_(std::move(mantissa)), exponent_(exponent) {
  // Zero has a single form, non-negative with exponent 0, so its sign is lost here.
  if (mantissa_.isZero()) {
    negative_ = false;
    exponent_ = 0;
    return;
  }
  // Moves factors of two into the exponent: 12 · 2^0 becomes 3 · 2^2. Each value thus has one
  // representation, and the mantissa's bit length is its count of significant bits.
  const int z = mantissa_.trailingZeros();
  if (z > 0) {
    mantissa_ = mantissa_.shiftedRight(z);
    exponent_ += z;
  }
}

Dyadic Dyadic::fromInt(int64_t v) {
  // Negated as unsigned because INT64_MIN has no positive int64_t counterpart; its magnitude comes
  // out as 2^63.
  const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  return Dyadic(v < 0, Natural(mag), 0);
}

Dyadic Dyadic::fromFloat(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  const bool neg = (u >> 31) != 0;
  const int biased = static_cast<int>((u >> 23) & 0xFF);
  const uint32_t frac = u & 0x7FFFFF;
  if (biased == 0xFF) throw std::logic_error("Dyadic::fromFloat: not finite");
  // Subnormals have no implied leading bit and share the exponent -149. Normal floats add the bit
  // and use biased - 127 - 23: 1.0f has biased 127, giving 0x800000 · 2^-23, which normalizes to 1
  // · 2^0.
  if (biased == 0) return Dyadic(neg, Natural(frac), -149);
  return Dyadic(neg, Natural(frac | 0x800000u), biased - 150);
}

float Dyadic::toFloat() const {
  const std::optional<float> f = roundToFloat(*this);
  // Converting back detects any rounding, so a value that float cannot hold exactly throws instead
  // of changing silently.
  if (!f || !(Dyadic::fromFloat(*f) == *this))
    throw std::logic_error("Dyadic::toFloat: not a float: " + str());
  return *f;
}

// The exponent counts in twos, not hex digits: 12 prints as 0x3p2 and -0.75 as -0x3p-2.
std::string Dyadic::str() const {
  if (isZero()) return "0";
  // Hex digits of the mantissa, with the binary exponent.
  std::string hex;
  Natural m = mantissa_;
  while (!m.isZero()) {
    const int digit = m.bit(0) | m.bit(1) << 1 | m.bit(2) << 2 | m.bit(3) << 3;
    hex.insert(hex.begin(), "0123456789abcdef"[digit]);
    m = m.shiftedRight(4);
  }
  return std::string(negative_ ? "-" : "") + "0x" + hex + "p" + std::to_string(exponent_);
}

Dyadic Dyadic::operator-() const {
  Dyadic r = *this;
  if (!r.isZero()) r.negative_ = !r.negative_;
  return r;
}

Dyadic operator+(const Dyadic& a, const Dyadic& b) {
  if (a.isZero()) return b;
  if (b.isZero()) return a;
  // Aligning to the smaller exponent needs only left shifts, so no bit is lost: 3 · 2^2 + 1 · 2^0
  // becomes 12 + 1 at exponent 0. Widely separated exponents make the shifted mantissa
  // correspondingly long.
  const int64_t e = std::min(a.exponent_, b.exponent_);
  const Natural ma = a.mantissa_.shiftedLeft(static_cast<int>(a.exponent_ - e));
  const Natural mb = b.mantissa_.shiftedLeft(static_cast<int>(b.exponent_ - e));
  if (a.negative_ == b.negative_) return Dyadic(a.negative_, ma + mb, e);
  // With opposite signs the larger magnitude decides the sign and must come first, as Natural
  // subtraction throws on a negative result.
  const int c = compare(ma, mb);
  if (c == 0) return Dyadic();
  return c > 0 ? Dyadic(a.negative_, ma - mb, e) : Dyadic(b.negative_, mb - ma, e);
}

Dyadic operator-(const Dyadic& a, const Dyadic& b) { return a + (-b); }

Dyadic operator*(const Dyadic& a, const Dyadic& b) {
  return Dyadic(a.negative_ != b.negative_, a.mantissa_ * b.mantissa_, a.exponent_ + b.exponent_);
}

int compare(const Dyadic& a, const Dyadic& b) {
  const Dyadic d = a - b;
  if (d.isZero()) return 0;
  return d.negative_ ? -1 : 1;
}

// ---- Rounding ----

namespace {

// The value (−1)^neg · num / den · 2^shift rounded to nearest-even with at most `bits`
// significant bits and no bit below 2^minLsb.
Dyadic roundScaled(bool neg, const Natural& num, const Natural& den, int64_t shift, int bits,
                   int64_t minLsb) {
  if (num.isZero()) return Dyadic();
  // num / den lies in [2^(k−1), 2^(k+1)) with k the difference of the bit lengths.
  const int64_t k = static_cast<int64_t>(num.bitLength()) - den.bitLength() + shift;
  // At this e the quotient has `bits` or bits + 1 bits, so the loops below raise e at most once.
  // minLsb wins for tiny results, which then keep fewer bits.
  int64_t e = std::max(k - bits, minLsb);
  if (den.bitLength() == 1) {
    // A power of two: q is a shift of num and the rounding reads the bits shifted out.
    for (;;) {
      const int64_t s = shift - e;
      if (s >= 0) {
        Natural q = num.shiftedLeft(static_cast<int>(s));
        if (q.bitLength() > bits) {
          ++e;
          continue;
        }
        return Dyadic(neg, q, e);
      }
      const int drop = static_cast<int>(-s);
      Natural q = num.shiftedRight(drop);
      if (q.bitLength() > bits) {
        ++e;
        continue;
      }
      // The highest dropped bit says at least half; lower dropped bits or an odd q decide the
      // rest. For 11 to 3 bits, drop is 1 and q is 5: an exact tie with q odd, so q becomes 6 and
      // the result 12. For 9, q is 4 and stays, giving 8. A carry to 2^bits is harmless, as the
      // constructor strips its zeros.
      if (num.bit(drop - 1) && (!num.lowBitsZero(drop - 1) || q.bit(0))) q = q + Natural(1);
      return Dyadic(neg, q, e);
    }
  }
  for (;;) {
    // q = floor(value / 2^e), with remainder rem over divisor d.
    const int64_t s = shift - e;
    const Natural n = s >= 0 ? num.shiftedLeft(static_cast<int>(s)) : num;
    const Natural d = s >= 0 ? den : den.shiftedLeft(static_cast<int>(-s));
    Natural q, rem;
    divide(n, d, q, rem);
    if (q.bitLength() > bits) {
      ++e;
      continue;
    }
    // Comparing twice the remainder with d tests for half without a fraction. For 1/3 to 2 bits, e
    // is -3 and 8 / 3 gives q = 2, rem = 2; 4 > 3 rounds q up to 3, so the result is 3 · 2^-3 =
    // 0.375.
    const int c = compare(rem.shiftedLeft(1), d);
    if (c > 0 || (c == 0 && q.bit(0))) q = q + Natural(1);
    return Dyadic(neg, q, e);
  }
}

// Passed as minLsb where only the number of bits limits the result.
constexpr int64_t kNoFloor = INT64_MIN / 4;

}  // namespace

Dyadic roundToBits(const Dyadic& v, int bits) {
  // The mantissa is odd: one of at most `bits` bits is already exact.
  if (v.mantissa().bitLength() <= bits) return v;
  return roundScaled(v.negative(), v.mantissa(), Natural(1), v.exponent(), bits, kNoFloor);
}

Dyadic roundQuotientToBits(const Dyadic& a, const Dyadic& b, int bits) {
  if (b.isZero()) throw std::logic_error("roundQuotientToBits: division by zero");
  return roundScaled(a.negative() != b.negative(), a.mantissa(), b.mantissa(),
                     a.exponent() - b.exponent(), bits, kNoFloor);
}

// The fraction need not be in lowest terms. A zero `den` throws from divide, unless `num` is zero
// too, which returns zero first.
Dyadic roundRationalToBits(bool negative, const Natural& num, const Natural& den, int bits) {
  return roundScaled(negative, num, den, 0, bits, kNoFloor);
}

std::optional<float> roundToFloat(const Dyadic& v) {
  // Already a float: at most 24 bits (the mantissa is odd), above the subnormals' last bit.
  if (!v.isZero() && v.mantissa().bitLength() <= 24 && v.exponent() >= -149 &&
      v.exponent() + v.mantissa().bitLength() <= 128) {
    const float m = static_cast<float>(v.mantissa().toU64());
    return std::ldexp(v.negative() ? -m : m, static_cast<int>(v.exponent()));
  }
  // Both limits are applied in one rounding, since rounding to 24 bits and then to 2^-149 could
  // round twice. 3 · 2^-150 is a tie between 1 and 2 units of 2^-149 and goes to the even 2.
  const Dyadic r = roundScaled(v.negative(), v.mantissa(), Natural(1), v.exponent(), 24, -149);
  // A Dyadic zero has no sign, so the sign of a value that rounded away is taken from v.
  if (r.isZero()) return v.negative() ? -0.0f : 0.0f;
  // Largest float: (2^24 − 1)·2^104; anything rounding above it overflows.
  if (r.exponent() + r.mantissa().bitLength() > 128) return std::nullopt;
  const float m = static_cast<float>(r.mantissa().toU64());  // at most 24 bits: exact
  return std::ldexp(r.negative() ? -m : m, static_cast<int>(r.exponent()));
}

std::optional<int64_t> truncateToInt64(const Dyadic& v) {
  if (v.isZero()) return int64_t{0};
  // The value is at least 2^64 in magnitude here; returning early also avoids a huge left shift
  // below.
  if (v.exponent() + v.mantissa().bitLength() > 64) return std::nullopt;
  // Shifting the magnitude, before the sign is applied, truncates toward zero: -5 · 2^-1 gives 2
  // and then -2, not -3.
  Natural mag = v.exponent() >= 0 ? v.mantissa().shiftedLeft(static_cast<int>(v.exponent()))
                                  : v.mantissa().shiftedRight(static_cast<int>(-v.exponent()));
  if (mag.bitLength() > 64) return std::nullopt;
  const uint64_t m = mag.toU64();
  if (!v.negative()) {
    if (m >= (uint64_t{1} << 63)) return std::nullopt;
    return static_cast<int64_t>(m);
  }
  // The negative side reaches one further than the positive: 2^63 is allowed here and becomes
  // INT64_MIN.
  if (m > (uint64_t{1} << 63)) return std::nullopt;
  return static_cast<int64_t>(0 - m);
}

}  // namespace exact
