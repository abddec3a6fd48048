/*
 * Checks the arithmetic coder in six variants, first by worked numbers, then by round trips. To
 * code a bit, split() places xmid by the probability of a 1, narrow() keeps [x1, xmid] for a 1 or
 * [xmid + 1, x2] for a 0, and shift() moves out leading bytes on which both ends agree. flush()
 * comes last, before the writer's finish(). Decoding opens with start() and repeats the same
 * splits, with decodeBit() in place of narrow().
 */
#include "core/arithmetic_coder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/failure.h"

using kesto::ArithmeticCoder;
using kesto::ByteReader;
using kesto::ByteWriter;

namespace {

using Bytes = std::vector<uint8_t>;

// The range 2^32 - 1 shifted right by 12 is 1048575, and 1048575 * 2048 = 2147481600 = 0x7FFFF800.
// A 1 makes that the new x2; the top bytes 0x00 and 0x7F differ, so nothing shifts and flush()
// writes x2, highest byte first.
TEST(ArithmeticCoder, WorkedExampleOfTheIntegerCoder) {
  Bytes out;
  ArithmeticCoder<kesto::Coder10> c;
  ByteWriter w(&out);
  c.split(2048);
  EXPECT_EQ(c.xmid, 2147481600u);
  EXPECT_EQ((c.x2 - c.x1) >> 12, 1048575u);
  c.narrow(1);
  c.shift(w);
  EXPECT_EQ(c.x2, 0x7FFFF800u);
  EXPECT_EQ(c.shifted, 0u);
  c.flush(w);
  w.finish();
  EXPECT_EQ(out, (Bytes{0x7F, 0xFF, 0xF8, 0x00}));
}

TEST(ArithmeticCoder, EmptyStreamFlushesTheStartValue) {
  Bytes out32, out24;
  {
    ByteWriter w(&out32);
    ArithmeticCoder<kesto::Coder02>().flush(w);
    w.finish();
  }
  {
    ByteWriter w(&out24);
    ArithmeticCoder<kesto::Coder24>().flush(w);
    w.finish();
  }
  EXPECT_EQ(out32, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(out24, (Bytes{0xFF, 0xFF, 0xFF}));
}

TEST(ArithmeticCoder, P12EdgesKeepTheIntervalValid) {
  Bytes out;
  ByteWriter w(&out);
  {
    // p12 = 0 and a 1: the interval collapses to x1, and the shifts restore it fully.
    ArithmeticCoder<kesto::Coder02> c;
    c.x1 = 0x12345678;
    c.x2 = 0x9ABCDEF0;
    c.split(0);
    EXPECT_EQ(c.xmid, c.x1);
    c.narrow(1);
    EXPECT_EQ(c.x2, c.x1);
    c.shift(w);
    EXPECT_EQ(c.shifted, 4u);
    EXPECT_EQ(c.x1, 0u);
    EXPECT_EQ(c.x2, 0xFFFFFFFFu);
  }
  {
    // The once-per-bit coder moves a single byte and is left with a range of 255.
    ArithmeticCoder<kesto::Coder10> c;
    // The 1 leaves x1 = x2 = 0, and a single shift then gives x1 = 0 and x2 = 0xFF.
    c.split(0);
    c.narrow(1);
    c.shift(w);
    EXPECT_EQ(c.shifted, 1u);
    EXPECT_EQ(c.x2 - c.x1, 255u);
  }
  {
    // p12 = 4095 and a 0: x1 = xmid + 1 stays within x2.
    ArithmeticCoder<kesto::Coder02> c;
    c.split(4095);
    EXPECT_LT(c.xmid, c.x2);
    c.narrow(0);
    EXPECT_LE(c.x1, c.x2);
  }
  {
    // A range under 4096 splits at x1 whatever the probability.
    ArithmeticCoder<kesto::Coder02> c;
    c.x1 = 0x10000000;
    c.x2 = 0x10000FFF;
    c.split(4095);
    EXPECT_EQ(c.xmid, c.x1);
  }
}

TEST(ArithmeticCoder, RealSplitClampsOutOfRangeRatios) {
  // The 0.4 clone rule can drive weights to zero or below, so the ratio may be negative, above 1
  // or not a number; the split must still fall in [x1, x2 - 1].
  const long double ratios[] = {-0.5L, 1.5L, std::numeric_limits<long double>::quiet_NaN(),
                                std::numeric_limits<long double>::infinity(), 1e30L, 0.0L, 1.0L};
  for (long double q : ratios) {
    ArithmeticCoder<kesto::Coder24> c;
    c.split(q);
    EXPECT_GE(c.xmid, c.x1);
    // The limit is x2 - 1, not x2, because a 0 sets x1 to xmid + 1, which must not pass x2.
    EXPECT_LE(c.xmid, c.x2 - 1);
  }
  ArithmeticCoder<kesto::Coder03> c;
  c.split(0.5L);
  EXPECT_EQ(c.xmid, 0x7FFFFFFFu);  // ⌊(2^32 - 1) / 2⌋
  ArithmeticCoder<kesto::Coder09> d;
  d.split(1.0L);
  EXPECT_EQ(d.xmid, 0xFFFFFEu);  // x2 - x1 - 1, no adjustment
}

// 16777214 * 128 >> 8 = 8388607. At 256 the split is 16777214, one below x2, so even a certain 1
// leaves a value for the 0.
TEST(ArithmeticCoder, P8SplitUsesTheRangeLessOne) {
  ArithmeticCoder<kesto::Coder09b> c;
  c.split(128);
  EXPECT_EQ(c.xmid, (0xFFFFFEu * 128) >> 8);
  c.split(256);
  EXPECT_EQ(c.xmid, 0xFFFFFEu);
}

TEST(ArithmeticCoder, DecoderRefusesToReadPastTheEnd) {
  Bytes two = {0x12, 0x34};
  ByteReader r(two.data(), two.size(), "arc");
  ArithmeticCoder<kesto::Coder02> c;
  try {
    c.start(r);
    FAIL() << "a short stream was accepted";
  } catch (const kesto::Failure& f) {
    EXPECT_EQ(f.kind, kesto::Failure::Kind::kDamaged);
    EXPECT_EQ(f.name, "arc");
  }
}

// A stream of (bit, probability) pairs: mostly random, with runs of extreme and of pinned
// probabilities that keep the top bytes equal over several bits.
template <class Traits>
struct Stream {
  std::vector<int> bits;
  std::vector<typename Traits::Prob> probs;
};

// Kinds 0 to 2 pin the probability of a 1 at zero, the top value or a tiny step; other kinds draw
// it at random. The integer draw can reach top itself, hence the modulus top + 1, while the real
// draw stays below 1.
template <class Traits>
typename Traits::Prob probOf(std::mt19937& g, int kind) {
  using P = typename Traits::Prob;
  if constexpr (Traits::kReal) {
    switch (kind) {
      case 0: return 0.0L;
      case 1: return 1.0L;
      case 2: return 1e-12L;
      default: return static_cast<P>(g()) / 4294967296.0L;
    }
  } else {
    const uint32_t top = Traits::kForm == kesto::ProbForm::kP12 ? 4095 : 256;
    switch (kind) {
      case 0: return 0;
      case 1: return top;
      case 2: return 1;
      default: return g() % (top + 1);
    }
  }
}

// A seed fixes the whole stream, since the output of std::mt19937 is specified by the standard.
// Runs last 1 to 40 bits and are not cut short, so the stream can exceed n by up to 39 bits.
template <class Traits>
Stream<Traits> makeStream(uint32_t seed, size_t n) {
  std::mt19937 g(seed);
  Stream<Traits> s;
  while (s.bits.size() < n) {
    const int kind = static_cast<int>(g() % 8);
    const int run = 1 + static_cast<int>(g() % 40);
    for (int k = 0; k < run; ++k) {
      auto p = probOf<Traits>(g, kind);
      int y;
      if (kind <= 2 && g() % 4 != 0) {
        y = kind == 1 ? 1 : 0;  // mostly the likely bit, sometimes the unlikely one
        // Half the bits coded with probability 0 are thus still 1, which makes the interval
        // collapse to x1 again and again.
        if (kind == 0 && g() % 2) y = 1;
      } else {
        y = static_cast<int>(g() & 1);
      }
      s.bits.push_back(y);
      s.probs.push_back(p);
    }
  }
  return s;
}

template <class Traits>
void roundTrip(uint32_t seed) {
  const Stream<Traits> s = makeStream<Traits>(seed, 200000);
  Bytes out;
  uint64_t shiftedOut;
  {
    ByteWriter w(&out);
    ArithmeticCoder<Traits> c;
    for (size_t i = 0; i < s.bits.size(); ++i) {
      const uint64_t before = c.shifted;
      c.split(s.probs[i]);
      c.narrow(s.bits[i]);
      c.shift(w);
      if (Traits::kShiftOnce) {
        ASSERT_LE(c.shifted - before, 1u);
      }
      ASSERT_LE(c.x1, c.x2);
    }
    c.flush(w);
    // Read after flush(), the count still leaves out the flushed bytes, which is why the size
    // check adds kBytes.
    shiftedOut = c.shifted;
    w.finish();
  }
  EXPECT_EQ(out.size(), shiftedOut + Traits::kBytes);
  ByteReader r(out.data(), out.size(), "arc");
  ArithmeticCoder<Traits> d;
  d.start(r);
  for (size_t i = 0; i < s.bits.size(); ++i) {
    d.split(s.probs[i]);
    // decodeBit() must also narrow the interval, as no narrow() call follows. The split before it
    // needs the encoder's probability for this bit, or the two intervals part.
    ASSERT_EQ(d.decodeBit(), s.bits[i]) << "bit " << i;
    d.shift(r);
  }
  EXPECT_TRUE(r.atEnd()) << "the decoder must consume the stream exactly";
}

template <class T>
class CoderVariants : public ::testing::Test {};
using Variants = ::testing::Types<kesto::Coder02, kesto::Coder03, kesto::Coder24, kesto::Coder09,
                                  kesto::Coder09b, kesto::Coder10>;
TYPED_TEST_SUITE(CoderVariants, Variants);

TYPED_TEST(CoderVariants, RoundTripsRandomAndExtremeProbabilities) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    roundTrip<TypeParam>(seed);
  }
}

}  // namespace
