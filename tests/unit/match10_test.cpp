#include "core/match_stage.h"
#include "gen10/traits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"
#include "test_support.h"

namespace {

using kesto::integer_brain::Brain;
using gen10::Brain10;
using gen10::Match10;
using kesto::MatchParams;
using kesto::Progress;
using Stage = kesto::MatchStage<kesto::integer_brain::BrainPair<Brain10>, Match10, kesto::Coder10>;
using Coder = kesto::ArithmeticCoder<kesto::Coder10>;
using Bytes = std::vector<uint8_t>;

MatchParams defaultProfile() {  // type 0: avan 6, lzctx 3
  MatchParams m;
  m.lz = true, m.avan = 6, m.lzctx = 3;
  return m;
}

// Collects the start of every unit after the first: with a progress step of 0 the check fires
// once per unit, except at position 0.
struct UnitStarts {
  std::vector<uint64_t> starts;
  Progress progress() {
    Progress p;
    p.step = 0;
    p.ctx = this;
    p.report = [](void* ctx, uint64_t where, uint64_t) {
      static_cast<UnitStarts*>(ctx)->starts.push_back(where);
    };
    return p;
  }
};

struct Coded {
  Bytes archive;
  std::vector<uint64_t> starts;
};

Coded encode(Brain<Brain10>& brain, Stage& stage, const Bytes& block, const MatchParams& m) {
  Coded out;
  Coder coder;
  UnitStarts units;
  Progress p = units.progress();
  {
    kesto::ByteWriter w(&out.archive);
    stage.encodeBlock(brain.state(), coder, w, block.data(), static_cast<uint32_t>(block.size()),
                      m, p);
    coder.flush(w);
    w.finish();
  }
  out.starts = units.starts;
  return out;
}

Coded encode(const Bytes& block, const MatchParams& m) {
  Brain<Brain10> brain(kesto::integer_brain::poolBytes(55));
  brain.setThresholds(3 * 64, 64);
  Stage stage;
  return encode(brain, stage, block, m);
}

Bytes decode(const Bytes& archive, uint32_t n, const MatchParams& m) {
  Brain<Brain10> brain(kesto::integer_brain::poolBytes(55));
  brain.setThresholds(3 * 64, 64);
  Stage stage;
  Coder coder;
  Progress p;
  Bytes block(n);
  kesto::ByteReader r(archive.data(), archive.size(), "test.k");
  coder.start(r);
  stage.decodeBlock(brain.state(), coder, r, block.data(), n, m, p);
  EXPECT_TRUE(r.atEnd());
  return block;
}

TEST(Match10Hash, ThreePrecedingBytes) {
  const MatchParams m = defaultProfile();
  const Bytes b = {0, 0, 0, 255, 255, 255, 1, 2, 3};
  struct Case {
    uint32_t pos, want;
  };
  const Case kCases[] = {
      {0, 170}, {1, 170}, {2, 170},  // fewer than three bytes before
      {3, 1376256},                  // 0, 0, 0
      {6, 1376256 + 1024 * 255 + 32 * 255 + 255},
      {9, 1376256 + 1024 * 1 + 32 * 2 + 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(Match10::hash(b.data(), c.pos, m), c.want);
  }
}

TEST(Match10Hash, Dictionary) {
  MatchParams m;
  m.lz = true, m.avan = 1, m.lzctx = 1, m.exeat = 2;
  const Bytes b = {0xFF, 0xFF, 0x00, 0xC0, 0x7F, 0x40};
  struct Case {
    uint32_t pos, want;
  };
  const Case kCases[] = {
      {0, 170}, {2, 170},   // short of three bytes: the plain hash's start value
      {3, 4 * 3 + 0},       // FF 00
      {4, 4 * 0 + 3},       // 00 C0
      {5, 4 * 3 + 1},       // C0 7F
      {6, 4 * 1 + 1},       // 7F 40
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(Match10::hash(b.data(), c.pos, m), c.want);
  }
}

TEST(Match10LengthCode, Table) {
  struct Case {
    uint32_t r;
    std::string bits;
  };
  const Case kCases[] = {
      {1, "100"},     {2, "101"},     {3, "11000"},     {4, "11001"},    {6, "11011"},
      {7, "1110000"}, {14, "1110111"}, {15, "111100000"}, {165, "111111100100110"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.r);
    std::string got;
    kesto::lengthCode(c.r, [&](int y) { got += static_cast<char>('0' + y); });
    EXPECT_EQ(got, c.bits);
  }
}

// 1,000 zero bytes, default profile: literals at 0 … 5; at 6 a match of 165 steps from rposo 5
// (an overlapping copy) up to 995; at 996 … 999 matches are tried but no step fits, so each codes
// one 0 with the match brain and a literal.
TEST(Match10Block, ThousandZeroBytes) {
  const Bytes block(1000, 0);
  Brain<Brain10> brain(kesto::integer_brain::poolBytes(55));
  brain.setThresholds(3 * 64, 64);
  Stage stage;
  Coded c = encode(brain, stage, block, defaultProfile());

  const std::vector<uint64_t> want = {1, 2, 3, 4, 5, 6, 996, 997, 998, 999};
  EXPECT_EQ(c.starts, want);

  // Every attempt entered the match brain at the hash of 0, 0, 0. The attempt at 6 began with a
  // 1 there; the four at 996 … 999 each coded a single 0 there.
  const kesto::integer_brain::Node& entry = brain.at(1376256);
  EXPECT_EQ(entry.cxt[1], 64 + 64);
  EXPECT_EQ(entry.cxt[0], 64 + 4 * 64);

  EXPECT_EQ(decode(c.archive, 1000, defaultProfile()), block);
}

TEST(Match10Block, FourBytesOrFewerNeverTryAMatch) {
  MatchParams off = defaultProfile();
  off.lz = false;
  for (size_t n = 0; n <= 4; ++n) {
    SCOPED_TRACE(n);
    Bytes block(n, 'a');
    Coded with = encode(block, defaultProfile());
    Coded without = encode(block, off);
    EXPECT_EQ(with.archive, without.archive);
    EXPECT_EQ(decode(with.archive, static_cast<uint32_t>(n), defaultProfile()), block);
  }
  // Whereas a longer run does match and codes differently.
  Bytes run(40, 'a');
  EXPECT_NE(encode(run, defaultProfile()).archive, encode(run, off).archive);
}

TEST(Match10Block, NoWholeStepLeft) {
  // 9 zero bytes with a step of 6: the attempt at 6 finds 3 bytes left, R = 0.
  Coded c = encode(Bytes(9, 0), defaultProfile());
  EXPECT_EQ(c.starts, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(decode(c.archive, 9, defaultProfile()), Bytes(9, 0));
}

TEST(Match10Block, RoundTrips) {
  struct Case {
    const char* what;
    MatchParams m;
  };
  MatchParams text = defaultProfile();
  text.avan = 12;
  MatchParams dict;
  dict.lz = true, dict.avan = 1, dict.lzctx = 1, dict.exeat = 2;
  MatchParams exe;
  exe.lz = true, exe.avan = 2, exe.lzctx = 2;
  MatchParams off;
  const Case kCases[] = {{"default", defaultProfile()}, {"text", text}, {"dictionary", dict},
                         {"exe", exe}, {"no matches", off}};
  // Runs, repeats of earlier stretches (lengths across several length-code groups, source
  // overlapping or not) and noise between them.
  Bytes block;
  for (uint32_t k = 1; k < 120; ++k) {
    Bytes noise = kesto::test::randomBytes(k % 13, k);
    block.insert(block.end(), noise.begin(), noise.end());
    block.insert(block.end(), k, static_cast<uint8_t>(k));
    size_t from = block.size() / 3;
    for (uint32_t i = 0; i < 3 * k; ++i) block.push_back(block[from + i]);
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Coded coded = encode(block, c.m);
    EXPECT_EQ(decode(coded.archive, static_cast<uint32_t>(block.size()), c.m), block);
  }
}

// Blocks in a row share the brain and the coder; with the stage off nothing else carries over,
// so two blocks code exactly as the one block they make together, and decode back block by block.
TEST(Match10Block, StageOffCarriesTheBrainIntoTheNextBlock) {
  Bytes phrases = kesto::test::randomBytes(40, 3);
  Bytes whole;
  for (uint32_t k = 0; k < 400; ++k) whole.push_back(phrases[(k * 7) % 40] ^ (k % 5 == 0));
  const Bytes first(whole.begin(), whole.begin() + 150), second(whole.begin() + 150, whole.end());
  const MatchParams off;

  auto run = [&](auto&& code) {
    Brain<Brain10> brain(kesto::integer_brain::poolBytes(55));
    brain.setThresholds(64, 64);  // low enough to clone within these bytes
    Stage stage;
    Coder coder;
    Progress p;
    code(brain, stage, coder, p);
  };
  Bytes split, joined;
  run([&](Brain<Brain10>& brain, Stage& stage, Coder& coder, Progress& p) {
    kesto::ByteWriter w(&split);
    for (const Bytes* b : {&first, &second})
      stage.encodeBlock(brain.state(), coder, w, b->data(), static_cast<uint32_t>(b->size()), off,
                        p);
    coder.flush(w);
    w.finish();
  });
  run([&](Brain<Brain10>& brain, Stage& stage, Coder& coder, Progress& p) {
    kesto::ByteWriter w(&joined);
    stage.encodeBlock(brain.state(), coder, w, whole.data(), static_cast<uint32_t>(whole.size()),
                      off, p);
    coder.flush(w);
    w.finish();
  });
  EXPECT_EQ(split, joined);

  run([&](Brain<Brain10>& brain, Stage& stage, Coder& coder, Progress& p) {
    kesto::ByteReader r(split.data(), split.size(), "test.k");
    coder.start(r);
    for (const Bytes* want : {&first, &second}) {
      Bytes got(want->size());
      stage.decodeBlock(brain.state(), coder, r, got.data(), static_cast<uint32_t>(got.size()), off,
                        p);
      EXPECT_EQ(got, *want);
    }
    EXPECT_TRUE(r.atEnd());
  });
}

TEST(Match10Block, DecodedMatchPastTheBlockEndIsDamage) {
  // Coded as a 20-byte block: a match of 2 steps at 6. Read as a 10-byte block, that match
  // would run past the end.
  Coded c = encode(Bytes(20, 0), defaultProfile());
  try {
    decode(c.archive, 10, defaultProfile());
    FAIL() << "no damage reported";
  } catch (const kesto::Failure& f) {
    EXPECT_EQ(f.kind, kesto::Failure::Kind::kDamaged);
    EXPECT_EQ(f.name, "test.k");
  }
}

}  // namespace
