// The 0.9B brains on the shared integer brain: two byte grids, count unit 256, 8-bit
// probabilities, thresholds from the command line's limit.
#include <gtest/gtest.h>

#include "core/integer_brain.h"
#include "gen09b/release.h"
#include "gen09b/settings.h"

namespace {

using gen09b::Brain09b;
using kesto::integer_brain::Node;
using kesto::integer_brain::Slot;
using Pool = kesto::integer_brain::Brain<Brain09b>;

// Each grid is 256 trees of 256 slots, with node i of tree t at slot t + 256 i. Clones therefore
// start at 2 × 65,536, right behind the second grid.
constexpr Slot kGrid2 = 65536;
constexpr Slot kFirstClone = 131072;

TEST(Gen09bPool, FiguresAndSizesThatHoldTheGrids) {
  // memsize 3: 250,000 slots, cloning up to slot 249,980, so 118,909 clones fit.
  kesto::integer_brain::PoolFigures f = kesto::integer_brain::poolFigures(kesto::integer_brain::poolBytes(3));
  EXPECT_EQ(f.slots, 250000u);
  EXPECT_EQ(f.maxbranch, 249980u);
  // The + 1 counts slot maxbranch itself, which the last clone may still take: 249,980 - 131,072 +
  // 1 = 118,909.
  EXPECT_EQ(f.maxbranch - kFirstClone + 1, 118909u);
  EXPECT_EQ(f.limbra, 48u * 3906);
  EXPECT_EQ(f.addbra, 3905u);

  struct Case {
    uint32_t memsize;
    bool usable;
  };
  // The byte count is memsize × 1,000,000 in 32 bits, at 12 bytes a slot, and both grids together
  // fill 131,072 slots. So 4297 gives 4,297,000,000 - 4,294,967,296 = 2,032,704 bytes, or 169,392
  // slots, enough again although 4296 is not.
  const Case kCases[] = {
      {1, false},     // 83,333 slots
      {2, true},      // 166,666 slots: enough, though the command line asks for 3
      {3, true},
      {4295, false},  // wraps to 32,704 bytes
      {4296, false},  // wraps to 1,032,704 bytes: 86,058 slots
      {4297, true},   // wraps to 2,032,704 bytes
      {65535, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.memsize);
    EXPECT_EQ(Pool::holdsGrids(kesto::integer_brain::poolBytes(c.memsize)), c.usable);
  }
}

// The framework builds a new fixture for each test, so a test may overwrite counts, links and pool
// limits freely. The thresholds are 512 for the literal brain and 256 for the match brain.
class Gen09bBrain : public ::testing::Test {
 protected:
  Gen09bBrain() : brain(kesto::integer_brain::poolBytes(3)) { brain.setThresholds(2 * 256, 256); }
  Pool brain;
};

TEST_F(Gen09bBrain, StartStateAndGrids) {
  const auto& s = brain.state();
  EXPECT_EQ(s.wizard, 0u);
  EXPECT_EQ(s.wizard2, kGrid2);
  EXPECT_EQ(s.addrb, kFirstClone - 1);
  struct Case {
    const char* what;
    Slot slot, ahead0, ahead1;
  };
  // Inside a tree node i leads to nodes 2i + 1 and 2i + 2, so 126 leads to 253 and 254. Nodes 127
  // to 254 take a byte's last bit and lead to the root of another tree. No node leads to 255, yet
  // its links are filled by the same leaf rule.
  const Case kCases[] = {
      {"grid 1 root of tree 0", 0, 256, 512},
      {"grid 1 (9, 127), first leaf", 9 + 256 * 127, 128, 0},
      {"grid 1 (0, 255), unreachable", 256 * 255, 256, 128},
      {"grid 2 root of tree 0", kGrid2, kGrid2 + 256, kGrid2 + 512},
      {"grid 2 (9, 126)", kGrid2 + 9 + 256 * 126, kGrid2 + 9 + 256 * 253,
       kGrid2 + 9 + 256 * 254},
      {"grid 2 (9, 127) leads into grid 2", kGrid2 + 9 + 256 * 127, kGrid2 + 128, kGrid2},
      {"grid 2 last slot", kFirstClone - 1, kGrid2 + 256, kGrid2 + 128},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(brain.at(c.slot).ahead[0], c.ahead0);
    EXPECT_EQ(brain.at(c.slot).ahead[1], c.ahead1);
    EXPECT_EQ(brain.at(c.slot).cxt[0], 256);
    EXPECT_EQ(brain.at(c.slot).cxt[1], 256);
  }
  // A byte walked in grid 2 ends at a grid 2 root: the match brain never leaves its grid.
  for (uint32_t x : {0u, 1u, 0x80u, 0xFFu}) {
    // The next root is the byte's upper seven bits plus 128 when its last bit is 0: 0x80 leads to
    // tree 64 + 128 = 192, 0xFF to tree 127. The tree walked, here 5, has no influence.
    EXPECT_EQ(s.pupdate(kGrid2 + 5, x), kGrid2 + (x >> 1) + 128 * (1 - (x & 1))) << x;
  }
}

TEST_F(Gen09bBrain, PredictionIsP8) {
  Node& n = brain.at(7);
  n.cxt[0] = 100, n.cxt[1] = 300;
  // The prediction is the share of count 1 in units of 1/256, here 192. It reaches 256 itself when
  // count 0 is zero, so it does not fit in a byte.
  EXPECT_EQ(brain.state().p(7), 300u * 256 / 400);
  n.cxt[0] = 0, n.cxt[1] = 5;
  EXPECT_EQ(brain.state().p(7), 256u);  // the top of the p8 range
  n.cxt[0] = 5, n.cxt[1] = 0;
  EXPECT_EQ(brain.state().p(7), 0u);
  EXPECT_EQ(brain.state().p(8), 128u);  // untouched: 256, 256
}

TEST_F(Gen09bBrain, CountStepAndHalving) {
  struct Case {
    const char* what;
    uint16_t c0, c1;
    int y;
    uint16_t want0, want1;
  };
  // The highest count kept is 65,279, one below 255 × 256. 65,024 + 256 = 65,280 passes it, and
  // both counts are then halved with the remainder dropped, so 11 becomes 5.
  const Case kCases[] = {
      {"plain step of 256", 256, 256, 1, 256, 512},
      {"reaching the limit exactly keeps", 65023, 10, 0, 65279, 10},
      {"passing it halves both", 65024, 11, 0, 32640, 5},
      {"the 255th multiple of 256 halves", 256, 256 * 254, 1, 128, 32640},
  };
  auto& s = brain.state();
  s.addrb = s.maxbranch;  // no cloning here
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Node& n = brain.at(3);
    n.cxt[0] = c.c0, n.cxt[1] = c.c1;
    s.learn<kesto::integer_brain::kLiteral>(n, c.c0, c.c1, c.y);
    EXPECT_EQ(n.cxt[0], c.want0);
    EXPECT_EQ(n.cxt[1], c.want1);
  }
}

// With limit 2 the literal brain clones at t ≥ 1024 and t' - t ≥ 1024; the match brain at
// t ≥ 512 and t' - t ≥ 512.
TEST_F(Gen09bBrain, CloneThresholdsFromLimit) {
  struct Case {
    const char* what;
    int brainId;
    Slot node;
    uint16_t c0, c1, n0, n1;  // counts of the node and of its 0-successor
    bool clones;
  };
  // t is the node's total before the step and t' its successor's, each compared with twice the
  // threshold. The short cases fail by one in a single test: 600 + 423 = 1023, then 2123 - 1100 =
  // 1023, then 300 + 211 = 511.
  const Case kCases[] = {
      {"literal, both surpluses", kesto::integer_brain::kLiteral, 0, 600, 500, 2000, 1500, true},
      {"literal, t one short", kesto::integer_brain::kLiteral, 0, 600, 423, 2000, 1500, false},
      {"literal, t' - t one short", kesto::integer_brain::kLiteral, 0, 600, 500, 1500, 623, false},
      {"match, both surpluses", kesto::integer_brain::kMatch, kGrid2, 300, 212, 600, 424, true},
      {"match, t one short", kesto::integer_brain::kMatch, kGrid2, 300, 211, 600, 424, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A clone advances addrb and redirects the node's link, so each case needs its own pool for
    // the next clone to land on kFirstClone again.
    Pool fresh(kesto::integer_brain::poolBytes(3));
    fresh.setThresholds(2 * 256, 256);
    auto& s = fresh.state();
    Node& n = fresh.at(c.node);
    // The successor is read before learning, because a clone replaces this link.
    Slot next = n.ahead[0];
    n.cxt[0] = c.c0, n.cxt[1] = c.c1;
    fresh.at(next).cxt[0] = c.n0, fresh.at(next).cxt[1] = c.n1;
    Slot got = c.brainId == kesto::integer_brain::kLiteral ? s.learn<kesto::integer_brain::kLiteral>(n, c.c0, c.c1, 0)
                                            : s.learn<kesto::integer_brain::kMatch>(n, c.c0, c.c1, 0);
    EXPECT_EQ(got, c.clones ? kFirstClone : next);
    // The node's own count rises by 256 whether or not it cloned.
    EXPECT_EQ(n.cxt[0], c.c0 + 256);
  }
}

TEST_F(Gen09bBrain, CloneShares) {
  auto& s = brain.state();
  Node& n = brain.at(0);
  Slot next = n.ahead[0];
  n.cxt[0] = 600, n.cxt[1] = 500;
  brain.at(next).cxt[0] = 2000, brain.at(next).cxt[1] = 1500;
  ASSERT_EQ(s.learn<kesto::integer_brain::kLiteral>(n, 600, 500, 0), kFirstClone);
  // r = 600 * 1024 / 3500 = 175; (2000 * 175 >> 10) + 1 and (1500 * 175 >> 10) + 1.
  EXPECT_EQ(brain.at(kFirstClone).cxt[0], 342);
  // The shares use count 0 as it was before the step, 600 and not 856. The + 1 keeps a share from
  // becoming zero.
  EXPECT_EQ(brain.at(kFirstClone).cxt[1], 257);
  EXPECT_EQ(n.ahead[0], kFirstClone);
}

// A clone on the marker slot raises the literal threshold by fct / 2 = 128, whichever brain
// made it.
TEST_F(Gen09bBrain, MarkerRaisesTheLiteralThresholdBy128) {
  auto& s = brain.state();
  // Moving the marker to the first free slot lets a single clone reach it; from its starting place
  // at 187,488 it would take 56,417 clones.
  s.limbra = kFirstClone;
  Node& n = brain.at(kGrid2);
  Slot next = n.ahead[0];
  n.cxt[0] = 300, n.cxt[1] = 212;
  brain.at(next).cxt[0] = 600, brain.at(next).cxt[1] = 424;
  ASSERT_EQ(s.learn<kesto::integer_brain::kMatch>(n, 300, 212, 0), kFirstClone);
  EXPECT_EQ(brain.threshold(kesto::integer_brain::kLiteral), 2 * 256 + 128);
  EXPECT_EQ(brain.threshold(kesto::integer_brain::kMatch), 256);
  // Having been reached, the marker moves on by addbra, here to 131,072 + 3,905 = 134,977, ready
  // to raise the threshold again.
  EXPECT_EQ(s.limbra, kFirstClone + s.addbra);
}

TEST(Gen09bRelease, ThresholdsComeFromLimitNotType) {
  gen09b::Release09b::Settings set;
  set.limit = 7;
  // The profile changes on each pass while the limit stays at 7, so a threshold that depended on
  // the profile would differ from 1792 or 256 in some row.
  for (const auto& tp : gen09b::kProfiles) {
    kesto::Thresholds t = gen09b::Release09b::thresholds(tp, set);
    EXPECT_EQ(t.literal, 7 * 256);
    EXPECT_EQ(t.match, 256);
  }
}

}  // namespace
