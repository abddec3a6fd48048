// The float brain pair of kesto08c to kesto09: the learning step's worked figures, the clone test at
// its ties, each release's pool limits on a pool of 2,000,000 bytes and runs that reach them, the
// first split, 0.9's brain 2 inside brain 1's graph, the decision codes and the LZP hashes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/arithmetic_coder.h"
#include "core/near_split.h"
#include "gen08c_09/float_pair.h"
#include "gen08c_09/match08.h"
#include "gen08c_09/profiles.h"
#include "gen08c_09/profiles08.h"
#include "gen08c_09/release08.h"
#include "gen08c_09/release09.h"
#include "test_support.h"

namespace {

using gen08c_09::Cursor;
using gen08c_09::FloatBrains;
using gen08c_09::FloatNode;
using gen08c_09::kLiteral;
using gen08c_09::kMatch;

using T08c = gen08c_09::Release08c::BrainTraits;
using T08d = gen08c_09::Release08d::BrainTraits;
using T08e = gen08c_09::Release08e::BrainTraits;
using T09 = gen08c_09::Release09::BrainTraits;

constexpr uint32_t kTwoMillion = 2000000;  // memory size 2

// One learning step of brain B at its cursor's node.
template <class Traits, int B>
void step(FloatNode* base, Cursor& c, int y) {
  gen08c_09::learn<Traits, B>(base, c, base[c.wizard], y);
}

// The worked clone: s (3, 1) with y = 0 leads to t (10, 14); n = 24, r = 0.125, and with margin 1
// both tests hold, so a clone (1.25, 1.75) with t's links takes the next slot.
template <class Traits>
void workedClone(const char* release) {
  SCOPED_TRACE(release);
  FloatBrains<Traits> b(kTwoMillion, false, 1);
  FloatNode* n = b.state().base;
  Cursor c = b.state().brain[kLiteral];
  const uint32_t t = n[0].ahead[0];
  const FloatNode target = {{n[t].ahead[0], n[t].ahead[1]}, {10, 14}};
  n[0].cxt[0] = 3, n[0].cxt[1] = 1;
  n[t] = target;
  const uint32_t first = c.addrb + 1;
  step<Traits, kLiteral>(n, c, 0);
  EXPECT_EQ(c.addrb, first);
  EXPECT_EQ(c.wizard, first);
  EXPECT_EQ(n[0].ahead[0], first);
  EXPECT_EQ(n[first].cxt[0], 1.25f);
  EXPECT_EQ(n[first].cxt[1], 1.75f);
  EXPECT_EQ(n[first].ahead[0], target.ahead[0]);
  EXPECT_EQ(n[first].ahead[1], target.ahead[1]);
  EXPECT_EQ(n[t].cxt[0], 10.0f);  // the target keeps its counts
  EXPECT_EQ(n[t].cxt[1], 14.0f);
  EXPECT_EQ(n[0].cxt[0], 4.0f);
  EXPECT_EQ(n[0].cxt[1], 1.0f);

  // Each test alone: 3 >= 0.015625 + margin holds up to 2.984375; with t at (1, 1) r = 1.5 and
  // n = 2 < (3 × 1.5) × 4, however low the margin; at (4, 4) 8 >= (3 × 0.375) × 4.
  struct Case {
    float margin, t0, t1;
    bool clones;
  };
  const Case kCases[] = {
      {2.98f, 10, 14, true}, {2.99f, 10, 14, false},    {0.5f, 1, 1, false},
      {0.5f, 4, 4, true},    {2.984375f, 10, 14, true},  // c = r r + margin exactly
      {0.5f, 2, 4, true}};                               // n = (c r) W = 6 exactly
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::to_string(k.margin) + " " + std::to_string(k.t0));
    FloatBrains<Traits> m(kTwoMillion, false, 1);
    FloatNode* x = m.state().base;
    Cursor d = m.state().brain[kLiteral];
    d.flimit = k.margin;
    x[0].cxt[0] = 3, x[0].cxt[1] = 1;
    x[t].cxt[0] = k.t0, x[t].cxt[1] = k.t1;
    step<Traits, kLiteral>(x, d, 0);
    EXPECT_EQ(d.addrb, first - !k.clones);
  }
}

TEST(FloatPair, WorkedClone) {
  workedClone<T08c>("0.8c");
  workedClone<T08d>("0.8d");
  workedClone<T08e>("0.8e");
  workedClone<T09>("0.9");
}

// A fresh graph: c = 1, n = 2, r = 0.5, and 1 >= 0.25 + flimit fails for every limit of 1 or more;
// the first test (2 >= 1) alone would clone.
template <class Traits>
void freshNodesDoNotClone(const char* release) {
  SCOPED_TRACE(release);
  for (uint32_t limit : {1u, 255u}) {
    FloatBrains<Traits> b(kTwoMillion, false, limit);
    FloatNode* n = b.state().base;
    Cursor c = b.state().brain[kLiteral];
    const Cursor before = c;
    for (int y : {0, 1, 1, 0, 1, 0, 0, 1}) step<Traits, kLiteral>(n, c, y);
    EXPECT_EQ(c.addrb, before.addrb) << limit;
  }
  // With the margin below 0.75 the same step clones: the margin test alone held it back.
  FloatBrains<Traits> b(kTwoMillion, false, 1);
  Cursor c = b.state().brain[kLiteral];
  c.flimit = 0.5f;
  const uint32_t before = c.addrb;
  step<Traits, kLiteral>(b.state().base, c, 1);
  EXPECT_EQ(c.addrb, before + 1);
}

TEST(FloatPair, FreshNodesDoNotClone) {
  freshNodesDoNotClone<T08c>("0.8c");
  freshNodesDoNotClone<T08d>("0.8d");
  freshNodesDoNotClone<T08e>("0.8e");
  freshNodesDoNotClone<T09>("0.9");
}

// Counts on the edges of the two clone tests, where the quick test in double must hand over to the
// extended one: with c = 2 and n = 4 (r = 0.5, r r = 0.25), n >= (c r) W is a tie at W = 4 and
// c >= r r + flimit a tie at flimit = 1.75; one step of the margin's float past the tie fails it.
template <bool kOverN>
void cloneTestTies() {
  const float above = std::nextafter(1.75f, 2.0f);
  struct Case {
    float s0, s1;  // the source's counts, bit y's first
    float t0, t1;
    float flimit;
    bool clones;
  } cases[] = {
      {2, 2, 1, 3, 1.75f, true},   // both tests tie
      {2, 2, 1, 3, 1.0f, true},    // the first ties, the margin clearly holds
      {2, 2, 1, 3, above, false},  // the first ties, the margin just fails
      {2, 1, 1, 3, 1.75f, true},   // the first clearly holds, the margin ties
      {2, 1, 1, 3, above, false},
      {2, 3, 1, 3, 1.0f, false},  // the first clearly fails
  };
  for (const Case& k : cases) {
    for (int y : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "s " << k.s0 << "," << k.s1 << " flimit " << k.flimit
                                      << " y " << y << " overN " << kOverN);
      FloatNode s{{0, 0}, {y ? k.s1 : k.s0, y ? k.s0 : k.s1}};
      const FloatNode t{{7, 9}, {k.t0, k.t1}};
      float quick[2] = {0, 0}, exact[2] = {0, 0};
      EXPECT_EQ(gen08c_09::exactClone<kOverN>(s, t, y, k.flimit, exact), k.clones);
      EXPECT_EQ(gen08c_09::cloneCounts<kOverN>(s, t, y, k.flimit, quick), k.clones);
      if (k.clones) {
        EXPECT_EQ(quick[0], 0.5f);
        EXPECT_EQ(quick[1], 1.5f);
      }
    }
  }
}

TEST(FloatPair, CloneTestTies) {
  cloneTestTies<false>();
  cloneTestTies<true>();
}

// The quick test against the extended one, the same decision and for a clone the same counts,
// on counts far from either tie and on counts that bring one test to within about 2^-47 of an
// equality: the target's two counts split a total n chosen for that (n n = c c W for the first
// test, n n = c c / (c - flimit) for the margin), which two floats give to about 48 bits.
template <bool kOverN>
void quickTestAgreesWithExtended() {
  std::mt19937 rng(18);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(rng); };
  auto count = [&] { return static_cast<float>(std::exp2(uniform(-6, 14))); };
  auto split = [&](double n, float& t0, float& t1) {  // t0 + t1 = n to about 48 bits
    t0 = static_cast<float>(n * uniform(0.55, 0.95));
    t1 = static_cast<float>(n - t0);
  };
  int clones = 0;
  for (int i = 0; i < 60000; ++i) {
    const int y = i & 1, form = (i >> 1) % 3;
    const float c = count();
    float other = count(), flimit = static_cast<float>(uniform(0.5, 1) * c), t0 = count(),
          t1 = count();
    if (form == 0) {  // the first test near its tie, the margin clearly held
      flimit = static_cast<float>(c * uniform(0.01, 0.5));
      split(c * std::sqrt(static_cast<double>(c) + other), t0, t1);
    } else if (form == 1) {  // the margin near its tie, the first test clearly held
      flimit = c;
      for (int k = std::uniform_int_distribution<>(1, 8)(rng); k > 0; --k)
        flimit = std::nextafter(flimit, 0.0f);
      const double n = c / std::sqrt(static_cast<double>(c) - flimit);
      other = static_cast<float>(n * n / (static_cast<double>(c) * c) * uniform(0.01, 0.5));
      split(n, t0, t1);
    }
    if (!(other > 0 && t1 > 0)) continue;
    FloatNode s{{0, 0}, {y ? other : c, y ? c : other}};
    const FloatNode t{{7, 9}, {t0, t1}};
    float quick[2] = {0, 0}, exact[2] = {0, 0};
    const bool e = gen08c_09::exactClone<kOverN>(s, t, y, flimit, exact);
    const bool q = gen08c_09::cloneCounts<kOverN>(s, t, y, flimit, quick);
    SCOPED_TRACE(testing::Message() << std::hexfloat << "c " << c << " other " << other << " t "
                                    << t0 << "," << t1 << " flimit " << flimit << " y " << y);
    ASSERT_EQ(q, e);
    if (e) {
      ++clones;
      ASSERT_EQ(quick[0], exact[0]);
      ASSERT_EQ(quick[1], exact[1]);
    }
  }
  // Both outcomes occur often enough to mean something.
  EXPECT_GT(clones, 5000);
  EXPECT_LT(clones, 55000);
}

TEST(FloatPair, QuickCloneTestAgreesWithExtended) {
  quickTestAgreesWithExtended<false>();
  quickTestAgreesWithExtended<true>();
}

// A clone's counts from double steps: a product rounds to float only away from the midpoints
// between floats and inside the normal floats; elsewhere shares() gives what the extended steps
// give, also for counts whose double products round the other way (found by search: the exact
// product is a midpoint, and the two quotients err to different sides of it).
TEST(FloatPair, DoubleSharesRoundAsExtended) {
  const double mid = 1 + 0x1p-24, ulp = 0x1p-52;  // the midpoint above 1.0f, a double step there
  struct Case {
    double v;
    bool rounds;
  };
  const Case kCases[] = {
      {1.5, true},
      {mid, false},
      {mid - 16 * ulp, false},
      {mid + 16 * ulp, false},
      {mid - 17 * ulp, true},
      {mid + 17 * ulp, true},
      {0x1p-126, true},  // the least normal float
      {0x1.fffffffffffffp-127, false},
      {0x1.fffffep127, true},                       // the largest float
      {0x1.ffffffp127, false},                      // its midpoint with infinity
      {0x1p128, false},
      {0.0, false},
      {-1.5, false},
      {INFINITY, false},
      {NAN, false},
  };
  for (const Case& k : kCases) {
    float f = 0;
    const bool rounds = gen08c_09::roundsAsExtended(k.v, f);
    EXPECT_EQ(rounds, k.rounds) << std::hexfloat << k.v;
    if (rounds) {
      EXPECT_EQ(f, static_cast<float>(k.v)) << std::hexfloat << k.v;
    }
  }
  struct Counts {
    float c, t0, t1;
    bool doubleDiffers;  // the plain double products round to other floats
  };
  const Counts kCounts[] = {{129, 0x1.bc918p+19f, 0x1.886ddp+22f, true},
                            {131, 0x1.199a38p+21f, 0x1.199972p+23f, true},
                            {133, 0x1.199a38p+21f, 0x1.199972p+23f, true},
                            {3, 10, 14, false}};
  for (const Counts& k : kCounts) {
    const FloatNode t{{0, 0}, {k.t0, k.t1}};
    float quick[2] = {0, 0}, exact[2] = {0, 0};
    const double n = static_cast<double>(k.t0) + k.t1, r = k.c / n;
    gen08c_09::shares(t, k.c, n, quick);
    gen08c_09::exactShares(t, k.c, exact);
    const float plain[2] = {static_cast<float>(k.t0 * r), static_cast<float>(r * k.t1)};
    EXPECT_EQ(plain[0] != exact[0] || plain[1] != exact[1], k.doubleDiffers) << k.c;
    EXPECT_EQ(quick[0], exact[0]) << k.c;
    EXPECT_EQ(quick[1], exact[1]) << k.c;
  }
}

// At the first bit every count is 1.0: xmid = 8,388,607 from 16,777,215 × 0.5 (0.8c to 0.8e)
// and from 16,777,214 × 0.5 (0.9).
TEST(FloatPair, FirstSplit) {
  kesto::ArithmeticCoder<T08c::Coder> c08;
  kesto::float_brain::splitNearFolded(c08, 1.0f, 1.0f);
  EXPECT_EQ(c08.xmid, 8388607u);
  kesto::ArithmeticCoder<T09::Coder> c09;
  kesto::float_brain::splitNearFolded(c09, 1.0f, 1.0f);
  EXPECT_EQ(c09.xmid, 8388607u);
  // Where the two forms part: a probability of 1 (count 0 for a 0 bit) on a range of 2.
  c08.x1 = c09.x1 = 100, c08.x2 = c09.x2 = 102;
  kesto::float_brain::splitNearFolded(c08, 0.0f, 1.0f);
  kesto::float_brain::splitNearFolded(c09, 0.0f, 1.0f);
  EXPECT_EQ(c08.xmid, 101u);  // 100 + 2, clamped to x2 - 1
  EXPECT_EQ(c09.xmid, 101u);  // 100 + (2 - 1) × 1
  c08.x2 = c09.x2 = 110;
  kesto::float_brain::splitNearFolded(c08, 1.0f, 3.0f);
  kesto::float_brain::splitNearFolded(c09, 1.0f, 3.0f);
  EXPECT_EQ(c08.xmid, 107u);  // 100 + 10 × 0.75, truncated
  EXPECT_EQ(c09.xmid, 106u);  // 100 + 9 × 0.75, truncated
}

// A pool of 2,000,000 bytes: 125,000 slots, maxbranch 124,980, and each release's soft limit.
TEST(FloatPair, LimitsOfMemorySizeTwo) {
  struct Case {
    const char* release;
    Cursor (*cursor)();
    uint32_t limbra, addbra;
  };
  const Case kCases[] = {
      {"0.8c", [] { return FloatBrains<T08c>(kTwoMillion, false, 1).state().brain[kLiteral]; },
       93750, 7812},
      {"0.8d", [] { return FloatBrains<T08d>(kTwoMillion, false, 1).state().brain[kLiteral]; },
       93750, 7811},
      {"0.8e", [] { return FloatBrains<T08e>(kTwoMillion, false, 1).state().brain[kLiteral]; },
       93744, 3905},
      {"0.9", [] { return FloatBrains<T09>(kTwoMillion, false, 1).state().brain[kLiteral]; }, 93744,
       3905},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.release);
    const Cursor k = c.cursor();
    EXPECT_EQ(k.maxbranch, 124980u);
    EXPECT_EQ(k.limbra, c.limbra);
    EXPECT_EQ(k.addbra, c.addbra);
    EXPECT_EQ(k.wizard, 0u);
    EXPECT_EQ(k.flimit, 1.0f);
  }
  EXPECT_EQ(FloatBrains<T08c>(kTwoMillion, false, 1).state().brain[kLiteral].addrb, 65279u);
  EXPECT_EQ(FloatBrains<T09>(kTwoMillion, false, 1).state().brain[kLiteral].addrb, 65535u);
}

// The same figures for a pool of 2,000,192 bytes (125,012 slots), where the step's "- 21" shows.
TEST(FloatPair, StepOfTheSoftLimit) {
  using gen08c_09::cursorFor;
  const uint32_t s = 2000192;
  EXPECT_EQ(cursorFor<T08c::Pool>(s, 0, 0, 1).addbra, 7813u);  // S / 256
  EXPECT_EQ(cursorFor<T08d::Pool>(s, 0, 0, 1).addbra, 7811u);  // 124,991 / 16
  EXPECT_EQ(cursorFor<T08e::Pool>(s, 0, 0, 1).addbra, 3905u);  // 124,991 / 32
  EXPECT_EQ(cursorFor<T09::Pool>(s, 0, 0, 1).addbra, 3905u);
  EXPECT_EQ(cursorFor<T08c::Pool>(s, 0, 0, 1).limbra, 93759u);  // 3 × 31,253
  EXPECT_EQ(cursorFor<T08e::Pool>(s, 0, 0, 1).limbra, 93744u);  // 24 × 3,906
  EXPECT_EQ(cursorFor<T09::Pool>(s, 10, 0, 1).maxbranch, 10u + 125012 - 20);
}

// When the soft limit may move and when brain 1 may clone, at the edges of each rule.
TEST(FloatPair, LimitRules) {
  struct Case {
    uint32_t addrb, limbra, maxbranch;
    bool moves[4];  // 0.8c, 0.8d, 0.8e, 0.9
    bool literalClones[4];
  };
  const Case kCases[] = {
      {50, 100, 120, {false, true, true, true}, {true, true, true, true}},  // 100 + 20 = max
      {50, 99, 120, {true, true, true, true}, {true, true, true, true}},
      {100, 101, 120, {false, false, false, true}, {true, true, true, true}},
      {100, 100, 120, {false, true, true, true}, {false, false, true, true}},  // at the soft limit
      {120, 100, 120, {false, true, true, true}, {false, false, false, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.addrb) + " " + std::to_string(c.limbra));
    Cursor k;
    k.addrb = c.addrb, k.limbra = c.limbra, k.maxbranch = c.maxbranch, k.addbra = 20;
    using gen08c_09::cloneAllowed;
    using gen08c_09::softMoves;
    EXPECT_EQ(softMoves<T08c>(k), c.moves[0]);
    EXPECT_EQ(softMoves<T08d>(k), c.moves[1]);
    EXPECT_EQ(softMoves<T08e>(k), c.moves[2]);
    EXPECT_EQ(softMoves<T09>(k), c.moves[3]);
    EXPECT_EQ((cloneAllowed<T08c, kLiteral>(k)), c.literalClones[0]);
    EXPECT_EQ((cloneAllowed<T08d, kLiteral>(k)), c.literalClones[1]);
    EXPECT_EQ((cloneAllowed<T08e, kLiteral>(k)), c.literalClones[2]);
    EXPECT_EQ((cloneAllowed<T09, kLiteral>(k)), c.literalClones[3]);
    EXPECT_EQ((cloneAllowed<T08c, kMatch>(k)), c.addrb < c.maxbranch);  // brain 2: to the end
  }
}

// Where the soft limit moved (the slot it stood at) and what the run ended with.
struct LimitRun {
  std::vector<uint32_t> moves;
  Cursor end;
};

// Brain B's learning steps over the bits of book1 (or its stand-in) with brain 1's pool of
// 2,000,000 bytes and margin 1: enough clones to fill it.
template <class Traits, int B>
LimitRun fillPool() {
  static const kesto::test::Bytes text =
      kesto::test::readFile(kesto::test::corpusDir() + "/calgary/book1");
  FloatBrains<Traits> b(kTwoMillion, false, 1);
  FloatNode* n = b.state().base;
  Cursor c = b.state().brain[kLiteral];
  LimitRun run;
  for (uint8_t byte : text) {
    for (int i = 7; i >= 0; --i) {
      const uint32_t limbra = c.limbra;
      step<Traits, B>(n, c, (byte >> i) & 1);
      if (c.limbra != limbra) run.moves.push_back(limbra);
    }
  }
  run.end = c;
  return run;
}

std::vector<uint32_t> every(uint32_t first, uint32_t addbra, uint32_t count) {
  std::vector<uint32_t> v;
  for (uint32_t k = 0; k < count; ++k) v.push_back(first + k * addbra);
  return v;
}

// 0.8c: 93,750 -> 101,562 -> 109,374 -> 117,186, then 117,186 + 7,812 would pass maxbranch:
// brain 1 stops cloning at 117,186 with the margin 1.5 higher; brain 2's rule clones on to
// maxbranch. 0.8d: steps of 7,811, the last move allowed up to maxbranch itself. 0.8e: cloning
// to maxbranch, the margin frozen once the soft limit cannot move; 0.9: it moves every 3,905
// slots up to maxbranch.
TEST(FloatPair, RunsReachEverySoftLimitMoveAndTheHardLimit) {
  struct Case {
    const char* release;
    LimitRun (*run)();
    std::vector<uint32_t> moves;
    uint32_t addrb, limbra;
  };
  const Case kCases[] = {
      {"0.8c", fillPool<T08c, kLiteral>, every(93750, 7812, 3), 117186, 117186},
      {"0.8c brain 2", fillPool<T08c, kMatch>, every(93750, 7812, 3), 124980, 117186},
      {"0.8d", fillPool<T08d, kLiteral>, every(93750, 7811, 3), 117183, 117183},
      {"0.8d brain 2", fillPool<T08d, kMatch>, every(93750, 7811, 3), 124980, 117183},
      {"0.8e", fillPool<T08e, kLiteral>, every(93744, 3905, 7), 124980, 121079},
      {"0.9", fillPool<T09, kLiteral>, every(93744, 3905, 8), 124980, 124984},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.release);
    const LimitRun r = c.run();
    EXPECT_EQ(r.moves, c.moves);
    EXPECT_EQ(r.end.addrb, c.addrb);
    EXPECT_EQ(r.end.limbra, c.limbra);
    EXPECT_EQ(r.end.flimit, 1.0f + 0.5f * static_cast<float>(c.moves.size()));
  }
}

// 0.9's brain 2 is a copy of brain 1's first 65,536 nodes whose links lead into brain 1; its
// clones take slots of its own pool, and brain 1's nodes it passes are redirected to them.
TEST(FloatPair, MatchBrainOf09LivesInTheLiteralGraph) {
  FloatBrains<T09> b(kTwoMillion, true, 1);
  b.createMatch();
  const gen08c_09::PairState& s = b.state();
  const uint32_t base = s.matchBase;
  EXPECT_EQ(base, 125000u);
  EXPECT_EQ(std::memcmp(s.base + base, s.base, 65536 * sizeof(FloatNode)), 0);
  EXPECT_EQ(s.brain[kMatch].addrb, base + 65536);
  EXPECT_EQ(s.brain[kMatch].maxbranch, base + 262144 - 20);
  EXPECT_EQ(s.brain[kMatch].limbra, base + 24 * (4194304 / 512));

  gen08c_09::FloatPair<T09> pair(s);
  pair.enter(300);
  gen08c_09::PairState t = s;
  pair.store(t);
  Cursor c = t.brain[kMatch];
  EXPECT_EQ(c.wizard, base + 300);
  FloatNode* n = t.base;
  step<T09, kMatch>(n, c, 1);  // the first bit leaves the copy for brain 1's node
  const uint32_t k = c.wizard;
  EXPECT_EQ(k, n[300].ahead[1]);
  ASSERT_LT(k, 65536u);
  // A busy transition at brain 1's node k: brain 2 clones into its own pool and redirects k.
  const uint32_t target = n[k].ahead[0];
  n[k].cxt[0] = 3, n[k].cxt[1] = 1;
  n[target].cxt[0] = 10, n[target].cxt[1] = 14;
  step<T09, kMatch>(n, c, 0);
  EXPECT_EQ(c.addrb, base + 65537);
  EXPECT_EQ(n[k].ahead[0], base + 65537);
  EXPECT_EQ(n[base + 65537].ahead[0], n[target].ahead[0]);
  EXPECT_EQ(t.brain[kLiteral].addrb, 65535u);  // brain 1's cursor did not move
  // Brain 1's walk through k now passes brain 2's clone.
  t.brain[kMatch] = c;
  t.brain[kLiteral].wizard = k;
  gen08c_09::FloatPair<T09> walker(t);
  const uint8_t zero = 0;
  walker.walk(&zero, 1);
  gen08c_09::PairState after = t;
  walker.store(after);
  uint32_t want = n[base + 65537].ahead[0];
  for (int i = 0; i < 6; ++i) want = n[want].ahead[0];
  EXPECT_EQ(after.brain[kLiteral].wizard, want);
}

// 0.8c to 0.8e give brain 2 a graph of its own: 1024 trees of 1024 rows after brain 1's pool.
TEST(FloatPair, MatchBrainOf08HasItsOwnGraph) {
  FloatBrains<T08c> b(kTwoMillion, true, 1);
  b.createMatch();
  const gen08c_09::PairState& s = b.state();
  const uint32_t base = s.matchBase;
  EXPECT_EQ(s.brain[kMatch].addrb, base + 1048576);
  EXPECT_EQ(s.brain[kMatch].maxbranch, base + 2097152 - 20);
  EXPECT_EQ(s.brain[kMatch].limbra, base + 3 * (33554432 / 64));
  EXPECT_EQ(s.brain[kMatch].addbra, 33554432u / 256);
  const FloatNode& last = s.base[base + 1023 * 1024];  // node(1023, 0)
  EXPECT_EQ(last.ahead[0], base + 1024);
  EXPECT_EQ(last.ahead[1], base + 512);
  const FloatNode& root = s.base[base + 5];
  EXPECT_EQ(root.ahead[0], base + 1024 + 5);
  EXPECT_EQ(root.ahead[1], base + 2048 + 5);
}

// The bits of a decision for R steps, coded and decoded.
std::string bitsOf(void (*encode)(uint32_t, std::string&), uint32_t r) {
  std::string s;
  encode(r, s);
  return s;
}

template <class Code>
void encodeWith(uint32_t r, std::string& s) {
  Code::encodeLength(r, [&](int y) { s += static_cast<char>('0' + y); });
}

template <class Code>
bool decodeWith(const std::string& bits, uint64_t room, uint32_t& r) {
  size_t at = 0;
  return Code::decodeLength([&] { return at < bits.size() && bits[at++] == '1'; }, room, r);
}

TEST(LzpStage, DecisionCodes) {
  struct Case {
    uint32_t r;
    const char* flag;   // 0.8c
    const char* gamma;  // 0.8d to 0.9
  };
  const Case kCases[] = {
      {0, "0", "0"},
      {1, "10", "100"},
      {2, "1100", "101"},
      {3, "1101", "11000"},
      {4, "111000", "11001"},
      {7, "111011", "1110000"},
      {8, "11110000", "1110001"},
  };
  using gen08c_09::FlagLength;
  using kesto::GammaLength;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.r);
    EXPECT_EQ(bitsOf(encodeWith<FlagLength>, c.r), c.flag);
    EXPECT_EQ(bitsOf(encodeWith<GammaLength>, c.r), c.gamma);
    uint32_t r = 99;
    EXPECT_TRUE(decodeWith<FlagLength>(c.flag, c.r, r));
    EXPECT_EQ(r, c.r);
    EXPECT_TRUE(decodeWith<GammaLength>(c.gamma, c.r, r));
    EXPECT_EQ(r, c.r);
    if (c.r > 0) {  // one step more than fits is refused
      EXPECT_FALSE(decodeWith<FlagLength>(c.flag, c.r - 1, r));
      EXPECT_FALSE(decodeWith<GammaLength>(c.gamma, c.r - 1, r));
    }
  }
}

// The table index and brain 2's start slot of three bytes b3 b2 b1 before position 3.
struct Hashed {
  uint32_t rc1, rcx;
};
template <class Match, class Profile>
Hashed hashed(const Profile& tp, uint32_t b3, uint32_t b2, uint32_t b1) {
  const uint8_t b[4] = {static_cast<uint8_t>(b3), static_cast<uint8_t>(b2),
                        static_cast<uint8_t>(b1), 0};
  const auto m = [&] {
    if constexpr (std::is_same_v<Profile, gen08c_09::TypeProfile08>)
      return gen08c_09::Release08c::matchParams(tp, gen08c_09::Settings{8, 2, 1, 1});
    else
      return gen08c_09::Release09::matchParams(tp, gen08c_09::Settings{8, 2, 1, 1});
  }();
  const uint32_t h = Match::hash(b, 3, m);
  return {h, Match::entry(b, 3, m, h)};
}

// The closed forms of the hashes, over byte triples that tell every term apart.
TEST(LzpStage, HashExamples) {
  using gen08c_09::kProfiles08c;
  using gen08c_09::kProfiles08e;
  using gen08c_09::kProfiles09;
  using M8c = gen08c_09::Match08c;
  using M8e = gen08c_09::Match08e;
  using M9 = gen08c_09::Match09;
  const uint32_t kTriples[][3] = {{0x12, 0x34, 0x56}, {0xFF, 0x80, 0x01}, {0xA5, 0x5A, 0xC3}};
  for (const auto& t : kTriples) {
    const uint32_t b3 = t[0], b2 = t[1], b1 = t[2];
    SCOPED_TRACE(std::to_string(b3) + " " + std::to_string(b2) + " " + std::to_string(b1));
    // 0.8c, 0.8d row 0: the three bytes themselves, oldest lowest; start b1 + 256 b2 + 65536 b3/16.
    Hashed h = hashed<M8c>(kProfiles08c[0], b3, b2, b1);
    EXPECT_EQ(h.rc1, b3 + 256 * b2 + 65536 * b1);
    EXPECT_EQ(h.rcx, b1 + 256 * b2 + 65536 * (b3 >> 4));
    // Rows 3 and 9: the high halves of b2 and b1.
    EXPECT_EQ(hashed<M8c>(kProfiles08c[3], b3, b2, b1).rc1, (b2 >> 4) + 16 * (b1 >> 4));
    EXPECT_EQ(hashed<M8c>(kProfiles08c[9], b3, b2, b1).rc1, (b2 >> 4) + 16 * (b1 >> 4));
    // 0.8e: the newest byte in the first term.
    EXPECT_EQ(hashed<M8e>(kProfiles08e[2], b3, b2, b1).rc1, b1 + 256 * b2 + 65536 * b3);
    EXPECT_EQ(hashed<M8e>(kProfiles08e[0], b3, b2, b1).rc1,
              (b1 >> 1) + 128 * (b2 >> 1) + 16384 * (b3 >> 4));
    h = hashed<M8e>(kProfiles08e[0], b3, b2, b1);  // di1 1, di2 1, el2 7, di3 2, el3 14
    EXPECT_EQ(h.rcx, (b1 >> 1) + ((b2 >> 1) << 7) + ((b3 >> 2) << 14));
    // 0.9: the word b2 + 256 b1 (lzback 2), b3 + 256 b2 (lzback 3), shifted; the dictionary's
    // top bits; brain 2 starts at the table index.
    EXPECT_EQ(hashed<M9>(kProfiles09[0], b3, b2, b1).rc1, b2 + 256 * b1);
    EXPECT_EQ(hashed<M9>(kProfiles09[9], b3, b2, b1).rc1, (b2 + 256 * b1) >> 4);
    EXPECT_EQ(hashed<M9>(kProfiles09[6], b3, b2, b1).rc1, b3 + 256 * b2);
    h = hashed<M9>(kProfiles09[3], b3, b2, b1);
    EXPECT_EQ(h.rc1, (b1 >> 6) + 4 * (b2 >> 6));
    EXPECT_EQ(h.rcx, h.rc1);
  }
}

// Every row keeps the table index inside the table and brain 2's start among its initial nodes
// (the terms only grow with the bytes, so all-255 bytes give the largest).
TEST(LzpStage, EveryProfileStaysInsideTableAndGraph) {
  for (const auto& tp : gen08c_09::kProfiles08c) {
    SCOPED_TRACE(tp.name);
    const Hashed h = hashed<gen08c_09::Match08c>(tp, 255, 255, 255);
    EXPECT_LT(h.rc1, 1u << 24);
    EXPECT_LT(h.rcx, 1u << 20);
  }
  for (const auto& tp : gen08c_09::kProfiles08e) {
    SCOPED_TRACE(tp.name);
    const Hashed h = hashed<gen08c_09::Match08e>(tp, 255, 255, 255);
    EXPECT_LT(h.rc1, 1u << 24);
    EXPECT_LT(h.rcx, 1u << 20);
  }
  for (const auto& tp : gen08c_09::kProfiles09) {
    SCOPED_TRACE(tp.name);
    EXPECT_LT(hashed<gen08c_09::Match09>(tp, 255, 255, 255).rc1, 1u << 16);
  }
  EXPECT_EQ(hashed<gen08c_09::Match09>(gen08c_09::kProfiles09[3], 255, 255, 255).rc1, 15u);
}

// Two blocks of the same random bytes: the table is cleared between them, so the second block
// finds no match in the first and costs a good part of what the first did (the brains learned
// some of it); both restore.
template <class R>
void blocksDoNotShareMatches(const typename R::Profile& tp) {
  SCOPED_TRACE(R::kName.data());
  const kesto::test::Bytes block = kesto::test::randomBytes(6000, 3);
  const uint32_t n = static_cast<uint32_t>(block.size());
  const gen08c_09::Settings set{8, 2, 1, 1};
  std::vector<uint8_t> archive;
  size_t first = 0;
  {
    typename R::Engine e(set);
    e.setProfile(tp);
    kesto::Progress quiet = kesto::Progress::quiet();
    kesto::ByteWriter w(&archive);
    e.encodeBlock(block.data(), n, w, quiet);
    first = w.position();
    e.encodeBlock(block.data(), n, w, quiet);
    e.flush(w);
    w.finish();
  }
  EXPECT_GT(archive.size() - first, first / 2);  // whole-block matches would cost a few bytes
  typename R::Engine d(set);
  d.setProfile(tp);
  kesto::Progress quiet = kesto::Progress::quiet();
  kesto::ByteReader r(archive.data(), archive.size(), "a.k");
  d.start(r);
  for (int k = 0; k < 2; ++k) {
    kesto::test::Bytes back(n);
    d.decodeBlock(back.data(), n, r, quiet);
    EXPECT_EQ(back, block) << k;
  }
  EXPECT_TRUE(r.atEnd());
}

// A run of one byte value, followed in memory by more of it: the last match ends at the block's
// end, its partial step is left to literals, and the run restores.
template <class R>
void runEndsAtTheBlockEnd(const typename R::Profile& tp, uint32_t avan) {
  SCOPED_TRACE(std::string(R::kName) + " avan " + std::to_string(avan));
  const uint32_t n = 1000;
  const kesto::test::Bytes memory(n + 300, 'a');
  const gen08c_09::Settings set{8, 2, 1, avan};
  std::vector<uint8_t> archive;
  {
    typename R::Engine e(set);
    e.setProfile(tp);
    kesto::Progress quiet = kesto::Progress::quiet();
    kesto::ByteWriter w(&archive);
    e.encodeBlock(memory.data(), n, w, quiet);
    e.flush(w);
    w.finish();
  }
  typename R::Engine d(set);
  d.setProfile(tp);
  kesto::Progress quiet = kesto::Progress::quiet();
  kesto::ByteReader r(archive.data(), archive.size(), "a.k");
  d.start(r);
  kesto::test::Bytes back(n);
  d.decodeBlock(back.data(), n, r, quiet);
  EXPECT_EQ(back, kesto::test::Bytes(n, 'a'));
  EXPECT_TRUE(r.atEnd());
}

TEST(LzpStage, MatchesStopAtTheBlockBoundary) {
  for (uint32_t avan : {1u, 7u, 255u}) {
    runEndsAtTheBlockEnd<gen08c_09::Release08c>(gen08c_09::kProfiles08c[0], avan);
    runEndsAtTheBlockEnd<gen08c_09::Release08d>(gen08c_09::kProfiles08c[0], avan);
    runEndsAtTheBlockEnd<gen08c_09::Release08e>(gen08c_09::kProfiles08e[0], avan);
    runEndsAtTheBlockEnd<gen08c_09::Release09>(gen08c_09::kProfiles09[0], avan);
  }
  blocksDoNotShareMatches<gen08c_09::Release08c>(gen08c_09::kProfiles08c[0]);
  blocksDoNotShareMatches<gen08c_09::Release08e>(gen08c_09::kProfiles08e[0]);
  blocksDoNotShareMatches<gen08c_09::Release09>(gen08c_09::kProfiles09[0]);
  // The dictionary hash has 16 entries: nearly every position has a candidate.
  blocksDoNotShareMatches<gen08c_09::Release09>(gen08c_09::kProfiles09[3]);
}

}  // namespace
