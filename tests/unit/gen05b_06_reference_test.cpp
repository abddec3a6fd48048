// An independent model of the two-brain releases 0.5b and 0.6 on exact arithmetic: every
// extended-precision step is its exact result rounded once to a 64-bit significand, every double
// step rounded once to 53 bits, every stored count rounded to float. It shares no code with the
// implementation beyond the entry points, so a rule misread the same way by its encoder and
// decoder (which round trips cannot show) shows up as a differing archive byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "exact_real.h"
#include "gen05b_06/dct.h"
#include "gen05b_06/driver.h"
#include "ref_float.h"
#include "test_support.h"

namespace {

using exact::Dyadic;
using exact::ext;
using kesto::reffloat::FlagCounts;
using kesto::reffloat::flagLearn;
using kesto::reffloat::flagRatio;
using kesto::reffloat::FloatGrid;
using kesto::reffloat::num;
using kesto::reffloat::RefNode;
using kesto::reffloat::sameArchive;
using kesto::reffloat::splitReal;
using kesto::reffloat::SplitCounts;
using kesto::reffloat::toFloat;
using kesto::reffloat::toLongDouble;
using kesto::test::Bytes;

// The double nearest one tenth, the constant the flag model adds.
const Dyadic& tenthDouble() {
  static const Dyadic d = kesto::reffloat::nearestTenth(53);
  return d;
}

// ---------------------------------------------------------------------------------------------
// One float brain: the order-1 grid of trees plus a bump pool of clones, flushed when full.

class RefBrain {
 public:
  // sourceTotal: 0.6's clone test (target total against the source's own total) instead of
  // 0.5b's (against c + factor).
  RefBrain(uint32_t poolBytes, uint32_t limit, uint32_t factor, bool sourceTotal)
      : maxbranch_(poolBytes / 16 - 20),
        limit_(limit),
        factor_(factor),
        sourceTotal_(sourceTotal),
        nodes_(1.0f) {
    if (poolBytes / 16 < 21) throw std::logic_error("pool below one clone");
  }

  Dyadic ratio() {
    const RefNode& n = node(wizard_);
    const Dyadic sum = ext(num(n.cxt[0]) + num(n.cxt[1]));
    if (sum.isZero()) throw std::logic_error("state without weight");
    return exact::roundQuotientToBits(num(n.cxt[1]), sum, 64);
  }

  void update(int y) {
    const uint32_t s = wizard_;
    const RefNode src = node(s);
    const Dyadic c = num(src.cxt[y]);
    if (c >= num(int64_t{limit_})) {
      const uint32_t t = src.ahead[y];
      const RefNode target = node(t);
      const Dyadic t0 = num(target.cxt[0]), t1 = num(target.cxt[1]);
      const Dyadic T = ext(t0 + t1);
      const Dyadic bound =
          sourceTotal_ ? ext(num(src.cxt[0]) + num(src.cxt[1])) : ext(c + num(int64_t{factor_}));
      if (T >= bound) {
        ++clones_;
        const Dyadic r = exact::roundQuotientToBits(c, T, 64);
        RefNode fresh;
        fresh.ahead[0] = target.ahead[0];
        fresh.ahead[1] = target.ahead[1];
        fresh.cxt[0] = toFloat(ext(t0 * r));
        fresh.cxt[1] = toFloat(ext(r * t1));
        const uint32_t n = FloatGrid::kPoolBase + ++addrb_;
        nodes_.put(n, fresh);
        node(s).ahead[y] = n;
      }
    }
    RefNode& sn = node(s);
    sn.cxt[y] = toFloat(ext(num(sn.cxt[y]) + num(int64_t{1})));
    wizard_ = sn.ahead[y];
    ++bits_;
    if (addrb_ > maxbranch_) {
      flush();
      ++flushes_;
      if (bits_ % 8 != 0) ++midByteFlushes_;
    }
  }

  uint64_t clones() const { return clones_; }
  uint64_t flushes() const { return flushes_; }
  uint64_t midByteFlushes() const { return midByteFlushes_; }

 private:
  RefNode& node(uint32_t id) { return nodes_.node(id); }

  void flush() {
    nodes_.clear();
    wizard_ = 0;
    addrb_ = 0;
  }

  uint32_t maxbranch_;
  uint32_t limit_, factor_;
  bool sourceTotal_;
  FloatGrid nodes_;
  uint32_t addrb_ = 0, wizard_ = 0;
  uint64_t bits_ = 0;  // learning steps so far, to tell flushes inside a byte
  uint64_t clones_ = 0, flushes_ = 0, midByteFlushes_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The whole compressor.

enum class Rel { k05b, k06 };

const char* relName(Rel r) { return r == Rel::k05b ? "0.5b" : "0.6"; }

struct Settings {
  uint32_t memsize;  // 0.5b bytes, 0.6 millions of bytes
  uint32_t limit;
  uint32_t factor;  // 0.5b only
  uint32_t lz;
  uint32_t avan;  // with lz 1
};

struct RefStats {
  uint64_t clones1 = 0, clones2 = 0, flushes1 = 0, flushes2 = 0, midByteFlushes1 = 0;
  uint64_t flags0 = 0, flags1 = 0;  // matches coded, and flag-1 literals
  uint64_t matchedBytes = 0, longestUnary = 0;
  SplitCounts splits;
};

constexpr uint32_t kBrain2Pool = 67108864;
constexpr uint32_t kFormatBlock = 67108864;

class ReferenceCompressor {
 public:
  ReferenceCompressor(Rel rel, const Settings& s, uint32_t blockBytes = kFormatBlock)
      : rel_(rel),
        s_(s),
        block_(blockBytes),
        brain1_(rel == Rel::k05b ? s.memsize : s.memsize * 1000000u, s.limit, s.factor,
                rel == Rel::k06),
        brain2_(kBrain2Pool, s.limit, s.factor, rel == Rel::k06) {}

  Bytes compress(const Bytes& data) {
    const uint32_t filesize = static_cast<uint32_t>(data.size());
    putLE(filesize);
    putLE(s_.memsize);
    putLE(s_.limit);
    if (rel_ == Rel::k05b) putLE(s_.factor);
    putLE(s_.lz);
    if (s_.lz == 1) putLE(s_.avan);

    uint32_t scanned = 0, maxsize = block_;
    while (scanned < filesize) {
      if (uint64_t{scanned} + maxsize > filesize) maxsize = filesize - scanned;
      const uint8_t* b = data.data() + scanned;
      if (s_.lz == 1) {
        lzpBlock(b, maxsize);
      } else {
        for (uint32_t i = 0; i < maxsize; ++i) literal(b[i]);
      }
      scanned += maxsize;
    }

    out_.push_back(static_cast<uint8_t>(x2_ >> 16));
    out_.push_back(static_cast<uint8_t>(x2_ >> 8));
    out_.push_back(static_cast<uint8_t>(x2_));
    stats_.clones1 = brain1_.clones();
    stats_.clones2 = brain2_.clones();
    stats_.flushes1 = brain1_.flushes();
    stats_.flushes2 = brain2_.flushes();
    stats_.midByteFlushes1 = brain1_.midByteFlushes();
    return out_;
  }

  const RefStats& stats() const { return stats_; }

 private:
  void lzpBlock(const uint8_t* b, uint32_t maxsize) {
    table_.clear();
    uint32_t i = 0;
    while (i < maxsize) {
      if (i < 3) {
        literal(b[i]);
        ++i;
        continue;
      }
      const uint32_t context = b[i - 1] + 256u * b[i - 2] + 65536u * b[i - 3];
      const auto it = table_.find(context);
      const uint32_t e = it == table_.end() ? 0 : it->second;
      uint32_t step = 1;
      if (e == 0) {
        literal(b[i]);
      } else {
        const uint32_t ptr = e - 1;
        uint32_t m = 0;
        while (i + m < maxsize && b[ptr + m] == b[i + m]) ++m;
        const uint32_t n = m / s_.avan, L = n * s_.avan;
        FlagCounts& flag = flags_[context];
        if (n == 0) {
          ++stats_.flags1;
          codeFlag(flag, 1);
          literal(b[i]);
        } else {
          ++stats_.flags0;
          stats_.matchedBytes += L;
          if (n > stats_.longestUnary) stats_.longestUnary = n;
          for (uint32_t k = 0; k < L; ++k)
            for (int bit = 7; bit >= 0; --bit) brain1_.update((b[ptr + k] >> bit) & 1);
          codeFlag(flag, 0);
          for (uint32_t k = 1; k <= n; ++k) codeBrain(brain2_, k == n ? 1 : 0);
          step = L;
        }
      }
      table_[context] = i + 1;
      i += step;
    }
  }

  void literal(uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) codeBrain(brain1_, (byte >> bit) & 1);
  }

  void codeBrain(RefBrain& brain, int y) {
    narrow(brain.ratio(), y);
    brain.update(y);
    shift();
  }

  void codeFlag(FlagCounts& e, int y) {
    narrow(flagRatio(e), y);
    flagLearn(e, y);
    shift();
  }

  void narrow(const Dyadic& q, int y) {
    const uint32_t xmid = splitReal(x1_, x2_, q, &stats_.splits);
    if (y)
      x2_ = xmid;
    else
      x1_ = xmid + 1;
  }

  void shift() {
    while (((x1_ ^ x2_) & 0x00FF0000u) == 0) {
      out_.push_back(static_cast<uint8_t>(x2_ >> 16));
      x1_ <<= 8;
      x2_ = (x2_ << 8) + 255;
    }
  }

  void putLE(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

  Rel rel_;
  Settings s_;
  uint32_t block_;
  RefBrain brain1_, brain2_;
  std::unordered_map<uint32_t, FlagCounts> flags_;  // never cleared
  std::unordered_map<uint32_t, uint32_t> table_;    // cleared per block
  uint32_t x1_ = 0, x2_ = 0xFFFFFFu;
  RefStats stats_;
  Bytes out_;
};

// ---------------------------------------------------------------------------------------------
// The implementation's entry points.

gen05b_06::Header header(const Settings& s) {
  gen05b_06::Header h;
  h.memsize = s.memsize;
  h.limit = s.limit;
  h.factor = s.factor;
  h.lz = s.lz;
  h.avan = s.avan;
  return h;
}

Bytes implCompress(Rel rel, const Bytes& data, const Settings& s, uint32_t block,
                   gen05b_06::RunStats* stats) {
  if (rel == Rel::k05b)
    return gen05b_06::compressMemory<gen05b_06::Gen05b>(data, header(s), block, stats);
  gen05b_06::Header h = header(s);
  h.factor = 0;
  return gen05b_06::compressMemory<gen05b_06::Gen06>(data, h, block, stats);
}

Bytes implDecompress(Rel rel, const Bytes& archive, uint32_t block) {
  if (rel == Rel::k05b)
    return gen05b_06::decompressMemory<gen05b_06::Gen05b>(archive.data(), archive.size(), block);
  return gen05b_06::decompressMemory<gen05b_06::Gen06>(archive.data(), archive.size(), block);
}

// ---------------------------------------------------------------------------------------------
// Inputs.

Bytes fromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

using kesto::reffloat::textInput;

Bytes randomInput() { return kesto::reffloat::randomInput(700); }

// One byte value, then another: long matches, overlapping their own source.
Bytes runInput() {
  Bytes b(1900, 'z');
  std::fill(b.begin() + 1500, b.end(), 0x00);
  return b;
}

// Long enough for about 64,000 clones at limit 1: one rebuild of a 62,500-slot pool.
Bytes longRunInput() { return Bytes(8500, 'q'); }

Bytes abcInput() {
  Bytes b;
  for (int i = 0; i < 600; ++i) b.push_back(static_cast<uint8_t>('a' + i % 3));
  return b;
}

Bytes nineBytes() { return fromString("abcabcabc"); }

// A few phrases repeated in a shuffled order: matches of assorted lengths, which also break.
Bytes phrasesInput() {
  static const char* const kPhrases[] = {
      "the quick brown fox jumps over the lazy dog; ",
      "pack my box with five dozen liquor jugs. ",
      "how vexingly quick daft zebras jump! ",
      "sphinx of black quartz, judge my vow\n",
      "the quick brown fox naps; ",
  };
  std::mt19937 rng(5);
  Bytes b;
  while (b.size() < 2500) {
    const char* p = kPhrases[rng() % 5];
    b.insert(b.end(), p, p + std::strlen(p));
  }
  return b;
}

Bytes wordsInput() { return kesto::reffloat::wordsInput(3000); }

// Random bytes with stretches copied from earlier on: matches that start and end anywhere.
Bytes patchworkInput() {
  std::mt19937 rng(17);
  Bytes b = kesto::test::randomBytes(200, 3);
  while (b.size() < 2000) {
    if (rng() % 3 == 0) {
      b.push_back(static_cast<uint8_t>(rng()));
    } else {
      const size_t from = rng() % (b.size() - 1), len = 1 + rng() % 40;
      for (size_t k = 0; k < len; ++k) b.push_back(b[from + k]);
    }
  }
  return b;
}

Bytes fewBytes() { return fromString("xyz"); }

Bytes noBytes() { return {}; }

// ---------------------------------------------------------------------------------------------
// Figures of the format worked out by hand, on the model itself.

TEST(Gen05b06Reference, FlagRatioFigures) {
  // An entry never touched predicts 0; the first flag of 1 pins the interval to one value.
  EXPECT_TRUE(flagRatio(FlagCounts{}).isZero());
  EXPECT_EQ(splitReal(0, 0xFFFFFF, flagRatio(FlagCounts{}), nullptr), 0u);
  // 1 / 1.1 lies just below the value of 10/11 (0.1 as a double is a little above one tenth).
  const Dyadic q = flagRatio(FlagCounts{0, 1});
  EXPECT_LT(
      compare(q, exact::roundRationalToBits(false, exact::Natural(10), exact::Natural(11), 200)),
      0);
  // Halving when a count reaches 255.
  FlagCounts e{254, 7};
  flagLearn(e, 0);
  EXPECT_EQ(e.zeros, 127);
  EXPECT_EQ(e.ones, 3);
  FlagCounts f{0, 254};
  flagLearn(f, 1);
  EXPECT_EQ(f.zeros, 0);
  EXPECT_EQ(f.ones, 127);
}

TEST(Gen05b06Reference, EmptyArchives) {
  const Settings off{400000, 1, 1, 0, 0}, on{400000, 1, 1, 1, 4};
  EXPECT_EQ(ReferenceCompressor(Rel::k05b, off).compress({}).size(), 23u);
  EXPECT_EQ(ReferenceCompressor(Rel::k05b, on).compress({}).size(), 27u);
  const Settings off6{1, 1, 0, 0, 0}, on6{1, 1, 0, 1, 4};
  EXPECT_EQ(ReferenceCompressor(Rel::k06, off6).compress({}).size(), 19u);
  const Bytes a = ReferenceCompressor(Rel::k06, on6).compress({});
  const Bytes want = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(a, want);
}

// abcabcabc with step 1: one match at position 6 of length 3, coded as flag 0 and the bits 0, 0, 1.
// A run of one value: literals at 0 to 3, one match from 4 of the largest multiple of the step
// that fits, then a flag 1 and a literal for each byte left over.
TEST(Gen05b06Reference, MatchFigures) {
  const struct {
    const char* name;
    Bytes data;
    uint32_t avan;
    uint64_t flags0, flags1, matched, longestUnary;
  } kFigures[] = {
      {"abcabcabc", nineBytes(), 1, 1, 0, 3, 3},
      {"1000 z, step 7", Bytes(1000, 'z'), 7, 1, 2, 994, 142},
      {"1000 z, step 255", Bytes(1000, 'z'), 255, 1, 231, 765, 3},
      {"1000 z, step 1", Bytes(1000, 'z'), 1, 1, 0, 996, 996},
  };
  for (const auto& f : kFigures) {
    SCOPED_TRACE(f.name);
    ReferenceCompressor model(Rel::k06, {1, 1, 0, 1, f.avan});
    model.compress(f.data);
    EXPECT_EQ(model.stats().flags0, f.flags0);
    EXPECT_EQ(model.stats().flags1, f.flags1);
    EXPECT_EQ(model.stats().matchedBytes, f.matched);
    EXPECT_EQ(model.stats().longestUnary, f.longestUnary);
  }
}

// ---------------------------------------------------------------------------------------------
// The implementation's flag model against the exact rule.

// Every pair of counts an entry can hold (each below 255), one context per pair.
TEST(Gen05b06Reference, FlagRatioOnEveryPairOfCounts) {
  gen05b_06::Dct dct;
  int doubleSumMatters = 0;
  for (uint32_t z = 0; z < 255; ++z) {
    for (uint32_t o = 0; o < 255; ++o) {
      const uint32_t cxt = z * 256 + o;
      for (uint32_t k = 0; k < z; ++k) dct.dupdate(cxt, 0);
      for (uint32_t k = 0; k < o; ++k) dct.dupdate(cxt, 1);
      ASSERT_EQ(dct.zeros(cxt), z);
      ASSERT_EQ(dct.ones(cxt), o);
      const FlagCounts e{static_cast<uint8_t>(z), static_cast<uint8_t>(o)};
      const Dyadic want = flagRatio(e);
      ASSERT_EQ(dct.dp(cxt), toLongDouble(want)) << "zeros " << z << " ones " << o;
      // The same sum kept in extended precision: the pairs on which the two readings part.
      const Dyadic wide =
          exact::roundQuotientToBits(num(int64_t{o}), ext(num(int64_t{z + o}) + tenthDouble()), 64);
      if (!(wide == want)) ++doubleSumMatters;
    }
  }
  EXPECT_GT(doubleSumMatters, 0);
}

// Long random flag sequences, each count passing 255 again and again from either side.
TEST(Gen05b06Reference, FlagCountsHalveAt255) {
  gen05b_06::Dct dct;
  std::mt19937 rng(8);
  const struct {
    uint32_t cxt;
    unsigned onesPer16;  // share of flags that are 1
  } kRuns[] = {{0, 0}, {1, 16}, {0xFFFFFF, 1}, {0x123456, 15}, {0x800000, 8}, {77, 12}};
  for (const auto& r : kRuns) {
    SCOPED_TRACE(r.cxt);
    FlagCounts e;
    int halvings = 0;
    for (int k = 0; k < 3000; ++k) {
      const int y = rng() % 16 < r.onesPer16 ? 1 : 0;
      const int before = e.zeros + e.ones;
      flagLearn(e, y);
      if (e.zeros + e.ones < before) ++halvings;
      dct.dupdate(r.cxt, y);
      ASSERT_EQ(dct.zeros(r.cxt), e.zeros) << "step " << k;
      ASSERT_EQ(dct.ones(r.cxt), e.ones) << "step " << k;
      ASSERT_EQ(dct.dp(r.cxt), toLongDouble(flagRatio(e))) << "step " << k;
    }
    EXPECT_GE(halvings, 10);
  }
}

// ---------------------------------------------------------------------------------------------
// Whole archives: the model against the implementation.

struct Case {
  const char* name;
  Bytes (*input)();
  Rel rel;
  Settings settings;
  uint32_t block;  // block length given to both sides
  int reach;       // paths the case must take: kMatch (a match coded), kFlush (brain 1 rebuilt)
};

constexpr int kMatch = 1, kFlush = 2;

constexpr uint32_t kF = kFormatBlock;

// memsize 1000000 (0.5b) and 1 (0.6) give the same 62,500-slot pool; 336 bytes is 0.5b's
// smallest, two clones between flushes. 0.6 reaches small pools only through the 32-bit product:
// 5,909,875 millions wrap to 704 bytes (B below), 2,495,376 to 1,024.
const Case kCases[] = {
    {"empty", noBytes, Rel::k05b, {1000000, 1, 1, 1, 1}, kF, 0},
    {"empty", noBytes, Rel::k06, {1, 1, 0, 0, 0}, kF, 0},
    {"three bytes, LZ on", fewBytes, Rel::k05b, {1000000, 1, 1, 1, 1}, kF, 0},
    {"abcabcabc, step 1", nineBytes, Rel::k05b, {1000000, 1, 1, 1, 1}, kF, kMatch},
    {"abcabcabc, step 1", nineBytes, Rel::k06, {1, 1, 0, 1, 1}, kF, kMatch},
    // LZ off.
    {"text, LZ off", textInput, Rel::k05b, {1000000, 1, 1, 0, 0}, kF, 0},
    {"text, LZ off", textInput, Rel::k06, {1, 1, 0, 0, 0}, kF, 0},
    {"random, LZ off", randomInput, Rel::k05b, {1000000, 1, 1, 0, 0}, kF, 0},
    {"random, LZ off", randomInput, Rel::k06, {1, 1, 0, 0, 0}, kF, 0},
    {"words, LZ off, limit 4 factor 16", wordsInput, Rel::k05b, {1000000, 4, 16, 0, 0}, kF, 0},
    {"words, LZ off, limit 6", wordsInput, Rel::k06, {1, 6, 0, 0, 0}, kF, 0},
    {"words, LZ off, limit 255/255", wordsInput, Rel::k05b, {1000000, 255, 255, 0, 0}, kF, 0},
    // LZ on, the three steps.
    {"text, step 1", textInput, Rel::k05b, {1000000, 1, 1, 1, 1}, kF, kMatch},
    {"text, step 4", textInput, Rel::k06, {1, 2, 0, 1, 4}, kF, kMatch},
    {"random, step 1", randomInput, Rel::k05b, {1000000, 1, 1, 1, 1}, kF, 0},
    {"random, step 1", randomInput, Rel::k06, {1, 1, 0, 1, 1}, kF, 0},
    {"run, step 1", runInput, Rel::k05b, {1000000, 1, 1, 1, 1}, kF, kMatch},
    {"run, step 1", runInput, Rel::k06, {1, 1, 0, 1, 1}, kF, kMatch},
    {"run, step 4", runInput, Rel::k05b, {1000000, 2, 1, 1, 4}, kF, kMatch},
    {"run, step 255", runInput, Rel::k06, {1, 1, 0, 1, 255}, kF, kMatch},
    {"abc, step 1", abcInput, Rel::k06, {1, 1, 0, 1, 1}, kF, kMatch},
    {"abc, step 4", abcInput, Rel::k05b, {1000000, 1, 2, 1, 4}, kF, kMatch},
    {"abc, step 255", abcInput, Rel::k05b, {1000000, 1, 1, 1, 255}, kF, kMatch},
    {"phrases, step 1", phrasesInput, Rel::k05b, {1000000, 1, 1, 1, 1}, kF, kMatch},
    {"phrases, step 1", phrasesInput, Rel::k06, {1, 1, 0, 1, 1}, kF, kMatch},
    {"phrases, step 4, limit 8/32", phrasesInput, Rel::k05b, {1000000, 8, 32, 1, 4}, kF, kMatch},
    {"phrases, step 4, limit 12", phrasesInput, Rel::k06, {1, 12, 0, 1, 4}, kF, kMatch},
    {"phrases, step 255", phrasesInput, Rel::k06, {1, 3, 0, 1, 255}, kF, 0},
    {"words, step 1", wordsInput, Rel::k06, {1, 1, 0, 1, 1}, kF, kMatch},
    {"words, step 4", wordsInput, Rel::k05b, {1000000, 1, 1, 1, 4}, kF, kMatch},
    {"patchwork, step 1", patchworkInput, Rel::k05b, {1000000, 1, 1, 1, 1}, kF, kMatch},
    {"patchwork, step 1, limit 255", patchworkInput, Rel::k06, {1, 255, 0, 1, 1}, kF, kMatch},
    {"patchwork, step 4", patchworkInput, Rel::k06, {1, 1, 0, 1, 4}, kF, kMatch},
    // Short blocks: matches cut at block ends, the table forgotten, the models kept.
    {"phrases, blocks of 300, step 1", phrasesInput, Rel::k05b, {1000000, 1, 1, 1, 1}, 300, kMatch},
    {"run, blocks of 257, step 4", runInput, Rel::k06, {1, 1, 0, 1, 4}, 257, kMatch},
    {"text, blocks of 100, LZ off", textInput, Rel::k06, {1, 1, 0, 0, 0}, 100, 0},
    // Tiny brain-1 pools (0.5b counts bytes): rebuilt again and again, mid-byte too, during
    // literals and during a match's learning alike.
    {"text, 336 B pool, LZ off", textInput, Rel::k05b, {336, 1, 1, 0, 0}, kF, kFlush},
    {"words, 1000 B pool, LZ off", wordsInput, Rel::k05b, {1000, 1, 1, 0, 0}, kF, kFlush},
    {"phrases, 336 B pool, step 1",
     phrasesInput,
     Rel::k05b,
     {336, 1, 1, 1, 1},
     kF,
     kMatch | kFlush},
    {"run, 500 B pool, step 1", runInput, Rel::k05b, {500, 1, 1, 1, 1}, kF, kMatch | kFlush},
    {"patchwork, 777 B pool, step 4",
     patchworkInput,
     Rel::k05b,
     {777, 1, 2, 1, 4},
     kF,
     kMatch | kFlush},
    {"text, 704 B pool, LZ off", textInput, Rel::k06, {5909875, 1, 0, 0, 0}, kF, kFlush},
    {"phrases, 704 B pool, step 1",
     phrasesInput,
     Rel::k06,
     {5909875, 1, 0, 1, 1},
     kF,
     kMatch | kFlush},
    {"patchwork, 1024 B pool, step 4",
     patchworkInput,
     Rel::k06,
     {2495376, 1, 0, 1, 4},
     kF,
     kMatch | kFlush},
    {"long run, smallest pool, LZ off", longRunInput, Rel::k06, {1, 1, 0, 0, 0}, kF, kFlush},
};

TEST(Gen05b06Reference, ArchivesMatchTheModel) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + ", release " + relName(c.rel));
    const Bytes data = c.input();
    ReferenceCompressor model(c.rel, c.settings, c.block);
    const Bytes want = model.compress(data);
    gen05b_06::RunStats got;
    const ::testing::AssertionResult same =
        sameArchive(want, implCompress(c.rel, data, c.settings, c.block, &got));
    EXPECT_TRUE(same);
    // The decoder walks the same model steps back (it throws on an archive it cannot consume).
    if (same) {
      EXPECT_EQ(implDecompress(c.rel, want, c.block), data);
    }
    const RefStats& s = model.stats();
    EXPECT_EQ(got.builds1, 1 + s.flushes1);
    EXPECT_EQ(got.builds2, 1 + s.flushes2);
    if (c.reach & kMatch) {
      EXPECT_GT(s.flags0, 0u);
    }
    if (c.reach & kFlush) {
      EXPECT_GT(s.flushes1, 0u);
    }
  }
}

// Seeded mixtures of inputs and settings, for combinations the table does not name: small
// alphabets, copies of every length, runs, odd steps and block lengths, small pools.
using kesto::reffloat::mixedInput;

TEST(Gen05b06Reference, SeededMixturesMatchTheModel) {
  const uint32_t kLimits[] = {1, 1, 2, 3, 5, 20, 255};
  const uint32_t kFactors[] = {1, 2, 7, 64, 255};
  const uint32_t kSteps[] = {1, 2, 3, 4, 7, 16, 255};
  const uint32_t kPools06[] = {1, 3, 657130, 2495376, 5909875};
  uint64_t matches = 0, flushes = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const Rel rel = seed % 2 ? Rel::k05b : Rel::k06;
    Settings s;
    s.memsize = rel == Rel::k05b ? (rng() % 3 ? 336 + rng() % 3000 : 1000000) : kPools06[rng() % 5];
    s.limit = kLimits[rng() % 7];
    s.factor = rel == Rel::k05b ? kFactors[rng() % 5] : 0;
    s.lz = seed % 5 == 0 ? 0 : 1;
    s.avan = s.lz ? kSteps[rng() % 7] : 0;
    const uint32_t block = rng() % 2 ? kFormatBlock : 50 + rng() % 700;
    const Bytes data = mixedInput(rng, 800 + rng() % 1200);
    ReferenceCompressor model(rel, s, block);
    const Bytes want = model.compress(data);
    gen05b_06::RunStats got;
    EXPECT_TRUE(sameArchive(want, implCompress(rel, data, s, block, &got)));
    EXPECT_EQ(got.builds1, 1 + model.stats().flushes1);
    matches += model.stats().flags0;
    flushes += model.stats().flushes1;
  }
  EXPECT_GT(matches, 100u);
  EXPECT_GT(flushes, 100u);
}

}  // namespace
