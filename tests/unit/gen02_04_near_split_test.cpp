// The double steps of near_split.h (and their folded tests) against the long double ones they
// stand in for, on random counts of every magnitude and on the counts whose products land on or
// next to an integer, where the long double steps must decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>

#include "core/arithmetic_coder.h"
#include "core/near_split.h"

using namespace kesto::float_brain;

namespace {

// A float of any sign-free magnitude: random bits with the exponent field limited to `maxExp`
// (254 for every finite float, subnormals included).
float randomCount(std::mt19937_64& g, uint32_t maxExp) {
  const uint32_t bits = static_cast<uint32_t>(g() % (maxExp + 1)) << 23 |
                        static_cast<uint32_t>(g() & 0x7FFFFF);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Counts of the sizes a brain holds: small integers plus 0.1 steps, shares of them, and one ulp
// either side.
float brainLikeCount(std::mt19937_64& g) {
  float f = static_cast<float>(g() % 2000) + (g() % 2 ? 0.1f : 0.0f);
  if (g() % 3 == 0) f *= static_cast<float>(g() % 1000) / 1000.0f;
  switch (g() % 4) {
    case 0: return std::nextafter(f, 0.0f);
    case 1: return std::nextafter(f, 1e30f);
    default: return f;
  }
}

// c0, c1 with c1 / (c0 + c1) = k / d exactly (when representable), or one ulp off it.
void ratioOf(std::mt19937_64& g, uint32_t k, uint32_t d, float& c0, float& c1) {
  const float m = std::ldexp(1.0f, static_cast<int>(g() % 40) - 20);
  c1 = static_cast<float>(k) * m;
  c0 = static_cast<float>(d - k) * m;
  switch (g() % 4) {
    case 0: c0 = std::nextafter(c0, 0.0f); break;
    case 1: c1 = std::nextafter(c1, 1e30f); break;
    default: break;
  }
}

// The inverse of a modulo m (gcd(a, m) = 1).
uint64_t inverseMod(uint64_t a, uint64_t m) {
  int64_t r0 = static_cast<int64_t>(m), r1 = static_cast<int64_t>(a % m), t0 = 0, t1 = 1;
  while (r1 != 0) {
    const int64_t q = r0 / r1;
    std::swap(r0, r1);
    r1 -= q * r0;
    std::swap(t0, t1);
    t1 -= q * t0;
  }
  return static_cast<uint64_t>(t0 < 0 ? t0 + static_cast<int64_t>(m) : t0);
}

// c0, c1 with scale * c1 / (c0 + c1) = a * scale / b just 1 / b above or below an integer, b up to
// 2^25: a / b is not exact in double, and for a large scale its rounding, scaled, reaches past
// the integer (the one-ulp cases above land far from it once the scale is large).
void nearIntegerRatio(std::mt19937_64& g, uint32_t scale, float& c0, float& c1) {
  scale = std::max(scale, 1u);  // an empty unclamped range
  for (;;) {
    const uint64_t b = 2 + g() % ((uint64_t{1} << 25) - 2);
    if (std::gcd(b, uint64_t{scale}) != 1) continue;
    uint64_t a = inverseMod(scale, b);  // a * scale = 1 modulo b
    if (g() % 2) a = b - a;             // -1 modulo b
    if (a >= (1u << 24) || b - a >= (1u << 24)) continue;
    const int e = static_cast<int>(g() % 60) - 40;
    c1 = std::ldexp(static_cast<float>(a), e);
    c0 = std::ldexp(static_cast<float>(b - a), e);
    return;
  }
}

enum class Counts {
  kAnyMagnitude,
  kBrainLike,
  kIntegerProduct,
  kNearInteger,
  kSigned,
  kCancelling
};

struct Case {
  const char* name;
  Counts counts;
  int n;
};

const Case kCases[] = {
    {"any magnitude, subnormals included", Counts::kAnyMagnitude, 1000000},
    {"counts a brain holds", Counts::kBrainLike, 1000000},
    {"products on and next to integers", Counts::kIntegerProduct, 1000000},
    {"products within 2^-24 of an integer", Counts::kNearInteger, 300000},
    {"negative counts (0.4's clone)", Counts::kSigned, 300000},
    {"nearly cancelling counts: ratios far above 1", Counts::kCancelling, 300000},
};

void drawCounts(std::mt19937_64& g, Counts kind, uint32_t scale, float& c0, float& c1) {
  switch (kind) {
    case Counts::kAnyMagnitude:
      c0 = randomCount(g, 254);
      c1 = randomCount(g, 254);
      if (g() % 8 == 0) c0 = 0.0f;
      if (g() % 8 == 0) c1 = 0.0f;
      break;
    case Counts::kBrainLike:
      c0 = brainLikeCount(g);
      c1 = brainLikeCount(g);
      break;
    case Counts::kIntegerProduct: {
      // k / d with d dividing the scale makes scale * c1 / (c0 + c1) an integer.
      uint32_t d = 1 + static_cast<uint32_t>(g() % 64);
      while (scale % d != 0) --d;
      if (g() % 2) d = std::min(scale & (~scale + 1), 1u << 23);  // the largest power of two in it
      ratioOf(g, static_cast<uint32_t>(g() % (d + 1)), d, c0, c1);
      break;
    }
    case Counts::kNearInteger:
      nearIntegerRatio(g, scale, c0, c1);
      break;
    case Counts::kSigned:
      c0 = brainLikeCount(g) * (g() % 2 ? -1.0f : 1.0f);
      c1 = brainLikeCount(g) * (g() % 2 ? -1.0f : 1.0f);
      break;
    case Counts::kCancelling:  // products far past 2^32, where the double steps must not decide
      c1 = 1.0f + static_cast<float>(g() % 1000);
      c0 = -c1 * (1.0f - std::ldexp(static_cast<float>(1 + g() % 255),
                                    -static_cast<int>(8 + g() % 16)));
      break;
  }
}

TEST(NearSplit, P12MatchesTheLongDoubleSteps) {
  std::mt19937_64 g(12);
  for (const Case& c : kCases) {
    // 0.2's counts never go below zero
    if (c.counts == Counts::kSigned || c.counts == Counts::kCancelling) continue;
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.n; ++i) {
      float c0, c1;
      drawCounts(g, c.counts, 4095, c0, c1);
      if (c0 == 0.0f && c1 == 0.0f) continue;  // 0 / 0 has no integer to compare
      ASSERT_EQ(p12(c0, c1), exactP12(c0, c1)) << c0 << " " << c1;
    }
  }
}

template <class Traits>
void checkSplits(uint64_t seed) {
  std::mt19937_64 g(seed);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.n; ++i) {
      kesto::ArithmeticCoder<Traits> near, folded, exact;
      // Intervals of every width, from 1 to the whole register, with the high byte a 24-bit
      // coder carries in its words.
      const uint32_t width = std::max(static_cast<uint32_t>(g() >> (g() % 64)) & Traits::kTop, 1u);
      const uint32_t x1 = static_cast<uint32_t>(g() % (uint64_t{Traits::kTop} - width + 1));
      const uint32_t high = Traits::kWidth == 24 ? static_cast<uint32_t>(g()) & 0xFF000000u : 0;
      near.x1 = folded.x1 = exact.x1 = high | x1;
      near.x2 = folded.x2 = exact.x2 = high | (x1 + width);
      float c0, c1;
      const bool clamped = Traits::kForm == kesto::ProbForm::kReal;
      drawCounts(g, c.counts, width - (clamped ? 0 : 1), c0, c1);
      if constexpr (Traits::kForm == kesto::ProbForm::kReal) {
        splitNear(near, c0, c1);
      } else {
        splitNearNoAdjust(near, c0, c1);
      }
      splitNearFolded(folded, c0, c1);
      exact.split(exactRatio(c0, c1));
      ASSERT_EQ(near.xmid, exact.xmid)
          << c0 << " " << c1 << " [" << exact.x1 << ", " << exact.x2 << "]";
      ASSERT_EQ(folded.xmid, exact.xmid)
          << "folded " << c0 << " " << c1 << " [" << exact.x1 << ", " << exact.x2 << "]";
    }
  }
}

TEST(NearSplit, RealSplitMatchesTheLongDoubleSteps) {
  {
    SCOPED_TRACE("32-bit coder");
    checkSplits<kesto::Coder03>(3);
  }
  {
    SCOPED_TRACE("24-bit coder");
    checkSplits<kesto::Coder24>(24);
  }
  {
    SCOPED_TRACE("24-bit coder, unclamped");
    checkSplits<kesto::Coder09>(9);
  }
}

// The cases the double steps must hand over: an exact integer product and an undefined ratio.
TEST(NearSplit, ExactProductsAndZeroCounts) {
  kesto::ArithmeticCoder<kesto::Coder24> c;
  c.x1 = 0;
  c.x2 = 1000;
  splitNear(c, 1.0f, 1.0f);  // 0.5 * 1000 = 500 exactly
  EXPECT_EQ(c.xmid, 500u);
  splitNear(c, 0.0f, 0.0f);  // 0 / 0: the product is not a number and counts as 0
  EXPECT_EQ(c.xmid, 0u);
  splitNear(c, 0.0f, 2.0f);  // ratio 1: the clamp keeps xmid below x2
  EXPECT_EQ(c.xmid, 999u);
  EXPECT_EQ(p12(4094.0f, 1.0f), exactP12(4094.0f, 1.0f));  // 1/4095 rounded in long double
  EXPECT_EQ(p12(0.0f, 0.1f), 4095u);
  EXPECT_EQ(p12(0.1f, 0.1f), 2047u);
}

}  // namespace
