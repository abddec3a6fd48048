// The float brain's policies that the releases after 0.6 ask for: clone rules A and B, the
// 53-bit working precision, grids inside the pool and larger grids, and the rebuild at the end
// of a byte with its replay.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/arithmetic_coder.h"
#include "core/byte_io.h"
#include "core/float_brain.h"
#include "gen02_04/settings.h"
#include "test_support.h"

namespace {

using namespace gen02_04;
using namespace kesto::float_brain;
using kesto::FloatNode;

// Brains of the shapes the later releases use.
struct RuleA64 : FloatBrainTraits {  // 0.6b
  using Coder = kesto::Coder24;
  static constexpr float kInitCount = 1.0f;
  using Clone = CloneRuleA;
};
struct RuleB64 : RuleA64 {  // 0.6c
  using Clone = CloneRuleB;
};
struct RuleA53 : RuleA64 {
  using Real = double;
  using Coder = kesto::Coder24d;
};
struct RuleB53 : RuleA53 {  // 0.7 brain 1
  using Clone = CloneRuleB;
};
struct Pooled53 : RuleB53 {  // 0.7b brain 1
  using Grid = PooledOrder1;
  static constexpr PoolFull kPoolFull = PoolFull::kFlushAtByteEnd;
};
struct PooledRuleA53 : Pooled53 {  // clones from the first visit on, so pools fill fast
  using Clone = CloneRuleA;
};
struct Match1024 : RuleB53 {  // 0.7b brain 2
  using Grid = GridPlace<kesto::Grid<1024, 1024>, true>;
};
struct Match4096 : RuleB53 {  // 0.7 brain 2
  using Grid = GridPlace<kesto::Grid<4096, 4096>, false>;
};

// --- clone rules -------------------------------------------------------------------------------

struct RuleCase {
  const char* what;
  float s0, s1;  // source counts; c is s0 (the bit is 0)
  float t0, t1;  // target counts
  int limit;
  bool a, b;  // busy under rule A, under rule B
};
const RuleCase kRuleCases[] = {
    // c = 1, T = 2, W = 2: A asks 2 >= (1 × 0.5) × 2; B's margin asks 1 >= 1 + 0.25.
    {"fresh node: A clones on a first visit, B does not", 1, 1, 1, 1, 1, true, false},
    // c = 3, T = 24, r = 0.125, W = 4: 24 >= 1.5 and 3 >= 1 + 0.015625.
    {"busy transition", 3, 1, 10, 14, 1, true, true},
    // c = 2, T = 2, r = 1, W = 2: T >= 4 fails.
    {"target total below (c × r) × W", 2, 0, 1, 1, 1, false, false},
    // c = 2, T = 4, r = 0.5: B's margin is limit + 0.25.
    {"B's margin passes with limit 1", 2, 2, 2, 2, 1, true, true},
    {"B's margin fails with limit 2", 2, 2, 2, 2, 2, true, false},
    // c = 1.25, T = 2.5: r = 0.5, margin 1 + 0.25 = c exactly.
    {"B's margin holds with equality", 1.25f, 0, 1.25f, 1.25f, 1, true, true},
    // c = 1.25, T = 2.25: the margin is 1 + (1.25 / 2.25)^2 = 1.3086…
    {"B's margin just missed", 1.25f, 0, 1.25f, 1.0f, 1, true, false},
    // c = 1, T = 2, r = 0.5, W = 4: (c × r) × W = T exactly; W = 4.5 passes it.
    {"(c × r) × W equal to T", 1, 3, 1, 1, 1, true, false},
    {"(c × r) × W above T", 1, 3.5f, 1, 1, 1, false, false},
};

template <class Real>
void checkRules() {
  for (const RuleCase& k : kRuleCases) {
    SCOPED_TRACE(k.what);
    const FloatNode s{{0, 0}, {k.s0, k.s1}};
    const Real c = k.s0, total = static_cast<Real>(k.t0) + k.t1, limit = k.limit;
    EXPECT_EQ(CloneRuleA::busy<Real>(s, c, total, limit, Real{255}), k.a);
    EXPECT_EQ(CloneRuleB::busy<Real>(s, c, total, limit, Real{255}), k.b);
  }
}

TEST(CloneRules, HandWorkedFigures) {
  checkRules<long double>();
  checkRules<double>();
}

// The earlier rules on the same fresh node: c + factor and the source total.
TEST(CloneRules, EarlierRulesOnAFreshNode) {
  const FloatNode s{{0, 0}, {1, 1}};
  EXPECT_TRUE(CloneMargin::busy<long double>(s, 1, 2, 1, 1));
  EXPECT_FALSE(CloneMargin::busy<long double>(s, 1, 2, 1, 2));
  EXPECT_TRUE(CloneSourceTotal::busy<long double>(s, 1, 2, 1, 255));
  EXPECT_FALSE(CloneSourceTotal::busy<long double>(s, 1, 1.75L, 1, 255));
}

// c = 1.25, T = 3.75, W = 9: (c × r) × W is exactly T, but r = 1/3 rounds down in 53 bits and
// up in 64, so the double brain finds the transition busy and the extended one does not.
TEST(CloneRules, PrecisionDecides) {
  const FloatNode s{{0, 0}, {4.5f, 4.5f}};
  EXPECT_TRUE(CloneRuleA::busy<double>(s, 1.25, 3.75, 1, 255));
  EXPECT_FALSE(CloneRuleA::busy<long double>(s, 1.25L, 3.75L, 1, 255));
  EXPECT_TRUE(CloneRuleB::busy<double>(s, 1.25, 3.75, 1, 255));
  EXPECT_FALSE(CloneRuleB::busy<long double>(s, 1.25L, 3.75L, 1, 255));
}

// With limit 1 the root's first update clones node(2, 0) under rule A (counts 1 × 0.5 each, the
// target keeping its own) and leaves it alone under rule B.
template <class Traits>
void checkFirstUpdate(bool clones) {
  Brain<Traits> b(1u << 22, 1, 255);
  constexpr uint32_t kTarget = 2 * 256;
  const uint32_t start = b.addrb();
  b.update(1);
  EXPECT_EQ(b.node(0).cxt[0], 1.0f);
  EXPECT_EQ(b.node(0).cxt[1], 2.0f);
  EXPECT_EQ(b.node(kTarget).cxt[0], 1.0f);
  EXPECT_EQ(b.node(kTarget).cxt[1], 1.0f);
  if (!clones) {
    EXPECT_EQ(b.addrb(), start);
    EXPECT_EQ(b.wizard(), kTarget);
    return;
  }
  EXPECT_EQ(b.addrb(), start + 1);
  EXPECT_EQ(b.wizard(), start + 1);
  EXPECT_EQ(b.node(0).ahead[1], start + 1);
  EXPECT_EQ(b.node(start + 1).cxt[0], 0.5f);
  EXPECT_EQ(b.node(start + 1).cxt[1], 0.5f);
  EXPECT_EQ(b.node(start + 1).ahead[0], b.node(kTarget).ahead[0]);
  EXPECT_EQ(b.node(start + 1).ahead[1], b.node(kTarget).ahead[1]);
  // The clone's own count 0.5 is below limit 1: the next step only counts and moves on.
  b.update(1);
  EXPECT_EQ(b.addrb(), start + 1);
  EXPECT_EQ(b.node(start + 1).cxt[1], 1.5f);
  EXPECT_EQ(b.wizard(), 6u * 256);  // node(6, 0)
}

TEST(CloneRules, FirstUpdateOfAFreshGrid) {
  {
    SCOPED_TRACE("rule A, 64 bits");
    checkFirstUpdate<RuleA64>(true);
  }
  {
    SCOPED_TRACE("rule A, 53 bits");
    checkFirstUpdate<RuleA53>(true);
  }
  {
    SCOPED_TRACE("rule A, grid in the pool: the first clone takes slot 65,281");
    checkFirstUpdate<PooledRuleA53>(true);
  }
  {
    SCOPED_TRACE("rule B, 64 bits");
    checkFirstUpdate<RuleB64>(false);
  }
  {
    SCOPED_TRACE("rule B, 53 bits");
    checkFirstUpdate<RuleB53>(false);
  }
}

// --- working precision -------------------------------------------------------------------------

// After the byte 01 the state is back at the root, whose counts are now (2, 1): the double
// brain hands the coder the double nearest to 1/3, the extended one the 64-bit value.
TEST(Precision, Prediction) {
  Brain<RuleB53> d(1u << 22, 255, 255);
  Brain<RuleB64> e(1u << 22, 255, 255);
  for (int i = 7; i >= 0; --i) {
    d.update((1 >> i) & 1);
    e.update((1 >> i) & 1);
  }
  ASSERT_EQ(d.wizard(), 0u);
  ASSERT_EQ(e.wizard(), 0u);
  static_assert(std::is_same<decltype(d.p()), double>::value, "a double probability");
  EXPECT_EQ(d.p(), 1.0 / 3.0);
  EXPECT_EQ(e.p(), 1.0L / 3.0L);
  EXPECT_NE(static_cast<long double>(d.p()), e.p());
}

// The bytes 81 and 01 lead back to the root with counts (1, 2): the 53-bit brain and coder
// split the start range at 2/3 as the narrowing test below works out.
TEST(Precision, BrainSplit) {
  Brain<RuleB53> b(1u << 22, 255, 255);
  for (int c : {0x81, 0x01})
    for (int i = 7; i >= 0; --i) b.update((c >> i) & 1);
  ASSERT_EQ(b.wizard(), 0u);
  kesto::ArithmeticCoder<kesto::Coder24d> coder;
  b.split(coder);
  EXPECT_EQ(coder.xmid, 11184810u);
}

// q = 5/7 (counts 2 and 5) on a range of 76,461 = 7 × 10,923: the exact product is 54,615.
// 5/7 rounds up in 53 bits and down in 64, so the 53-bit product truncates to 54,615 and the
// 64-bit one to 54,614.
TEST(Precision, Narrowing) {
  kesto::ArithmeticCoder<kesto::Coder24d> d;
  kesto::ArithmeticCoder<kesto::Coder24> e;
  d.x1 = e.x1 = 1000;
  d.x2 = e.x2 = 1000 + 76461;
  d.split(nearRatio(2.0f, 5.0f));
  e.split(exactRatio(2.0f, 5.0f));
  EXPECT_EQ(d.xmid, 1000u + 54615);
  EXPECT_EQ(e.xmid, 1000u + 54614);
  // Ratios out of [0, 1] (0.4's clone can make them) are clamped as in the extended form, and
  // a product out of the 64-bit range counts as 0.
  for (double q : {1.5, -0.5, -3e9, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(q);
    d.split(q);
    e.split(q);
    EXPECT_EQ(d.xmid, e.xmid);
  }
  // From the start range: 2/3 × 16,777,215 = 11,184,810. The double nearest 2/3 lies 2^-54 / 3
  // below it, so its product with the range lies 6.2e-10 below 11,184,810: that rounds up in
  // 53 bits (half a unit there is 9.3e-10) and stays below in 64, truncating to 11,184,809.
  kesto::ArithmeticCoder<kesto::Coder24d> start;
  start.split(nearRatio(1.0f, 2.0f));
  EXPECT_EQ(start.xmid, 11184810u);
  kesto::ArithmeticCoder<kesto::Coder24> wide;
  wide.split(static_cast<long double>(nearRatio(1.0f, 2.0f)));
  EXPECT_EQ(wide.xmid, 11184809u);
  EXPECT_EQ(kesto::truncatedProduct(1e300, 5), 0u);
  EXPECT_EQ(kesto::truncatedProduct(-1e300, 5), 0u);
}

// A copy of the state, run and stored back, leaves the brain as running it in place does,
// rebuilds included.
TEST(BrainState, LocalCopyCarriesEverything) {
  const auto bytes = kesto::test::randomBytes(5000, 8);
  Brain<RuleA64> direct(100 * 16, 1, 1), viaCopy(100 * 16, 1, 1);
  Brain<RuleA64>::State s = viaCopy.state();
  for (uint8_t c : bytes) {
    for (int i = 7; i >= 0; --i) {
      direct.update((c >> i) & 1);
      s.update((c >> i) & 1);
    }
  }
  viaCopy.state() = s;
  ASSERT_GT(direct.flushes(), 5u);
  EXPECT_EQ(viaCopy.flushes(), direct.flushes());
  EXPECT_EQ(viaCopy.wizard(), direct.wizard());
  ASSERT_EQ(viaCopy.addrb(), direct.addrb());
  for (uint32_t k = 0; k <= direct.addrb(); ++k) {
    ASSERT_EQ(viaCopy.node(k).cxt[0], direct.node(k).cxt[0]) << k;
    ASSERT_EQ(viaCopy.node(k).ahead[1], direct.node(k).ahead[1]) << k;
  }
}

// --- grids and start cursors -------------------------------------------------------------------

struct PlaceCase {
  const char* what;
  uint32_t start, maxbranch;  // cursor at start, maxbranch, as node slots
};

template <class Traits>
void checkPlace(const PlaceCase& k, uint32_t poolBytes) {
  SCOPED_TRACE(k.what);
  ASSERT_TRUE(Brain<Traits>::holds(poolBytes));
  Brain<Traits> b(poolBytes, 1, 1);
  EXPECT_EQ(b.addrb(), k.start);
  EXPECT_EQ(b.maxbranch(), k.maxbranch);
  EXPECT_EQ(b.wizard(), 0u);
  using G = typename Traits::Grid::Grid;
  const FloatNode& last = b.node(G::kNodes - 1);
  const FloatNode want = G::template nodeAt<FloatNode>(G::kNodes - 1, 0, 1.0f);
  EXPECT_EQ(last.ahead[0], want.ahead[0]);
  EXPECT_EQ(last.ahead[1], want.ahead[1]);
  EXPECT_EQ(last.cxt[0], 1.0f);
  // A pool that cannot hold the grid and one clone is refused.
  EXPECT_FALSE(Brain<Traits>::holds((k.start - Traits::Grid::kPoolBase + 20) * 16));
  EXPECT_TRUE(Brain<Traits>::holds((k.start - Traits::Grid::kPoolBase + 21) * 16));
}

TEST(GridPlacement, CursorAndLimits) {
  // 0.7b brain 1, memsize 2: 125,000 slots, the grid in the first 65,280, first clone 65,281.
  checkPlace<Pooled53>({"256 columns in the pool", 65280, 125000 - 20}, 2000000);
  // 0.7b brain 2: 2,097,152 slots, first clone 1,048,577.
  checkPlace<Match1024>({"1024 columns in the pool", 1048576, 2097152 - 20}, 33554432);
  // 0.7 brain 2: a static grid of 16,777,216 nodes before a pool of 1,048,576 slots.
  checkPlace<Match4096>({"4096 columns before the pool", 16777216, 16777216 + 1048576 - 20},
                        16777216);
  // 0.2 to 0.7 brain 1: mbuf of 65,536 slots before the pool.
  checkPlace<RuleB53>({"256 columns before the pool", 65536, 65536 + 65536 - 20}, 1u << 20);
}

// --- rebuild at the end of a byte, and the replay ---------------------------------------------

TEST(Replay, Length) {
  struct Case {
    uint32_t memsize, pos, length;
  };
  const Case kCases[] = {
      {2, 100000, 40000},  // m below pos: all of m
      {2, 40001, 40000},
      {2, 40000, 39984},   // m not below pos: the largest multiple of 16 below pos
      {2, 17, 16},
      {2, 16, 0},          // the first 16 positions replay nothing
      {2, 1, 0},
      {2, 0, 0},
      {256, 6000000, 5120000},
      {107374, 2147483647, 2147480000},  // still positive
      {107375, 4000000, 0},           // memsize × 20,000 wraps to a negative number
      {0, 100, 0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::to_string(k.memsize) + " at " + std::to_string(k.pos));
    EXPECT_EQ(replayLength(replayBase(k.memsize), k.pos), k.length);
  }
}

// A pool of the grid plus 60 slots fed with text-like bytes until it has rebuilt a few times:
// a byte that fills it keeps cloning to its end, and the rebuild comes after its last bit.
TEST(Replay, FullPoolWaitsForTheByteEnd) {
  const auto block = kesto::test::randomBytes(200000, 5);
  Brain<PooledRuleA53> b((65280 + 60) * 16, 1, 1, 2);
  const uint32_t maxbranch = b.maxbranch();
  int clonedPast = 0;
  uint64_t rebuilds = 0;
  for (uint32_t pos = 0; pos < block.size() && rebuilds < 20; ++pos) {
    const uint64_t before = b.flushes();
    for (int i = 7; i >= 0; --i) {
      const uint32_t cursor = b.addrb();
      b.update((block[pos] >> i) & 1);
      ASSERT_LE(b.addrb(), maxbranch + 20);
      ASSERT_EQ(b.flushes(), before) << "rebuilt in the middle of a byte";
      if (cursor > maxbranch && b.addrb() > cursor) ++clonedPast;
    }
    const bool full = b.addrb() > maxbranch;
    b.endOfByte(block.data(), pos);
    ASSERT_EQ(b.flushes(), before + (full ? 1 : 0));
    if (full) {
      ++rebuilds;
      ASSERT_LE(b.addrb(), maxbranch) << "the replay never passes maxbranch";
    }
  }
  EXPECT_EQ(rebuilds, 20u);
  EXPECT_GT(clonedPast, 0) << "no byte kept cloning past maxbranch";
}

// Fills the pool with bytes of `feed` and triggers the rebuild at block position `pos`.
template <class Traits>
void fillAndRebuildAt(Brain<Traits>& b, const std::vector<uint8_t>& block, uint32_t pos) {
  const auto feed = kesto::test::randomBytes(100000, 9);
  for (uint8_t c : feed) {
    const uint64_t before = b.flushes();
    for (int i = 7; i >= 0; --i) b.update((c >> i) & 1);
    b.endOfByte(block.data(), pos);
    if (b.flushes() != before) return;
  }
  FAIL() << "the pool never filled";
}

// The rebuilt brain equals a fresh one re-taught exactly the replayed bytes.
void checkReplay(uint32_t memsize, uint32_t pos, uint32_t replayed) {
  SCOPED_TRACE("memsize " + std::to_string(memsize) + ", pos " + std::to_string(pos));
  const auto block = kesto::test::randomBytes(pos + 100, 3);
  constexpr uint32_t kPool = (65280 + 4000) * 16;
  Brain<PooledRuleA53> b(kPool, 1, 1, memsize);
  fillAndRebuildAt(b, block, pos);
  Brain<PooledRuleA53> want(kPool, 1, 1, memsize);
  for (uint32_t k = pos - replayed; k < pos; ++k)
    for (int i = 7; i >= 0; --i) want.nupdate((block[k] >> i) & 1);
  EXPECT_EQ(b.wizard(), want.wizard());
  ASSERT_EQ(b.addrb(), want.addrb());
  for (uint32_t s = 0; s <= b.addrb(); ++s) {  // the slots above hold abandoned clones
    const FloatNode &x = b.node(s), &y = want.node(s);
    ASSERT_TRUE(x.ahead[0] == y.ahead[0] && x.ahead[1] == y.ahead[1] && x.cxt[0] == y.cxt[0] &&
                x.cxt[1] == y.cxt[1])
        << "slot " << s;
  }
}

TEST(Replay, ReteachesTheBytesBeforePos) {
  checkReplay(2, 100000, 40000);
  checkReplay(2, 30000, 29984);
  checkReplay(1, 20000, 19984);
}

TEST(Replay, FirstSixteenPositionsReplayNothing) {
  for (uint32_t pos : {0u, 1u, 16u}) {
    SCOPED_TRACE(pos);
    const auto block = kesto::test::randomBytes(100, 3);
    Brain<PooledRuleA53> b((65280 + 60) * 16, 1, 1, 2);
    fillAndRebuildAt(b, block, pos);
    EXPECT_EQ(b.wizard(), 0u);
    EXPECT_EQ(b.addrb(), 65280u);
    EXPECT_EQ(b.node(0).cxt[0], 1.0f);
    EXPECT_EQ(b.node(0).cxt[1], 1.0f);
  }
  checkReplay(2, 17, 16);
}

// The replay's step clones only while the cursor is before maxbranch and never rebuilds; the
// coding step goes on cloning past it.
TEST(Replay, ReplayStepStopsAtMaxbranch) {
  const auto bytes = kesto::test::randomBytes(20000, 4);
  Brain<PooledRuleA53> r((65280 + 60) * 16, 1, 1, 2);
  for (uint8_t c : bytes)
    for (int i = 7; i >= 0; --i) r.nupdate((c >> i) & 1);
  EXPECT_EQ(r.addrb(), r.maxbranch());
  EXPECT_EQ(r.flushes(), 1u);
}

// Encoder and decoder of a 0.7b-shaped brain (53 bits, rule B, grid in the pool, byte-end
// rebuilds with replays) stay in step.
TEST(Replay, RoundTrip) {
  // A replay of 20,000 bytes takes well under the 30,000 spare slots, so the pool fills only
  // every few tens of thousands of bytes.
  constexpr size_t kBytes = 300000;
  constexpr uint32_t kSpare = 30000;
  std::vector<uint8_t> data;
  std::mt19937 g(21);
  while (data.size() < kBytes) {  // repetitive enough for rule B to clone
    const int run = 3 + g() % 40;
    const uint8_t c = static_cast<uint8_t>('a' + g() % 6);
    for (int k = 0; k < run; ++k) data.push_back(static_cast<uint8_t>(c + (k % 3)));
  }
  constexpr uint32_t kPool = (65280 + kSpare) * 16;
  std::vector<uint8_t> archive;
  uint64_t rebuilds;
  {
    Brain<Pooled53> b(kPool, 1, 1, 1);
    kesto::ArithmeticCoder<kesto::Coder24d> coder;
    kesto::ByteWriter out(&archive);
    for (uint32_t pos = 0; pos < data.size(); ++pos) {
      for (int i = 7; i >= 0; --i) {
        const int y = (data[pos] >> i) & 1;
        b.split(coder);
        coder.narrow(y);
        b.update(y);
        coder.shift(out);
      }
      b.endOfByte(data.data(), pos);
    }
    coder.flush(out);
    out.finish();
    rebuilds = b.flushes() - 1;
  }
  EXPECT_GE(rebuilds, 3u);
  Brain<Pooled53> b(kPool, 1, 1, 1);
  kesto::ArithmeticCoder<kesto::Coder24d> coder;
  kesto::ByteReader in(archive.data(), archive.size(), "archive");
  coder.start(in);
  std::vector<uint8_t> back(data.size());
  for (uint32_t pos = 0; pos < back.size(); ++pos) {
    int c = 0;
    for (int i = 0; i < 8; ++i) {
      b.split(coder);
      const int y = coder.decodeBit();
      b.update(y);
      coder.shift(in);
      c = (c << 1) | y;
    }
    back[pos] = static_cast<uint8_t>(c);
    b.endOfByte(back.data(), pos);
  }
  EXPECT_EQ(back, data);
  EXPECT_EQ(b.flushes() - 1, rebuilds);
}

// --- a lazily built static grid ----------------------------------------------------------------

struct Lazy4096 : RuleB53 {  // 0.7 brain 2
  using Grid = LazyMatch4096;
};
// A 1024-column grid before the pool, built lazily and eagerly, so that runs can be compared
// node for node; rule A clones from a first visit on, so clone tests reach unbuilt targets.
struct Lazy1024A : RuleA53 {
  using Grid = GridPlace<kesto::Grid<1024, 1024>, false, 0, true>;
};
struct Eager1024A : RuleA53 {
  using Grid = GridPlace<kesto::Grid<1024, 1024>, false>;
};
struct Lazy1024B : RuleB53 {
  using Grid = Lazy1024A::Grid;
};
struct Eager1024B : RuleB53 {
  using Grid = Eager1024A::Grid;
};

// Resident bytes of this process.
size_t residentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long size = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%lu %lu", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Node k of the grid, read through the brain, against the grid's formula.
template <class Traits>
void expectFresh(const Brain<Traits>& b, uint32_t k) {
  using G = typename Traits::Grid::Grid;
  b.ensureBuilt(k);
  const FloatNode want = G::template nodeAt<FloatNode>(k, 0, Traits::kInitCount);
  const FloatNode& got = b.node(k);
  ASSERT_EQ(got.ahead[0], want.ahead[0]) << "node " << k;
  ASSERT_EQ(got.ahead[1], want.ahead[1]) << "node " << k;
  ASSERT_EQ(got.cxt[0], want.cxt[0]) << "node " << k;
  ASSERT_EQ(got.cxt[1], want.cxt[1]) << "node " << k;
}

TEST(LazyGrid, NodesFollowTheFormula) {
  constexpr uint32_t C = 4096;
  const size_t before = residentBytes();
  Brain<Lazy4096> b(16777216, 1, 1);
  for (int i = 0; i < 3; ++i) b.flush();
  // The build and the rebuilds leave the grid's 256 MiB untouched.
  EXPECT_LT(residentBytes() - before, size_t{16} << 20);
  struct Case {
    const char* what;
    uint32_t k;
    uint32_t ahead0, ahead1;  // 0: only the formula is checked
  };
  const Case kCases[] = {
      {"root of column 0", 0, C, 2 * C},
      {"inner node", 5 * C + 7, 11 * C + 7, 12 * C + 7},
      {"last inner row", (C / 2 - 2) * C + 3, (C - 3) * C + 3, (C - 2) * C + 3},
      {"first leaf row", (C / 2 - 1) * C, C / 2, 0},
      {"leaf, last column", (C - 2) * C + C - 1, C - 1, C / 2 - 1},
      {"extra row, first node", (C - 1) * C, C, C / 2},
      {"extra row, last page", (C - 1) * C + C - 1, C, C / 2},
      {"extra row, middle", (C - 1) * C + 1234, C, C / 2},
      {"last node of a page", 255, 0, 0},
      {"first node of a page", 256, 0, 0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    expectFresh(b, k.k);
    if (k.ahead0 != 0 || k.ahead1 != 0) {
      EXPECT_EQ(b.node(k.k).ahead[0], k.ahead0);
      EXPECT_EQ(b.node(k.k).ahead[1], k.ahead1);
    }
  }
  // A walk that learns and clones, then a rebuild: the same nodes read as fresh again.
  const auto data = kesto::test::randomBytes(2000, 9);
  for (uint8_t c : data) {
    for (int i = 7; i >= 0; --i) b.update((c >> i) & 1);
  }
  ASSERT_NE(b.node(0).cxt[0] + b.node(0).cxt[1], 2.0f);
  b.flush();
  for (const Case& k : kCases) expectFresh(b, k.k);
}

// The same bytes through a lazy and an eager grid: the same predictions at every bit, the same
// cursor and rebuilds, and afterwards the same nodes in the grid and the pool.
template <class Lazy, class Eager>
void compareRuns(const char* what, uint32_t poolBytes, int limit, uint8_t mask, bool predict) {
  SCOPED_TRACE(what);
  Brain<Lazy> lazy(poolBytes, limit, 2);
  Brain<Eager> eager(poolBytes, limit, 2);
  auto data = kesto::test::randomBytes(60000, 3);
  for (uint8_t& c : data) c &= mask;
  for (uint8_t c : data) {
    for (int i = 7; i >= 0; --i) {
      if (predict) {
        ASSERT_EQ(lazy.p(), eager.p());
      }
      lazy.update((c >> i) & 1);
      eager.update((c >> i) & 1);
      ASSERT_EQ(lazy.wizard(), eager.wizard());
    }
  }
  EXPECT_EQ(lazy.addrb(), eager.addrb());
  EXPECT_EQ(lazy.flushes(), eager.flushes());
  EXPECT_GE(eager.flushes(), 3u);  // several rebuilds, each followed by clones
  const size_t nodes = Brain<Lazy>::areaNodes(poolBytes);
  for (uint32_t k = 0; k < nodes; ++k) {
    if (k > lazy.addrb() && k >= Lazy::Grid::kPoolBase) break;  // pool slots never taken
    lazy.ensureBuilt(k);
    const FloatNode& a = lazy.node(k);
    const FloatNode& e = eager.node(k);
    ASSERT_EQ(a.ahead[0], e.ahead[0]) << "node " << k;
    ASSERT_EQ(a.ahead[1], e.ahead[1]) << "node " << k;
    ASSERT_EQ(a.cxt[0], e.cxt[0]) << "node " << k;
    ASSERT_EQ(a.cxt[1], e.cxt[1]) << "node " << k;
  }
}

TEST(LazyGrid, RunsLikeAnEagerGrid) {
  compareRuns<Lazy1024A, Eager1024A>("rule A, clones from the first visit", 20000 * 16, 1, 0xff,
                                     true);
  // Learning alone, as a replay does, reads the states without a prediction first.
  compareRuns<Lazy1024A, Eager1024A>("rule A, learning only", 20000 * 16, 1, 0xff, false);
  compareRuns<Lazy1024B, Eager1024B>("rule B, bytes 0 to 3", 2000 * 16, 1, 3, true);
}

// After a rebuild every grid node reads as fresh, the ones learned and cloned into included.
TEST(LazyGrid, RebuildForgetsEveryNode) {
  using G = Lazy1024A::Grid::Grid;
  Brain<Lazy1024A> b(1u << 24, 1, 2);
  const auto data = kesto::test::randomBytes(20000, 4);
  for (uint8_t c : data) {
    for (int i = 7; i >= 0; --i) b.update((c >> i) & 1);
  }
  ASSERT_EQ(b.flushes(), 1u);
  ASSERT_GT(b.addrb(), b.kStartSlot + 1000);  // cloned
  uint32_t learned = 0;
  for (uint32_t k = 0; k < G::kNodes; ++k) {
    b.ensureBuilt(k);
    learned += b.node(k).cxt[0] != 1.0f || b.node(k).cxt[1] != 1.0f ||
               b.node(k).ahead[0] != G::nodeAt<FloatNode>(k, 0, 1.0f).ahead[0] ||
               b.node(k).ahead[1] != G::nodeAt<FloatNode>(k, 0, 1.0f).ahead[1];
  }
  ASSERT_GT(learned, 10000u);
  b.flush();
  EXPECT_EQ(b.wizard(), 0u);
  EXPECT_EQ(b.addrb(), b.kStartSlot);
  for (uint32_t k = 0; k < G::kNodes; ++k) expectFresh(b, k);
}

}  // namespace
