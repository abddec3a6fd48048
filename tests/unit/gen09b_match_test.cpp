// The 0.9B match stage on the shared one: the two-byte hash with its offset and shift, the
// dictionary hash, the candidate test, the match brain's entry in grid 2, the table entry after
// every unit, and round trips of whole blocks with the coder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/arithmetic_coder.h"
#include "core/byte_io.h"
#include "core/match_stage.h"
#include "gen09b/profiles.h"
#include "gen09b/settings.h"
#include "test_support.h"

namespace {

using gen09b::Brain09b;
using gen09b::Match09b;
using gen09b::MatchParams;
using kesto::Progress;
using Pool = kesto::integer_brain::Brain<Brain09b>;
using Stage = kesto::MatchStage<kesto::integer_brain::BrainPair<Brain09b>, Match09b, gen09b::Coder>;
using Coder = kesto::ArithmeticCoder<gen09b::Coder>;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kGrid2 = 65536;

MatchParams params(uint32_t avan, uint32_t lzback, uint32_t lzshift, uint32_t lzctx,
                   int exeat = kesto::kExeatNone) {
  MatchParams m;
  m.lz = true, m.avan = avan, m.lzback = lzback, m.lzshift = lzshift, m.lzctx = lzctx;
  m.exeat = exeat;
  return m;
}

MatchParams ofProfile(int type, uint32_t avan) {
  const gen09b::TypeProfile& p = gen09b::kProfiles[type];
  return params(avan, p.lzback, p.lzshift, p.lzctx, p.exeat);
}

TEST(Gen09bHash, TwoBytesAtAnOffset) {
  const Bytes b = {0x12, 0x34, 0x56, 0x78, 0x9A};
  struct Case {
    const char* what;
    uint32_t pos, lzback, lzshift, want;
  };
  const Case kCases[] = {
      {"default: the two bytes before, low first", 4, 2, 0, 0x56 + 256 * 0x78},
      {"lzshift 8 keeps only the byte at pos - lzback + 1", 4, 2, 8, 0x78},
      {"lzshift 4", 4, 2, 4, (0x56 + 256 * 0x78) >> 4},
      {"lzback 3 skips the byte just before pos", 4, 3, 0, 0x34 + 256 * 0x56},
      {"pos 0: both bytes before the block count as 0", 0, 2, 0, 0},
      {"pos 1: the low byte is before the block", 1, 2, 0, 256 * 0x12},
      {"lzback 3 at pos 2", 2, 3, 0, 256 * 0x12},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Match09b::hash(b.data(), c.pos, params(1, c.lzback, c.lzshift, 2)), c.want);
  }
  const Bytes ff = {0xFF, 0xFF};
  EXPECT_EQ(Match09b::hash(ff.data(), 2, params(1, 2, 0, 2)), 65535u);
}

TEST(Gen09bHash, Dictionary) {
  const Bytes b = {0xFF, 0x00, 0xC0, 0x7F, 0x40};
  struct Case {
    uint32_t pos, want;
  };
  const Case kCases[] = {
      {0, 0},          // no bytes before: both count as 0
      {1, 3},          // (0, FF)
      {2, 4 * 3 + 0},  // FF 00
      {3, 4 * 0 + 3},  // 00 C0
      {4, 4 * 3 + 1},  // C0 7F
      {5, 4 * 1 + 1},  // 7F 40
  };
  const MatchParams dict = ofProfile(3, 1);
  ASSERT_EQ(dict.exeat, kesto::kExeatDictionary);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(Match09b::hash(b.data(), c.pos, dict), c.want);
  }
}

// Unit starts after the first, as the progress check sees them with a step of 0.
struct Coded {
  Bytes archive;
  std::vector<uint64_t> starts;
};

Progress recording(std::vector<uint64_t>* starts) {
  Progress p;
  p.step = 0;
  p.ctx = starts;
  p.report = [](void* ctx, uint64_t where, uint64_t) {
    static_cast<std::vector<uint64_t>*>(ctx)->push_back(where);
  };
  return p;
}

Pool freshPool() {
  Pool brain(kesto::integer_brain::poolBytes(3));
  brain.setThresholds(2 * 256, 256);
  return brain;
}

Coded encode(Pool& brain, const Bytes& block, const MatchParams& m) {
  Coded out;
  Stage stage;
  Coder coder;
  Progress p = recording(&out.starts);
  kesto::ByteWriter w(&out.archive);
  stage.encodeBlock(brain.state(), coder, w, block.data(), static_cast<uint32_t>(block.size()), m,
                    p);
  coder.flush(w);
  w.finish();
  return out;
}

Coded encode(const Bytes& block, const MatchParams& m) {
  Pool brain = freshPool();
  return encode(brain, block, m);
}

Bytes decode(const Bytes& archive, size_t n, const MatchParams& m) {
  Pool brain = freshPool();
  Stage stage;
  Coder coder;
  Progress p;
  Bytes block(n);
  kesto::ByteReader r(archive.data(), archive.size(), "test.k");
  coder.start(r);
  stage.decodeBlock(brain.state(), coder, r, block.data(), static_cast<uint32_t>(n), m, p);
  EXPECT_TRUE(r.atEnd());
  return block;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Units at 0 … 3 are entered too: at 5 the hash of "xy" finds the unit at 2 (candidate 3 ≥
// lzctx + 1 = 3, context B[0 … 1] = B[3 … 4]), and the match covers the four bytes left.
TEST(Gen09bMatchStage, EveryUnitIsEntered) {
  const Bytes block = text("xyQxyQxyQ");
  Coded c = encode(block, ofProfile(0, 1));
  EXPECT_EQ(c.starts, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(decode(c.archive, block.size(), ofProfile(0, 1)), block);
}

// With lzctx 1 a candidate needs only 2: the unit at 1 is the first usable source. In a run of
// zeros the unit at 1 finds the unit at 0 (candidate 1, too small) and codes a literal; the unit
// at 2 finds the unit at 1 and matches to the end.
TEST(Gen09bMatchStage, CandidateNeedsLzctxPlusOne) {
  const MatchParams m = params(1, 2, 0, 1);
  const Bytes zeros(8, 0);
  Coded c = encode(zeros, m);
  EXPECT_EQ(c.starts, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(decode(c.archive, zeros.size(), m), zeros);
  // With lzctx 2 the unit at 2 finds candidate 2 < 3 and codes a literal; 3 matches.
  Coded c2 = encode(zeros, params(1, 2, 0, 2));
  EXPECT_EQ(c2.starts, (std::vector<uint64_t>{1, 2, 3}));
}

// Every attempt enters the match brain at 65,536 + rc1 in grid 2; the literal grid and the rest
// of grid 2 only change where literals and later bits go.
TEST(Gen09bMatchStage, MatchBrainStartsInGrid2) {
  const Bytes block = text("xyQxyQxyQ");
  Pool brain = freshPool();
  Coded c = encode(brain, block, ofProfile(0, 1));
  const uint32_t rc1 = 'x' + 256 * 'y';
  // The one attempt, at 5, coded R = 4 as 1 1 0 0 1: its first bit, a 1, at the entry node.
  const kesto::integer_brain::Node& entry = brain.at(kGrid2 + rc1);
  EXPECT_EQ(entry.cxt[0], 256);
  EXPECT_EQ(entry.cxt[1], 512);
  // The same index in grid 1 is a literal-brain node no literal reached.
  EXPECT_EQ(brain.at(rc1).cxt[0], 256);
  EXPECT_EQ(brain.at(rc1).cxt[1], 256);
  EXPECT_EQ(brain.at(kGrid2).cxt[0], 256);  // rc1 0 never attempted
}

TEST(Gen09bMatchStage, LzOffCodesLiteralsOnly) {
  MatchParams off = ofProfile(0, 1);
  off.lz = false;
  const Bytes block = text("xyQxyQxyQ");
  Pool brain = freshPool();
  Coded c = encode(brain, block, off);
  EXPECT_EQ(c.starts, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(brain.at(kGrid2 + 'x' + 256 * 'y').cxt[1], 256);  // match brain untouched
  EXPECT_EQ(brain.state().wizard2, kGrid2);
  EXPECT_EQ(decode(c.archive, block.size(), off), block);
}

TEST(Gen09bMatchStage, EmptyBlockFlushesFFFFFF) {
  EXPECT_EQ(encode(Bytes(), ofProfile(0, 1)).archive, (Bytes{0xFF, 0xFF, 0xFF}));
}

// Runs, repeats of earlier stretches and noise, coded with every profile's hash and with steps
// 1, 2 and 255, and without matches.
TEST(Gen09bMatchStage, RoundTrips) {
  Bytes block;
  for (uint32_t k = 1; k < 120; ++k) {
    Bytes noise = kesto::test::randomBytes(k % 13, k);
    block.insert(block.end(), noise.begin(), noise.end());
    block.insert(block.end(), 3 * k, static_cast<uint8_t>(k));
    size_t from = block.size() / 3;
    for (uint32_t i = 0; i < 5 * k; ++i) block.push_back(block[from + i]);
  }
  for (int type = 0; type < gen09b::kTypeCount; ++type) {
    for (uint32_t avan : {1u, 2u, 255u}) {
      SCOPED_TRACE(std::to_string(type) + " step " + std::to_string(avan));
      const MatchParams m = ofProfile(type, avan);
      EXPECT_EQ(decode(encode(block, m).archive, block.size(), m), block);
    }
  }
  MatchParams off = ofProfile(0, 1);
  off.lz = false;
  EXPECT_EQ(decode(encode(block, off).archive, block.size(), off), block);
}

}  // namespace
