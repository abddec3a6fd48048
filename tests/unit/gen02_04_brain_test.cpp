/*
 * Pins the exact starting state and bit-by-bit behaviour of the float-count model behind the gen02
 * to gen04 releases, then round-trips whole archives through it. The brain tests feed single bits
 * to update() and watch the current node, the next pool slot and the flush counter, so most of
 * them depend on a fresh brain that starts at slot 0. The codec tests encode into memory and
 * restore from those bytes alone, which fails if the two sides ever rebuild their grids at
 * different bits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/arithmetic_coder.h"
#include "core/float_brain.h"
#include "gen02_04/codec.h"
#include "gen02_04/release.h"
#include "test_support.h"

using namespace gen02_04;
using namespace kesto::float_brain;

namespace {

// Comparing bit patterns makes the count checks exact, with no rounding tolerance; memcpy reads
// the bits without breaking aliasing rules.
uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST(Gen02Brain, InitialGraphLinksAndCounts) {
  Brain<Brain02> b(1u << 23, 1, 1);
  struct Link {
    uint32_t row, col, zero, one;
  };
  // Slots are row * 256 + column. Row r leads to rows 2r+1 and 2r+2 of the same column, so 126
  // leads to 253 and 254. From row 127 on, the eighth bit ends the byte and the link goes to row 0
  // of a column chosen by the byte, whatever column the walk was in.
  const Link links[] = {
      {0, 0, 256, 512},            // root to rows 1 and 2 of its column
      {126, 7, 253 * 256 + 7, 254 * 256 + 7},
      {127, 5, 128, 0},            // after seven zero bits: columns 128 and 0
      {254, 3, 255, 127},          // after seven one bits: columns 255 and 127
  };
  for (const Link& l : links) {
    SCOPED_TRACE(l.row * 1000 + l.col);
    const FloatNode& n = b.node(l.row * 256 + l.col);
    EXPECT_EQ(n.ahead[0], l.zero);
    EXPECT_EQ(n.ahead[1], l.one);
    EXPECT_EQ(floatBits(n.cxt[0]), 0x3DCCCCCDu);
    EXPECT_EQ(floatBits(n.cxt[1]), 0x3DCCCCCDu);
  }
  EXPECT_EQ(b.wizard(), 0u);
  // At 16 bytes a slot this pool holds 524288 slots, so the bound lies 524268 above the grid.
  EXPECT_EQ(b.maxbranch(), kGridSlots + (1u << 23) / 16 - 20);
}

TEST(Gen02Brain, InitialCountsOfTheLaterReleases) {
  EXPECT_EQ(floatBits(Brain<Brain03>(1u << 23, 1, 1).node(0).cxt[0]), 0x3DCCCCCDu);
  EXPECT_EQ(floatBits(Brain<Brain03a>(1u << 23, 1, 1).node(0).cxt[1]), 0x3E000000u);
  EXPECT_EQ(floatBits(Brain<Brain04>(1u << 23, 1, 1).node(0).cxt[0]), 0x3F800000u);
  EXPECT_EQ(Brain<Brain03a>(1u << 23, 1, 1).p(), 0.5L);
}

TEST(Gen02Brain, ByteSelectsItsOrderOneColumn) {
  // Byte B leads to column B/2 when odd and 128 + B/2 when even; a high limit keeps the walk
  // free of clones.
  for (int byte : {0, 1, 2, 0x41, 0x80, 0xFE, 0xFF}) {
    Brain<Brain02> b(1u << 23, 200, 64);
    // Bits go in highest first: 0x41 is odd and ends at column 32, 0x80 is even and ends at 128 +
    // 64 = 192.
    for (int i = 7; i >= 0; --i) b.update((byte >> i) & 1, 0, 0);
    EXPECT_EQ(b.wizard(), static_cast<uint32_t>(byte & 1 ? byte / 2 : 128 + byte / 2)) << byte;
  }
}

TEST(Gen02Brain, FirstBitSplit) {
  Brain<Brain02> b(1u << 23, 1, 1);
  EXPECT_EQ(b.p(), 2047u);
  kesto::ArithmeticCoder<kesto::Coder02> c;
  c.split(b.p());
  // 2047 * 0xFFFFF, the full 32-bit range cut into 4096 steps.
  EXPECT_EQ(c.xmid, 0x7FEFF801u);
  // Copied before narrow(1) changes the interval, so both halves come from one split. They must
  // not share a value: bit 1 keeps xmid, bit 0 starts at xmid + 1.
  kesto::ArithmeticCoder<kesto::Coder02> zero = c;
  c.narrow(1);
  EXPECT_EQ(c.x2, 0x7FEFF801u);
  zero.narrow(0);
  EXPECT_EQ(zero.x1, 0x7FEFF802u);
}

TEST(Gen02Brain, FreshStatesDoNotCloneOnTheirFirstVisit) {
  Brain<Brain02> b(1u << 23, 1, 1);
  for (int i = 0; i < 8; ++i) b.update(1, 0, 0);
  EXPECT_EQ(b.addrb(), kGridSlots);
}

TEST(Gen02Brain, FullPoolRebuildsRightAfterTheLastSlotIsTaken) {
  // A pool of 40 slots: clones take pool slots 1..21 and the update that takes slot 21
  // (40 - 19) rebuilds the grid at once, whatever bit of a byte it falls on.
  Brain<Brain02> b(40 * 16, 1, 1);
  std::mt19937 g(7);
  uint64_t rebuilds = 0;
  for (int bit = 0; bit < 200000; ++bit) {
    // Read before the update, since a rebuild puts addrb back to kGridSlots within the same call.
    const uint32_t before = b.addrb();
    const uint64_t flushesBefore = b.flushes();
    b.update(static_cast<int>(g() % 5 == 0), 0, 0);
    ASSERT_LE(b.addrb(), kGridSlots + 20);
    if (b.flushes() != flushesBefore) {
      ++rebuilds;
      ASSERT_EQ(before, kGridSlots + 20);
      ASSERT_EQ(b.addrb(), kGridSlots);
      ASSERT_EQ(b.wizard(), 0u);
    }
  }
  // Without this, the checks inside the branch would pass unseen if no rebuild ever happened.
  EXPECT_GT(rebuilds, 10u);
}

template <class Gen>
void memoryRoundTrip(const kesto::test::Bytes& data, int exponent, int limit, int factor,
                     uint64_t minRebuilds) {
  Header h{static_cast<uint32_t>(data.size()), exponent, limit, factor};
  BrainOf<Gen> brain(poolBytes(exponent), limit, factor);
  kesto::ByteReader in(data.data(), data.size(), "in");
  std::vector<uint8_t> archive;
  kesto::ByteWriter out(&archive);
  kesto::Progress quiet = kesto::Progress::quiet();
  writeHeader(out, h);
  encodeBody(h, in, out, brain, quiet);
  out.finish();
  // The extra one is a flush that does not come from a full pool: even the empty input, with
  // minRebuilds 0, must show it.
  EXPECT_GE(brain.flushes(), minRebuilds + 1) << "the pool did not fill as often as expected";
  EXPECT_EQ(kesto::restoreInMemory<SingleBrainRelease<Gen>>(archive.data(), archive.size(), {}),
            data);
}

// Text-like data with enough variety to keep cloning: words drawn from a skewed vocabulary.
kesto::test::Bytes wordSoup(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    for (int k = 0, len = 2 + static_cast<int>(g() % 9); k < len; ++k)
      w += static_cast<char>('a' + g() % 26);
    words.push_back(w);
  }
  kesto::test::Bytes out;
  while (out.size() < n) {
    // The smaller of two draws favours early words: an index below 1500 comes up about three times
    // in four. Being symmetric, it also gives the same word whichever g() call runs first.
    const auto& w = words[std::min<size_t>(g() % 3000, g() % 3000)];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(g() % 11 == 0 ? '\n' : ' ');
  }
  out.resize(n);
  return out;
}

TEST(Gen02Codec, SmallestPoolFillsSeveralTimes) {
  // 12 million bits; three refills of about 524 thousand slots need roughly one clone in every
  // eight bits.
  const auto data = wordSoup(1500000, 11);
  memoryRoundTrip<Gen02>(data, 23, 1, 1, 3);
  memoryRoundTrip<Gen03>(data, 23, 1, 1, 3);
  memoryRoundTrip<Gen03a>(data, 23, 1, 1, 3);
  memoryRoundTrip<Gen04>(data, 23, 1, 1, 3);
}

TEST(Gen02Codec, RandomAndUniformInputs) {
  const kesto::test::Bytes inputs[] = {kesto::test::randomBytes(70000, 3),
                                       kesto::test::Bytes(50000, 0),
                                       kesto::test::Bytes(50000, 0xFF), kesto::test::Bytes{}};
  for (const auto& d : inputs) {
    SCOPED_TRACE(d.size());
    memoryRoundTrip<Gen02>(d, 23, 1, 1, 0);
    memoryRoundTrip<Gen03>(d, 23, 8, 64, 0);
    memoryRoundTrip<Gen03a>(d, 24, 3, 4, 0);
    memoryRoundTrip<Gen04>(d, 23, 10, 255, 0);
    memoryRoundTrip<Gen04>(d, 23, 1, 1, 0);
  }
}

TEST(Gen02Codec, PoolSizesOfTheExponents) {
  EXPECT_EQ(poolBytes(23), 8u << 20);
  EXPECT_EQ(poolBytes(30), 1u << 30);
  // From 31 on the size is a fixed figure instead of a power of two.
  EXPECT_EQ(poolBytes(31), 1400000000u);
  EXPECT_EQ(poolBytes(32), 1800000000u);
}

}  // namespace
