// An independent model of the floating-point single-brain releases 0.2, 0.3, 0.3a and 0.4, built
// on exact arithmetic: every extended-precision step is its exact result rounded once to a 64-bit
// significand, every stored count that value rounded to float. Round trips cannot catch a slip
// that the encoder and decoder share; comparing whole archives with this model can.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/arithmetic_coder.h"
#include "core/float_brain.h"
#include "exact_real.h"
#include "gen02_04/driver.h"
#include "gen02_04/settings.h"
#include "ref_float.h"
#include "test_support.h"

namespace {

using exact::Dyadic;
using exact::ext;
using kesto::reffloat::floatBits;
using kesto::reffloat::FloatGrid;
using kesto::reffloat::num;
using kesto::reffloat::RefNode;
using kesto::reffloat::sameArchive;
using kesto::reffloat::SplitCounts;
using kesto::reffloat::toFloat;
using kesto::reffloat::toLongDouble;
using kesto::test::Bytes;

// ---------------------------------------------------------------------------------------------
// Checks of the exact helper against the machine's own IEEE double arithmetic (SSE2, one
// rounding per operation), which exercises the same rounding code at 53 bits.

double fromDyadic(const Dyadic& v) {
  if (v.isZero()) return 0.0;
  return std::ldexp(static_cast<double>(v.mantissa().toU64()) * (v.negative() ? -1 : 1),
                    static_cast<int>(v.exponent()));
}

Dyadic fromDouble(double d) {
  int e;
  const double m = std::frexp(d, &e);  // |m| in [0.5, 1)
  const int64_t im = static_cast<int64_t>(std::ldexp(m, 53));
  return Dyadic(im < 0, exact::Natural(static_cast<uint64_t>(im < 0 ? -im : im)), e - 53);
}

double randomDouble(std::mt19937_64& rng, int minExp, int maxExp) {
  std::uniform_int_distribution<int> ex(minExp, maxExp);
  const double m = std::ldexp(static_cast<double>(rng() >> 11), -53) + 0.5;
  return std::ldexp((rng() & 1) ? -m : m, ex(rng));
}

TEST(ExactReal, RoundingAgreesWithHardwareDoubleArithmetic) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    // Close exponents give cancellation and ties; far ones give long exact sums.
    const int spread = i % 3 == 0 ? 2 : 80;
    const double a = randomDouble(rng, -spread, spread), b = randomDouble(rng, -spread, spread);
    const Dyadic da = fromDouble(a), db = fromDouble(b);
    EXPECT_EQ(fromDyadic(exact::roundToBits(da + db, 53)), a + b);
    EXPECT_EQ(fromDyadic(exact::roundToBits(da - db, 53)), a - b);
    EXPECT_EQ(fromDyadic(exact::roundToBits(da * db, 53)), a * b);
    EXPECT_EQ(fromDyadic(exact::roundQuotientToBits(da, db, 53)), a / b);
  }
}

TEST(ExactReal, FloatRoundingAgreesWithHardwareIncludingSubnormals) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    // Also doubles with exactly 25 significant bits: half-way cases between two floats.
    double d = randomDouble(rng, -160, 20);
    if (i % 2 == 0)
      d = std::ldexp(std::round(std::ldexp(d, 24 - std::ilogb(d))), std::ilogb(d) - 24);
    const std::optional<float> f = exact::roundToFloat(fromDouble(d));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(floatBits(*f), floatBits(static_cast<float>(d)));
  }
}

TEST(ExactReal, LongDivision) {
  using exact::Natural;
  std::mt19937_64 rng(13);
  auto big = [&](int bits) {
    Natural n;
    for (int i = 0; i < bits; i += 32) n = n.shiftedLeft(32) + Natural(rng() & 0xFFFFFFFFu);
    return n.shiftedRight(static_cast<int>(rng() % 32));
  };
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    const Natural a = big(100 + i), b = big(1 + i % 150) + Natural(1);
    Natural q, r;
    divide(a, b, q, r);
    EXPECT_EQ(compare(q * b + r, a), 0);
    EXPECT_LT(compare(r, b), 0);
  }
}

TEST(ExactReal, PinnedRoundings) {
  using exact::Natural;
  // The float nearest 1/10.
  const Dyadic tenth = exact::roundRationalToBits(false, Natural(1), Natural(10), 64);
  EXPECT_EQ(floatBits(toFloat(exact::roundRationalToBits(false, Natural(1), Natural(10), 24))),
            0x3DCCCCCDu);
  // 2^64 + 1 is half-way between 2^64 and 2^64 + 2 at 64 bits: the even one wins; 2^64 + 3 goes up.
  const Dyadic two64 = Dyadic(false, Natural(1), 64);
  EXPECT_EQ(ext(two64 + num(int64_t{1})), two64);
  EXPECT_EQ(ext(two64 + num(int64_t{3})), two64 + num(int64_t{4}));
  // Smallest subnormal, and halves of it.
  const Dyadic tiny(false, Natural(1), -149);
  EXPECT_EQ(floatBits(toFloat(tiny)), 1u);
  EXPECT_EQ(floatBits(toFloat(Dyadic(false, Natural(1), -150))), 0u);
  EXPECT_EQ(floatBits(toFloat(Dyadic(true, Natural(1), -150))), 0x80000000u);
  EXPECT_EQ(floatBits(toFloat(Dyadic(false, Natural(3), -150))), 2u);
  EXPECT_FALSE(exact::roundToFloat(Dyadic(false, Natural(1), 128)).has_value());
  // Truncation toward zero and the 64-bit range.
  EXPECT_EQ(exact::truncateToInt64(tenth * num(int64_t{-25})), -2);
  EXPECT_EQ(exact::truncateToInt64(Dyadic(true, Natural(1), 63)), INT64_MIN);
  EXPECT_FALSE(exact::truncateToInt64(Dyadic(false, Natural(1), 63)).has_value());
}

// ---------------------------------------------------------------------------------------------
// The reference model.

enum class Rel { k02, k03, k03a, k04 };

const char* relName(Rel r) {
  switch (r) {
    case Rel::k02:
      return "0.2";
    case Rel::k03:
      return "0.3";
    case Rel::k03a:
      return "0.3a";
    case Rel::k04:
      return "0.4";
  }
  return "?";
}

// What a run went through, to show that a case reaches the paths it is meant for.
struct Stats {
  uint64_t clones = 0;
  uint64_t flushes = 0;          // not counting the one that builds the first graph
  uint64_t midByteFlushes = 0;   // flushes after a bit other than a byte's last
  uint64_t clonesWithShare = 0;  // 0.4: w >= 1
  uint64_t clonesWithExtra = 0;  // 0.4: w >= 2
  uint64_t maxW = 0;
  uint64_t nonPositiveCounts = 0;  // target counts stored <= 0
  uint64_t subnormalCounts = 0;    // any count stored as a subnormal
  SplitCounts splits;
};

class ReferenceModel {
 public:
  ReferenceModel(Rel rel, int exponent, int limit, int factor)
      : rel_(rel), exponent_(exponent), limit_(limit), factor_(factor), nodes_(initialCount(rel)) {
    const uint64_t memsize = exponent == 31   ? 1400000000u
                             : exponent == 32 ? 1800000000u
                                              : uint64_t{1} << exponent;
    maxbranch_ = static_cast<uint32_t>(memsize / 16 - 20);
    wide_ = rel == Rel::k02 || rel == Rel::k03;
    x2_ = wide_ ? 0xFFFFFFFFu : 0xFFFFFFu;
    flush();
    stats_.flushes = 0;
  }

  // Header, then the bits of every byte from the top down, then the final bytes of x2.
  Bytes compress(const Bytes& data) {
    putHeader(static_cast<uint32_t>(data.size()));
    for (uint8_t byte : data) {
      for (bit_ = 7; bit_ >= 0; --bit_) encode((byte >> bit_) & 1);
      ++B_;
    }
    finish();
    return out_;
  }

  void putHeader(uint32_t filesize) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(filesize >> (8 * i)));
    out_.push_back(static_cast<uint8_t>(exponent_));
    out_.push_back(static_cast<uint8_t>(limit_));
    out_.push_back(static_cast<uint8_t>(factor_));
  }

  void encode(int y) {
    const uint32_t xmid = split();
    if (y)
      x2_ = xmid;
    else
      x1_ = xmid + 1;
    update(y);
    shift();
  }

  void endByte() { ++B_; }

  void finish() {
    if (wide_) out_.push_back(static_cast<uint8_t>(x2_ >> 24));
    out_.push_back(static_cast<uint8_t>(x2_ >> 16));
    out_.push_back(static_cast<uint8_t>(x2_ >> 8));
    out_.push_back(static_cast<uint8_t>(x2_));
  }

  // 0.2: the 12-bit prediction of the current state.
  int p12() {
    const RefNode& n = node(wizard_);
    const Dyadic sum = ext(num(n.cxt[0]) + num(n.cxt[1]));
    if (sum.isZero()) throw std::logic_error("0.2 state without weight");
    const Dyadic q = exact::roundQuotientToBits(num(n.cxt[1]), sum, 64);
    const std::optional<int64_t> p = exact::truncateToInt64(ext(q * num(int64_t{4095})));
    if (!p || *p < 0 || *p > 4095) throw std::logic_error("0.2 prediction out of range");
    return static_cast<int>(*p);
  }

  // 0.3 on: the ratio itself; nullopt when it is not a finite number (no weight at all).
  std::optional<Dyadic> ratio() {
    const RefNode& n = node(wizard_);
    const Dyadic sum = ext(num(n.cxt[0]) + num(n.cxt[1]));
    if (sum.isZero()) return std::nullopt;  // 0/0 or ±inf
    return exact::roundQuotientToBits(num(n.cxt[1]), sum, 64);
  }

  uint32_t split() {
    if (rel_ == Rel::k02) return x1_ + ((x2_ - x1_) >> 12) * static_cast<uint32_t>(p12());
    return kesto::reffloat::splitReal(x1_, x2_, ratio(), &stats_.splits);
  }

  // The learning step alone, with the coder's byte count A and the byte counter B given.
  void learn(int y, uint32_t A, uint32_t B) {
    A_ = A;
    B_ = B;
    update(y);
  }

  // The counts of the current state.
  const RefNode& current() { return node(wizard_); }

  void update(int y) {
    const uint32_t s = wizard_;
    const Dyadic c = num(node(s).cxt[y]);
    if (c >= num(int64_t{limit_})) {
      const uint32_t t = node(s).ahead[y];
      RefNode target = node(t);
      const Dyadic t0 = num(target.cxt[0]), t1 = num(target.cxt[1]);
      const Dyadic T = ext(t0 + t1);
      if (T >= ext(c + num(int64_t{factor_}))) clone(s, y, t, target, c, T);
    }
    RefNode& sn = node(s);
    sn.cxt[y] = store(ext(num(sn.cxt[y]) + num(int64_t{1})), false);
    wizard_ = sn.ahead[y];
    if (addrb_ > maxbranch_) flush();
  }

  void clone(uint32_t s, int y, uint32_t t, RefNode target, const Dyadic& c, const Dyadic& T) {
    ++stats_.clones;
    const Dyadic r = exact::roundQuotientToBits(c, T, 64);
    const Dyadic t0 = num(target.cxt[0]), t1 = num(target.cxt[1]);
    const uint32_t n = FloatGrid::kPoolBase + ++addrb_;
    RefNode fresh;
    fresh.ahead[0] = target.ahead[0];
    fresh.ahead[1] = target.ahead[1];
    node(s).ahead[y] = n;
    const Dyadic a = ext(t0 * r);
    fresh.cxt[0] = store(a, false);
    fresh.cxt[1] = store(ext(r * t1), false);
    if (rel_ != Rel::k04) {
      target.cxt[0] = store(ext(t0 - a), true);
      target.cxt[1] = store(ext(t1 - num(fresh.cxt[1])), true);
    } else {
      const uint32_t w = A_ / (B_ + 1);
      stats_.maxW = std::max<uint64_t>(stats_.maxW, w);
      if (w >= 1) ++stats_.clonesWithShare;
      if (w >= 2) ++stats_.clonesWithExtra;
      const Dyadic W = num(int64_t{w});
      target.cxt[0] = store(ext(t0 - ext(a * W)), true);
      target.cxt[1] = store(ext(t1 - ext(W * num(fresh.cxt[1]))), true);
    }
    nodes_.put(n, fresh);
    nodes_.put(t, target);
  }

  void shift() {
    if (wide_) {
      while (((x1_ ^ x2_) & 0xFF000000u) == 0) {
        out_.push_back(static_cast<uint8_t>(x2_ >> 24));
        x1_ <<= 8;
        x2_ = (x2_ << 8) + 255;
        ++A_;
      }
    } else {
      while (((x1_ ^ x2_) & 0x00FF0000u) == 0) {
        out_.push_back(static_cast<uint8_t>(x2_ >> 16));
        x1_ <<= 8;
        x2_ = (x2_ << 8) + 255;
        ++A_;
      }
    }
  }

  // The bit the current state finds less likely (a 1 on a tie).
  int surprisingBit() {
    const RefNode& n = node(wizard_);
    return num(n.cxt[1]) < num(n.cxt[0]) || num(n.cxt[1]) == num(n.cxt[0]) ? 1 : 0;
  }

  const Stats& stats() const { return stats_; }
  uint32_t x1() const { return x1_; }
  uint32_t x2() const { return x2_; }
  const Bytes& out() const { return out_; }

 private:
  float store(const Dyadic& v, bool target) {
    const float f = toFloat(v);
    if (target && !(f > 0)) ++stats_.nonPositiveCounts;
    if (f != 0 && std::fabs(f) < std::numeric_limits<float>::min()) ++stats_.subnormalCounts;
    return f;
  }

  // The initial count of every grid node.
  static float initialCount(Rel rel) {
    switch (rel) {
      case Rel::k02:
      case Rel::k03:
        return toFloat(kesto::reffloat::nearestTenth(24));
      case Rel::k03a:
        return 0.125f;
      case Rel::k04:
        return 1.0f;
    }
    return 0;
  }

  RefNode& node(uint32_t id) { return nodes_.node(id); }

  void flush() {
    nodes_.clear();
    wizard_ = 0;
    addrb_ = 0;
    ++stats_.flushes;
    if (bit_ > 0) ++stats_.midByteFlushes;
  }

  Rel rel_;
  int exponent_, limit_, factor_;
  FloatGrid nodes_;
  bool wide_ = true;
  uint32_t maxbranch_ = 0, addrb_ = 0, wizard_ = 0;
  uint32_t x1_ = 0, x2_ = 0;
  uint32_t A_ = 0, B_ = 0;
  int bit_ = 0;  // bit of the byte being coded, 7 down to 0
  Stats stats_;
  Bytes out_;
};

Bytes implementation(Rel rel, const Bytes& data, int exponent, int limit, int factor) {
  switch (rel) {
    case Rel::k02:
      return gen02_04::compressMemory<gen02_04::Gen02>(data, exponent, limit, factor);
    case Rel::k03:
      return gen02_04::compressMemory<gen02_04::Gen03>(data, exponent, limit, factor);
    case Rel::k03a:
      return gen02_04::compressMemory<gen02_04::Gen03a>(data, exponent, limit, factor);
    case Rel::k04:
      return gen02_04::compressMemory<gen02_04::Gen04>(data, exponent, limit, factor);
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Inputs.

using kesto::reffloat::textInput;

Bytes runsInput() {
  Bytes b;
  b.insert(b.end(), 120, 'a');
  b.insert(b.end(), 70, 'b');
  b.insert(b.end(), 60, 0x00);
  b.insert(b.end(), 50, 0xFF);
  for (int i = 0; i < 40; ++i) b.push_back(i % 2 ? 0x55 : 0xAA);
  return b;
}

Bytes randomInput() { return kesto::reffloat::randomInput(320); }

Bytes wordsInput() { return kesto::reffloat::wordsInput(4000); }

Bytes oneByte() { return Bytes{0x80}; }

Bytes noBytes() { return {}; }

// Bytes chosen bit by bit against the 0.4 model (each bit the one it finds less likely), so that
// the coder writes more than it reads.
Bytes adversarialInput(int exponent, int limit, int factor, size_t n) {
  ReferenceModel m(Rel::k04, exponent, limit, factor);
  Bytes b;
  for (size_t k = 0; k < n; ++k) {
    int byte = 0;
    for (int i = 0; i < 8; ++i) {
      const int y = m.surprisingBit();
      m.encode(y);
      byte = byte << 1 | y;
    }
    m.endByte();
    b.push_back(static_cast<uint8_t>(byte));
  }
  return b;
}

// ---------------------------------------------------------------------------------------------
// Figures of the format worked out by hand, on the model itself.

TEST(Gen02_04Reference, FreshStateAndFirstSplit) {
  {
    ReferenceModel m(Rel::k02, 23, 1, 1);
    EXPECT_EQ(m.p12(), 2047);  // 0.1 / 0.2 × 4095 = 2047.5
    EXPECT_EQ(m.split(), 0x7FEFF801u);
  }
  {
    ReferenceModel one(Rel::k02, 23, 1, 1), zero(Rel::k02, 23, 1, 1);
    one.encode(1);
    zero.encode(0);
    EXPECT_EQ(one.x2(), 0x7FEFF801u);
    EXPECT_EQ(zero.x1(), 0x7FEFF802u);
    EXPECT_TRUE(one.out().empty());
    EXPECT_TRUE(zero.out().empty());
  }
  // The ratio forms split a fresh range at one half of it, truncated.
  const struct {
    Rel rel;
    uint32_t xmid;
  } kSplits[] = {{Rel::k03, 0x7FFFFFFFu}, {Rel::k03a, 0x7FFFFFu}, {Rel::k04, 0x7FFFFFu}};
  for (const auto& s : kSplits) {
    SCOPED_TRACE(relName(s.rel));
    ReferenceModel m(s.rel, 23, 1, 1);
    EXPECT_EQ(m.split(), s.xmid);
  }
}

// ---------------------------------------------------------------------------------------------
// Whole archives: the model against the implementation.

struct Case {
  const char* name;
  Bytes (*input)();
  int exponent, limit, factor;
};

// Settings every release can store.
const Case kCases[] = {
    {"empty", noBytes, 23, 1, 1},
    {"one byte", oneByte, 23, 1, 1},
    {"text, clone at every chance", textInput, 23, 1, 1},
    {"text, limit 2 factor 3", textInput, 24, 2, 3},
    {"text, limit 8 factor 64", textInput, 23, 8, 64},
    {"random, clone at every chance", randomInput, 23, 1, 1},
    {"random, limit 4 factor 8", randomInput, 25, 4, 8},
    {"runs, clone at every chance", runsInput, 23, 1, 1},
    {"runs, limit 3 factor 2", runsInput, 23, 3, 2},
    {"words, clone at every chance", wordsInput, 23, 1, 1},
    {"words, limit 2 factor 2", wordsInput, 26, 2, 2},
    // Pools far below the archive sizes, so that the grid is rebuilt often, mid-byte included.
    {"text, 32-slot pool", textInput, 9, 1, 1},
    {"runs, 32-slot pool", runsInput, 9, 1, 1},
    {"words, 64-slot pool", wordsInput, 10, 1, 1},
};

const Rel kReleases[] = {Rel::k02, Rel::k03, Rel::k03a, Rel::k04};

TEST(Gen02_04Reference, ArchivesMatchTheModel) {
  for (const Case& c : kCases) {
    for (Rel rel : kReleases) {
      SCOPED_TRACE(std::string(c.name) + ", release " + relName(rel));
      const Bytes data = c.input();
      ReferenceModel model(rel, c.exponent, c.limit, c.factor);
      const Bytes want = model.compress(data);
      EXPECT_TRUE(sameArchive(want, implementation(rel, data, c.exponent, c.limit, c.factor)));
      if (c.exponent < 23) {
        EXPECT_GT(model.stats().midByteFlushes, 2u);
      }
    }
  }
}

TEST(Gen02_04Reference, EmptyArchives) {
  const Bytes wide = {0, 0, 0, 0, 23, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes narrow = {0, 0, 0, 0, 23, 1, 1, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ReferenceModel(Rel::k02, 23, 1, 1).compress({}), wide);
  EXPECT_EQ(ReferenceModel(Rel::k03, 23, 1, 1).compress({}), wide);
  EXPECT_EQ(ReferenceModel(Rel::k03a, 23, 1, 1).compress({}), narrow);
  EXPECT_EQ(ReferenceModel(Rel::k04, 23, 1, 1).compress({}), narrow);
}

// 0.4 only: the widest limit and factor, and inputs on which the coder writes more bytes than
// it has coded, so that clones take w >= 1 shares from their targets.
TEST(Gen02_04Reference, ScaledClonesOfRelease04) {
  const struct {
    const char* name;
    Bytes data;
    int exponent, limit, factor;
    bool shares;  // clones with w >= 1 expected
  } kScaled[] = {
      {"text, limit 10 factor 255", textInput(), 23, 10, 255, false},
      {"random, limit 10 factor 128", randomInput(), 23, 10, 128, false},
      {"random, clone at every chance", kesto::test::randomBytes(600, 5), 23, 1, 1, true},
      {"adversarial, clone at every chance", adversarialInput(23, 1, 1, 400), 23, 1, 1, true},
      {"adversarial, 32-slot pool", adversarialInput(9, 1, 1, 400), 9, 1, 1, true},
  };
  for (const auto& c : kScaled) {
    SCOPED_TRACE(c.name);
    ReferenceModel model(Rel::k04, c.exponent, c.limit, c.factor);
    const Bytes want = model.compress(c.data);
    EXPECT_TRUE(sameArchive(want, implementation(Rel::k04, c.data, c.exponent, c.limit, c.factor)));
    if (c.shares) {
      EXPECT_GT(model.stats().clonesWithShare, 0u);
    }
  }
}

// Inputs of this size never make the coder write twice the bytes it has coded, so w >= 2
// (targets losing more than the clone's share, counts reaching zero and below) is driven here
// through the learning step itself, with the byte counts given; every prediction along the way
// goes through both ratio splits at assorted bounds.
TEST(Gen02_04Reference, Release04CloneWithLargeShares) {
  const struct {
    const char* name;
    uint32_t w;  // A = w (B + 1) + B
  } kShares[] = {{"w = 2", 2}, {"w = 3", 3}, {"w = 40", 40}};
  const Bytes data = textInput();
  uint64_t unusable = 0, clamped = 0;
  for (const auto& c : kShares) {
    SCOPED_TRACE(c.name);
    ReferenceModel model(Rel::k04, 23, 1, 1);
    kesto::float_brain::Brain<gen02_04::Brain04> brain(1u << 23, 1, 1);
    kesto::ArithmeticCoder<kesto::Coder24> coder;
    SplitCounts splits;
    std::mt19937 rng(3);
    bool same = true;
    for (uint32_t B = 0; B < data.size() && same; ++B) {
      const uint32_t A = c.w * (B + 1) + B;
      for (int i = 7; i >= 0 && same; --i) {
        const int y = (data[B] >> i) & 1;
        // Bounds as the 24-bit coder holds them: a shared top byte, at least 255 apart.
        const uint32_t top = rng() & 0xFF000000u, x1 = top | (rng() & 0xFFFF00u);
        const uint32_t x2 = x1 + 255 + rng() % (top + 0x1000000u - x1 - 255);
        const std::optional<Dyadic> q = model.ratio();
        const long double p = brain.p();
        if (q) {
          EXPECT_EQ(p, toLongDouble(*q));
        } else {
          EXPECT_FALSE(std::isfinite(p));
        }
        coder.x1 = x1;
        coder.x2 = x2;
        coder.split(p);
        EXPECT_EQ(coder.xmid, kesto::reffloat::splitReal(x1, x2, q, &splits));
        model.learn(y, A, B);
        brain.update(y, A, B);
        const RefNode& want = model.current();
        const kesto::FloatNode& got = brain.node(brain.wizard());
        same = floatBits(want.cxt[0]) == floatBits(got.cxt[0]) &&
               floatBits(want.cxt[1]) == floatBits(got.cxt[1]);
        EXPECT_TRUE(same) << "byte " << B << " bit " << i << ": counts " << want.cxt[0] << ", "
                          << want.cxt[1] << " vs " << got.cxt[0] << ", " << got.cxt[1];
      }
    }
    const Stats& s = model.stats();
    EXPECT_EQ(s.clonesWithExtra, s.clones);
    EXPECT_GT(s.nonPositiveCounts, 0u);
    unusable += splits.unusable;
    clamped += splits.clamped;
  }
  // Weightless states (ratio not a number) and ratios outside [0, 1] were both met.
  EXPECT_GT(unusable, 0u);
  EXPECT_GT(clamped, 0u);
}

}  // namespace
