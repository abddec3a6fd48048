// The flag table and the clone rules of the two-brain releases.
#include <gtest/gtest.h>

#include "core/float_brain.h"
#include "gen05b_06/dct.h"
#include "gen05b_06/settings.h"

using namespace gen05b_06;

namespace {

TEST(Dct, UntouchedContextPredictsZero) {
  Dct d;
  EXPECT_EQ(d.dp(0), 0.0L);
  EXPECT_EQ(d.dp(Dct::kContexts - 1), 0.0L);
}

TEST(Dct, SumInDoubleQuotientInLongDouble) {
  // After one flag 1 the sum is 1 + 0.1 rounded to double (1.100000000000000088...), not the
  // long double 1.1000000000000000055...; the quotient keeps the 64-bit significand.
  Dct d;
  d.dupdate(7, 1);
  const long double expect = 1.0L / static_cast<long double>(1.0 + 0.1);
  EXPECT_EQ(d.dp(7), expect);
  EXPECT_NE(d.dp(7), 1.0L / (1.0L + static_cast<long double>(0.1)));
  EXPECT_NE(d.dp(7), static_cast<long double>(1.0 / 1.1));
  d.dupdate(7, 0);
  d.dupdate(7, 0);
  EXPECT_EQ(d.dp(7), 1.0L / static_cast<long double>(3.0 + 0.1));
  EXPECT_EQ(d.dp(8), 0.0L);  // contexts are independent
}

TEST(Dct, CountReaching255HalvesBoth) {
  Dct d;
  const uint32_t cxt = 0xABCDEF;
  for (int k = 0; k < 11; ++k) d.dupdate(cxt, 0);
  for (int k = 0; k < 254; ++k) d.dupdate(cxt, 1);
  EXPECT_EQ(d.zeros(cxt), 11);
  EXPECT_EQ(d.ones(cxt), 254);
  d.dupdate(cxt, 1);  // 255: both halved
  EXPECT_EQ(d.zeros(cxt), 5);
  EXPECT_EQ(d.ones(cxt), 127);
  for (int k = 0; k < 1000; ++k) {
    d.dupdate(cxt, 0);
    ASSERT_LT(d.zeros(cxt), 255);
  }
  EXPECT_LT(d.ones(cxt), 127);  // halved again with every wrap of the zeros
}

// The first update of a fresh grid at the root (counts 1.0 everywhere): c = 1, the target
// node(2, 0) has total 2 and the root's own total is 2.
struct CloneCase {
  const char* what;
  bool release06;
  int limit, factor;
  bool clones;
};
const CloneCase kCloneCases[] = {
    {"0.5b: T = 2 reaches c + 1", false, 1, 1, true},
    {"0.5b: T = 2 misses c + 2", false, 1, 2, false},
    {"0.5b: c = 1 misses limit 2", false, 2, 1, false},
    {"0.6: T = 2 reaches the source total 2", true, 1, 255, true},
    {"0.6: c = 1 misses limit 2", true, 2, 1, false},
};

template <class Traits>
void checkFirstUpdate(const CloneCase& c) {
  kesto::float_brain::Brain<Traits> b(1u << 20, c.limit, c.factor);
  constexpr uint32_t kTarget = 2 * 256;  // node(2, 0): the root's successor after a 1
  b.update(1);
  EXPECT_EQ(b.node(0).cxt[1], 2.0f);
  EXPECT_EQ(b.node(0).cxt[0], 1.0f);
  if (!c.clones) {
    EXPECT_EQ(b.addrb(), kesto::float_brain::kGridSlots);
    EXPECT_EQ(b.wizard(), kTarget);
    return;
  }
  const uint32_t n = kesto::float_brain::kGridSlots + 1;
  EXPECT_EQ(b.addrb(), n);
  EXPECT_EQ(b.wizard(), n);
  EXPECT_EQ(b.node(0).ahead[1], n);
  // r = c / T = 1/2 of each of the target's counts; the target keeps its own.
  EXPECT_EQ(b.node(n).cxt[0], 0.5f);
  EXPECT_EQ(b.node(n).cxt[1], 0.5f);
  EXPECT_EQ(b.node(n).ahead[0], b.node(kTarget).ahead[0]);
  EXPECT_EQ(b.node(n).ahead[1], b.node(kTarget).ahead[1]);
  EXPECT_EQ(b.node(kTarget).cxt[0], 1.0f);
  EXPECT_EQ(b.node(kTarget).cxt[1], 1.0f);
}

TEST(TwoBrainCloneRules, FirstUpdateOfAFreshGrid) {
  for (const CloneCase& c : kCloneCases) {
    SCOPED_TRACE(c.what);
    if (c.release06)
      checkFirstUpdate<Brain06>(c);
    else
      checkFirstUpdate<Brain05b>(c);
  }
}

TEST(TwoBrainSettings, PoolSizes) {
  EXPECT_EQ(poolBytes<Gen05b>(336), 336u);
  EXPECT_EQ(poolBytes<Gen06>(256), 256000000u);
  EXPECT_EQ(poolBytes<Gen06>(4294), 4294000000u);
  EXPECT_EQ(poolBytes<Gen06>(4295), 32704u);  // wraps modulo 2^32
  struct Case {
    bool release06;
    uint32_t memsize;
    bool usable;
  };
  const Case cases[] = {
      {false, 335, false},        {false, 336, true},        {false, 2147483648u, true},
      {false, 2147483649u, false}, {false, 0, false},         {true, 0, false},
      {true, 1, true},            {true, 4295, true},        {true, 67108864, false},  // 2^26 M: 0
      {true, 2147483648u, false},  // 2^31 millions wraps to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.memsize) + (c.release06 ? " (0.6)" : " (0.5b)"));
    EXPECT_EQ(c.release06 ? usableMemsize<Gen06>(c.memsize) : usableMemsize<Gen05b>(c.memsize),
              c.usable);
  }
}

}  // namespace
