// Exact binary arithmetic for reference models: numbers of the form ±m·2^e on unbounded integers,
// with the roundings a floating-point unit performs written out one by one. Slow on purpose: a
// reference built on it shares no floating-point path with the code it checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace exact {

// The limbs of a Natural: the first few inline, so that the values of the models (mostly 64 to
// 200 bits) need no allocation; longer ones move to the heap.
class Limbs {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  uint32_t& operator[](size_t i) { return data()[i]; }
  uint32_t operator[](size_t i) const { return data()[i]; }
  uint32_t back() const { return data()[n_ - 1]; }
  void push_back(uint32_t v) {
    resize(n_ + 1);
    data()[n_ - 1] = v;
  }
  void pop_back() { resize(n_ - 1); }
  void assign(size_t n, uint32_t v);
  // New limbs are zero.
  void resize(size_t n);

 private:
  static constexpr size_t kInline = 12;
  uint32_t* data() { return n_ <= kInline ? small_ : big_.data(); }
  const uint32_t* data() const { return n_ <= kInline ? small_ : big_.data(); }

  size_t n_ = 0;
  uint32_t small_[kInline] = {};
  std::vector<uint32_t> big_;  // used while n_ > kInline
};

// Unsigned integer of any size (little-endian 32-bit limbs, no leading zero limb).
class Natural {
 public:
  Natural() = default;
  explicit Natural(uint64_t v);

  bool isZero() const { return limb_.empty(); }
  int bitLength() const;
  bool bit(int i) const;
  // True when every bit below position n is zero.
  bool lowBitsZero(int n) const;
  // The number of zero bits below the lowest one; the value must not be zero.
  int trailingZeros() const;
  // The value; only when bitLength() <= 64.
  uint64_t toU64() const;

  Natural shiftedLeft(int n) const;
  Natural shiftedRight(int n) const;  // floor

  friend int compare(const Natural& a, const Natural& b);
  friend Natural operator+(const Natural& a, const Natural& b);
  friend Natural operator-(const Natural& a, const Natural& b);  // requires a >= b
  friend Natural operator*(const Natural& a, const Natural& b);
  // q = floor(a / b), r = a - q·b; b must not be zero.
  friend void divide(const Natural& a, const Natural& b, Natural& q, Natural& r);

 private:
  void trim();
  Limbs limb_;
};

// Exact value (−1)^negative · mantissa · 2^exponent, kept with an odd mantissa (or zero, which
// carries no sign: the models using this never depend on the sign of a zero).
class Dyadic {
 public:
  Dyadic() = default;
  Dyadic(bool negative, Natural mantissa, int64_t exponent);
  static Dyadic fromInt(int64_t v);
  static Dyadic fromFloat(float f);  // f finite

  bool isZero() const { return mantissa_.isZero(); }
  bool negative() const { return negative_; }
  const Natural& mantissa() const { return mantissa_; }
  int64_t exponent() const { return exponent_; }

  // The float of this value; the value must be one (checked).
  float toFloat() const;
  // Diagnostics: "-0x1.8p-3" style, exact.
  std::string str() const;

  Dyadic operator-() const;
  friend Dyadic operator+(const Dyadic& a, const Dyadic& b);
  friend Dyadic operator-(const Dyadic& a, const Dyadic& b);
  friend Dyadic operator*(const Dyadic& a, const Dyadic& b);
  friend int compare(const Dyadic& a, const Dyadic& b);
  friend bool operator==(const Dyadic& a, const Dyadic& b) { return compare(a, b) == 0; }
  friend bool operator<(const Dyadic& a, const Dyadic& b) { return compare(a, b) < 0; }
  friend bool operator>=(const Dyadic& a, const Dyadic& b) { return compare(a, b) >= 0; }

 private:
  bool negative_ = false;
  Natural mantissa_;
  int64_t exponent_ = 0;
};

// Round to nearest, ties to even, to `bits` significant bits with no exponent limit (the
// extended format's range is never reached by the models here).
Dyadic roundToBits(const Dyadic& v, int bits);
// The quotient a / b rounded the same way; b must not be zero.
Dyadic roundQuotientToBits(const Dyadic& a, const Dyadic& b, int bits);
// A rational num / den (den > 0) rounded the same way.
Dyadic roundRationalToBits(bool negative, const Natural& num, const Natural& den, int bits);

// Round to the nearest IEEE single (ties to even), subnormals included; nullopt when the result
// overflows to an infinity.
std::optional<float> roundToFloat(const Dyadic& v);

// Truncation toward zero; nullopt when the integer lies outside [−2^63, 2^63).
std::optional<int64_t> truncateToInt64(const Dyadic& v);

// The 64-bit significand rounding an x87 operation applies to its exact result.
inline Dyadic ext(const Dyadic& v) { return roundToBits(v, 64); }

}  // namespace exact
