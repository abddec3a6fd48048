/*
 * Checks the node pool behind the predictor, from its size figures to its growth by cloning. A
 * pool starts with two linked grids of nodes, each node holding two counts and two links; a walk
 * follows the link of each bit. Learning raises the count of the coded bit and, when both nodes on
 * an edge have counts enough, gives that edge its own copy of the next node. The tests reach the
 * pool through brain.state() and set counts and addrb by hand to bring about one situation at a
 * time.
 */
#include "core/integer_brain.h"
#include "gen10/traits.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kesto::integer_brain::Brain;
using gen10::Brain10;
using kesto::integer_brain::Node;
using kesto::integer_brain::Slot;

using Brain10Pool = Brain<Brain10>;

// The hash grid before it has 2048 trees of 2048 slots, 2048 * 2048 = 4194304. The byte grid adds
// 256 * 256 = 65536, which gives kFirstClone.
constexpr Slot kByteBase = 4194304;    // first byte-grid slot
constexpr Slot kFirstClone = 4259840;  // first slot after both grids

struct PoolCase {
  uint32_t memsize;
  uint32_t slots, maxbranch, limbra, addbra;
};

TEST(PoolFigures, FromMemorySize) {
  // The rows fit 12 bytes a slot: 55,000,000 / 12 = 4583333. maxbranch is 20 less, addbra is
  // maxbranch / 64 rounded down, and limbra is 48 * addbra = 48 * 71614 = 3437472.
  const PoolCase kCases[] = {
      {55, 4583333, 4583313, 3437472, 71614},
      {256, 21333333, 21333313, 15999984, 333333},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.memsize);
    kesto::integer_brain::PoolFigures f = kesto::integer_brain::poolFigures(kesto::integer_brain::poolBytes(c.memsize));
    EXPECT_EQ(f.slots, c.slots);
    EXPECT_EQ(f.maxbranch, c.maxbranch);
    EXPECT_EQ(f.limbra, c.limbra);
    EXPECT_EQ(f.addbra, c.addbra);
  }
  // memsize 55 leaves room for exactly this many clones.
  EXPECT_EQ(kesto::integer_brain::poolFigures(kesto::integer_brain::poolBytes(55)).maxbranch - (kFirstClone - 1), 323474u);
}

TEST(PoolFigures, WrappedSizes) {
  struct Case {
    uint32_t memsize;
    uint32_t bytes;
    bool usable;
  };
  // The byte count is memsize * 1,000,000 modulo 2^32: 4295000000 - 4294967296 = 32704. At 12
  // bytes a slot the grids' 4259840 slots take 51118080 bytes, which lies between the sizes for
  // 4346 and 4347. A larger memsize can thus be unusable where a smaller one is fine.
  const Case kCases[] = {
      {55, 55000000, true},
      {4294, 4294000000u, true},
      {4295, 32704, false},        // wraps to almost nothing
      {4346, 51032704, false},     // just below the grids
      {4347, 52032704, true},      // wraps, but holds the grids
      {8590, 65408, false},        // second wrap
      {65535, 1110490560, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.memsize);
    EXPECT_EQ(kesto::integer_brain::poolBytes(c.memsize), c.bytes);
    EXPECT_EQ(Brain10Pool::holdsGrids(c.bytes), c.usable);
  }
}

// Each test gets a pool of its own, but cases looped over inside one test share it and see each
// other's changes. The first threshold is the one for kLiteral, the second the one for kMatch.
class Brain10Test : public ::testing::Test {
 protected:
  Brain10Test() : brain(kesto::integer_brain::poolBytes(55)) { brain.setThresholds(3 * 64, 64); }
  Brain10Pool brain;
};

TEST_F(Brain10Test, StartState) {
  const auto& s = brain.state();
  EXPECT_EQ(s.wizard, kByteBase);
  EXPECT_EQ(s.wizard2, 0u);
  // addrb is the last slot in use, so the first clone goes to addrb + 1 = kFirstClone.
  EXPECT_EQ(s.addrb, kFirstClone - 1);
  EXPECT_EQ(s.maxbranch, 4583313u);
  for (Slot slot : {Slot{0}, Slot{4194303}, kByteBase, kFirstClone - 1}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(brain.at(slot).cxt[0], 64);
    EXPECT_EQ(brain.at(slot).cxt[1], 64);
  }
}

TEST_F(Brain10Test, GridLinksAtTreeBoundaries) {
  struct Case {
    const char* what;
    Slot slot, ahead0, ahead1;
  };
  // A hash slot is tree + 2048 * row. Row r below 1023 links to rows 2r + 1 and 2r + 2 of the same
  // tree, so row 1022 leads to 2045 and 2046. From row 1023 on, a link goes to the root of tree r
  // - 1023, plus 1024 for bit 0: row 2046 gives 2047 and 1023. No inner row leads to row 2047. The
  // byte grid does the same with 256 and 128.
  const Case kCases[] = {
      {"hash root of tree 0", 0, 2048, 4096},
      {"hash (5, 1022), last inner level", 5 + 2048 * 1022, 5 + 2048 * 2045, 5 + 2048 * 2046},
      {"hash (5, 1023), first leaf", 5 + 2048 * 1023, 1024, 0},
      {"hash (7, 2046)", 7 + 2048 * 2046, 2047, 1023},
      {"hash (0, 2047), unreachable", 2048 * 2047, 2048, 1024},
      {"byte root of tree 0", kByteBase, kByteBase + 256, kByteBase + 512},
      {"byte (9, 126), last inner level", kByteBase + 9 + 256 * 126, kByteBase + 9 + 256 * 253,
       kByteBase + 9 + 256 * 254},
      {"byte (9, 127), first leaf", kByteBase + 9 + 256 * 127, kByteBase + 128, kByteBase},
      {"byte (0, 255), unreachable", kByteBase + 256 * 255, kByteBase + 256, kByteBase + 128},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(brain.at(c.slot).ahead[0], c.ahead0);
    EXPECT_EQ(brain.at(c.slot).ahead[1], c.ahead1);
  }
}

// A byte walked from any root ends at the root of tree v + 128 (1 - b), v its top 7 bits and b
// its last bit: every tree stands for one preceding byte value.
TEST_F(Brain10Test, ByteWalkEndsAtTheRootOfThePrecedingByte) {
  // With 256 different ends for 256 byte values, no two bytes share a root. Byte 65 ends at tree
  // 32, byte 64 at tree 32 + 128 = 160. The starting tree, 77, does not matter.
  std::set<Slot> roots;
  for (uint32_t x = 0; x < 256; ++x) {
    Slot end = brain.state().pupdate(kByteBase + 77, x);
    EXPECT_EQ(end, kByteBase + (x >> 1) + 128 * (1 - (x & 1))) << x;
    roots.insert(end);
  }
  EXPECT_EQ(roots.size(), 256u);
}

// An 11-bit walk of the hash grid from a root ends at the root of tree v + 1024 (1 - b).
TEST_F(Brain10Test, HashWalkEndsAtARoot) {
  for (uint32_t x : {0u, 1u, 1234u, 2046u, 2047u}) {
    Slot cur = 300;
    // Bits go in from the highest down. For 1234 the walk ends at 617 + 1024 = 1641; the 300 it
    // began from has no part in the result.
    for (int i = 10; i >= 0; --i) cur = brain.at(cur).ahead[(x >> i) & 1];
    EXPECT_EQ(cur, (x >> 1) + 1024 * (1 - (x & 1))) << x;
  }
}

TEST_F(Brain10Test, PredictionIsP12) {
  Node& n = brain.at(kByteBase);
  n.cxt[0] = 100, n.cxt[1] = 300;
  // The share of ones scaled to 4095 and rounded down: 1228500 / 400 gives 3071. Equal counts give
  // 2047, not 2048.
  EXPECT_EQ(brain.state().p(kByteBase), 300u * 4095 / 400);
  n.cxt[0] = 0, n.cxt[1] = 1;
  EXPECT_EQ(brain.state().p(kByteBase), 4095u);
  EXPECT_EQ(brain.state().p(kByteBase + 1), 2047u);  // untouched: 64, 64
}

TEST_F(Brain10Test, CountStepAndHalving) {
  struct Case {
    const char* what;
    uint16_t c0, c1;
    int y;
    uint16_t want0, want1;
  };
  // A step adds 64 to the count of the coded bit, and a result above 65279 halves both counts,
  // rounding down. 65215 + 64 = 65279 stays; 65250 + 64 = 65314 becomes 32657, while the partner's
  // 1 drops to 0.
  const Case kCases[] = {
      {"plain step", 64, 64, 1, 64, 128},
      {"reaching the limit exactly keeps", 65215, 10, 0, 65279, 10},
      {"passing it halves both", 65216, 10, 0, 32640, 5},
      {"a partner count of 1 becomes 0", 1, 65250, 1, 0, 32657},
  };
  auto& s = brain.state();
  // addrb at maxbranch means a full pool, so the edges stay as they are and the cases test the
  // counts alone.
  s.addrb = s.maxbranch;  // no cloning here
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Slot slot = kByteBase + 3;
    Node& n = brain.at(slot);
    n.cxt[0] = c.c0, n.cxt[1] = c.c1;
    Slot next = s.learn<kesto::integer_brain::kLiteral>(n, c.c0, c.c1, c.y);
    EXPECT_EQ(n.cxt[0], c.want0);
    EXPECT_EQ(n.cxt[1], c.want1);
    EXPECT_EQ(next, n.ahead[c.y]);
  }
}

// Sets up node -> next along edge 0 with counts that ask for a clone of next.
struct CloneSetup {
  Slot node, next;
};

// Callers must then learn bit 0 with the counts 200 and 100. next is read here because a clone
// reroutes the edge, after which the original could no longer be found through node.
CloneSetup prepareClone(Brain10Pool& brain, Slot node) {
  Node& n = brain.at(node);
  Slot next = n.ahead[0];
  n.cxt[0] = 200, n.cxt[1] = 100;  // t = 300 ≥ 2T = 128
  Node& x = brain.at(next);
  x.cxt[0] = 300, x.cxt[1] = 200;  // t' = 500, t' - t = 200 ≥ 128
  return {node, next};
}

TEST_F(Brain10Test, MatchBrainClone) {
  auto& s = brain.state();
  CloneSetup c = prepareClone(brain, 5);
  Node before = brain.at(c.next);
  Slot got = s.learn<kesto::integer_brain::kMatch>(brain.at(c.node), 200, 100, 0);

  EXPECT_EQ(got, kFirstClone);
  EXPECT_EQ(s.addrb, kFirstClone);
  EXPECT_EQ(brain.at(c.node).ahead[0], kFirstClone);
  // The coding node takes its own step, 200 + 64, while the clone's share is worked out from the
  // 200 before it. The + 1 below keeps a clone's count from being 0.
  EXPECT_EQ(brain.at(c.node).cxt[0], 264);
  // r = 200 * 1024 / 500 = 409; counts (300 * 409 >> 10) + 1 and (200 * 409 >> 10) + 1.
  const Node& clone = brain.at(kFirstClone);
  EXPECT_EQ(clone.cxt[0], 120);
  EXPECT_EQ(clone.cxt[1], 80);
  EXPECT_EQ(clone.ahead[0], before.ahead[0]);
  EXPECT_EQ(clone.ahead[1], before.ahead[1]);
  // The source is left as it was.
  EXPECT_EQ(brain.at(c.next).cxt[0], 300);
  EXPECT_EQ(brain.at(c.next).cxt[1], 200);
}

TEST_F(Brain10Test, CloneNeedsBothSurpluses) {
  struct Case {
    const char* what;
    uint16_t c0, c1, n0, n1;
    bool clones;
  };
  // With T = 64 both bounds are 128 and inclusive. In the second case t = 128 and t' = 256, a
  // surplus of exactly 128; in the third t' = 255 leaves 127.
  const Case kCases[] = {
      {"t below 2T", 63, 64, 400, 400, false},
      {"t at 2T, t' - t at 2T", 64, 64, 128, 128, true},
      {"t' - t one short", 64, 64, 128, 127, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto& s = brain.state();
    Slot before = s.addrb;
    Node& n = brain.at(7);
    Slot next = n.ahead[0];
    n.cxt[0] = c.c0, n.cxt[1] = c.c1;
    brain.at(next).cxt[0] = c.n0, brain.at(next).cxt[1] = c.n1;
    s.learn<kesto::integer_brain::kMatch>(n, c.c0, c.c1, 0);
    EXPECT_EQ(s.addrb != before, c.clones);
    n.ahead[0] = next;  // undo the reroute for the next case
  }
}

TEST_F(Brain10Test, FullPoolStopsCloning) {
  auto& s = brain.state();
  // The counts set up next are the ones that do clone in MatchBrainClone, so the full pool is the
  // one thing holding it back.
  s.addrb = s.maxbranch;
  CloneSetup c = prepareClone(brain, 9);
  Slot got = s.learn<kesto::integer_brain::kMatch>(brain.at(c.node), 200, 100, 0);
  EXPECT_EQ(got, c.next);
  EXPECT_EQ(s.addrb, s.maxbranch);
  EXPECT_EQ(brain.at(c.node).cxt[0], 264);  // counts still learn
}

TEST(Brain10Marker, SmallPoolsNeverReachIt) {
  // Below memsize 69 the first marker lies inside the grids.
  EXPECT_LT(kesto::integer_brain::poolFigures(kesto::integer_brain::poolBytes(68)).limbra, kFirstClone);
  EXPECT_GE(kesto::integer_brain::poolFigures(kesto::integer_brain::poolBytes(69)).limbra, kFirstClone);
}

TEST(Brain10Marker, MatchBrainCloneOnTheMarkerRaisesTheLiteralThreshold) {
  // The fixture's pool has its marker inside the grids, so this test needs a larger one, where
  // limbra starts at 15999984.
  Brain10Pool brain(kesto::integer_brain::poolBytes(256));
  brain.setThresholds(3 * 64, 64);
  auto& s = brain.state();
  // Puts the next clone right on the marker without making the millions before it. The marker is
  // saved because learn moves limbra on.
  s.addrb = s.limbra - 1;
  Slot marker = s.limbra;
  CloneSetup c = prepareClone(brain, 11);
  Slot got = s.learn<kesto::integer_brain::kMatch>(brain.at(c.node), 200, 100, 0);
  EXPECT_EQ(got, marker);
  // A clone made through kMatch raises the other threshold, from 192 to 224, and leaves its own.
  // The marker moves on by this pool's addbra, to 16333317.
  EXPECT_EQ(brain.threshold(kesto::integer_brain::kLiteral), 3 * 64 + 32);
  EXPECT_EQ(brain.threshold(kesto::integer_brain::kMatch), 64);
  EXPECT_EQ(s.limbra, marker + 333333);
}

}  // namespace
