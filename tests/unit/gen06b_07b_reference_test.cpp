// The exact model of 0.6b, 0.6c, 0.7 and 0.7b (tests/support/ref06b_07b) on the figures of the
// format worked out by hand, and compared archive for archive with the programs kesto06b,
// kesto06c, kesto07 and kesto07b. The model shares no code with the programs, so a rule read
// wrongly on both their encoding and their decoding side shows up as the first differing byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gen06b_07b/driver.h"
#include "ref06b_07b.h"
#include "ref_common.h"
#include "ref_float.h"
#include "ref_harness.h"

namespace {

using kesto::ref06b07b::Release;
using kesto::ref06b07b::Settings;
using kesto::ref06b07b::Stats;
using kesto::reffloat::FloatGrid;
using kesto::test::Bytes;

Settings off(uint32_t memsize, uint32_t limit) { return {memsize, limit, 0, 0}; }
Settings on(uint32_t memsize, uint32_t limit, uint32_t step) { return {memsize, limit, 1, step}; }

Bytes model(Release rel, const Bytes& data, const std::string& name, const Settings& s,
            Stats* st = nullptr) {
  return kesto::ref06b07b::compress(rel, data, name, s, st);
}

// ---------------------------------------------------------------------------------------------
// The model on figures of the format.

// Bytes written as hex digits, blanks ignored.
Bytes hexBytes(const std::string& s) {
  Bytes b;
  std::string digits;
  for (char ch : s) {
    if (ch != ' ') digits += ch;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    b.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return b;
}

// Header, the name from 0.6c on, and FF FF FF.
TEST(Gen06b07bReference, EmptyArchives) {
  const struct {
    Release rel;  // and 0.7b for the later releases
    bool lz;
    Bytes want;
  } kRows[] = {
      // filesize (8), memsize, limit, LZ (4 each), the step with LZ, the name from 0.6c on.
      {Release::k06b, false, hexBytes("0000000000000000 03000000 07000000 00000000 FFFFFF")},
      {Release::k06b, true,
       hexBytes("0000000000000000 03000000 07000000 01000000 FF000000 FFFFFF")},
      {Release::k06c, false,
       hexBytes("0000000000000000 03000000 07000000 00000000 05652E747874 FFFFFF")},
      {Release::k07, true,
       hexBytes("0000000000000000 03000000 07000000 01000000 FF000000 05652E747874 FFFFFF")},
  };
  for (const auto& r : kRows) {
    for (Release rel : {r.rel, r.rel == Release::k06b ? r.rel : Release::k07b}) {
      SCOPED_TRACE(kesto::ref06b07b::releaseName(rel));
      EXPECT_EQ(model(rel, {}, "e.txt", r.lz ? on(3, 7, 255) : off(3, 7)), r.want);
    }
  }
  EXPECT_EQ(model(Release::k06b, {}, "e", off(3, 7)).size(), 23u);
  EXPECT_EQ(model(Release::k07b, {}, "e", on(3, 7, 1)).size(), 29u);
}

// At limit 1 a fresh node's transition (c 1, target total 2, own total 2) clones under rule A
// but fails rule B's first test, 1 >= 1 + 1/4. So the first byte of a file clones under rule A at
// every other bit (a clone starts at counts 1/2, below the limit, and leads back to fresh grid
// nodes): four clones; rule B holds back all eight.
TEST(Gen06b07bReference, CloneRulesOnAFreshNode) {
  const struct {
    Release rel;
    uint64_t clones, held;
  } kRows[] = {
      {Release::k06b, 4, 0}, {Release::k06c, 0, 8}, {Release::k07, 0, 8}, {Release::k07b, 0, 8}};
  for (const auto& r : kRows) {
    SCOPED_TRACE(kesto::ref06b07b::releaseName(r.rel));
    Stats st;
    model(r.rel, {'A'}, "a", off(3, 1), &st);
    EXPECT_EQ(st.clones1, r.clones);
    EXPECT_EQ(st.ruleBHeld, r.held);
  }
}

// A fresh node predicts one half: the first bit of a file splits the range in the middle. A
// fresh flag entry predicts 0: a first flag of 1 leaves the range a single value.
TEST(Gen06b07bReference, FreshPredictions) {
  const exact::Dyadic half =
      exact::roundQuotientToBits(exact::Dyadic::fromInt(1), exact::Dyadic::fromInt(2), 64);
  EXPECT_EQ(kesto::reffloat::splitReal(0, 0xFFFFFF, half, nullptr, 53), 0x7FFFFFu);
  EXPECT_TRUE(kesto::reffloat::flagRatio({}).isZero());
}

// abcabcabc with step 1: literals at 0 to 5, then one match of 3 from position 3. A run of one
// value: literals at 0 to 3, one match from 4 of the largest multiple of the step that fits, then
// a flag 1 and a literal for each byte left over. The same in every release and profile, except
// that the contexts of the high four bits make abc's positions 3 to 5 one context.
TEST(Gen06b07bReference, MatchFigures) {
  const struct {
    const char* label;
    Bytes data;
    uint32_t avan;
    bool wholeBytes;  // only for contexts of at least 20 bits
    uint64_t flags0, flags1, matched;
  } kFigures[] = {
      {"abcabcabc", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}, 1, true, 1, 0, 3},
      {"1000 z, step 7", Bytes(1000, 'z'), 7, false, 1, 2, 994},
      {"1000 z, step 255", Bytes(1000, 'z'), 255, false, 1, 231, 765},
  };
  for (const auto& f : kFigures) {
    for (Release rel : {Release::k06b, Release::k06c, Release::k07, Release::k07b}) {
      for (const char* name : {"f", "f.txt", "f.log"}) {
        const std::string n = name;
        const bool coarse = n == "f.txt" || (n == "f.log" && rel == Release::k06c);
        if (f.wholeBytes && coarse) continue;
        SCOPED_TRACE(std::string(f.label) + ", " + kesto::ref06b07b::releaseName(rel) + ", " +
                     name);
        Stats st;
        model(rel, f.data, name, on(3, 1, f.avan), &st);
        EXPECT_EQ(st.flags0, f.flags0);
        EXPECT_EQ(st.flags1, f.flags1);
        EXPECT_EQ(st.matchedBytes, f.matched);
      }
    }
  }
}

// The grid links at the tree boundaries and on the extra row of the square grids.
TEST(Gen06b07bReference, GridLinks) {
  const struct {
    uint32_t columns, rows, row, column, zero, one;
  } kLinks[] = {
      // Last inner row of a tree, then the first leaf row, then the last leaf row.
      {1024, 1024, 510, 7, 1021 * 1024 + 7, 1022 * 1024 + 7},
      {1024, 1024, 511, 7, 512, 0},
      {1024, 1024, 1022, 0, 1023, 511},
      {1024, 1024, 1023, 5, 1024, 512},  // extra row: node(1, 0) and node(0, 512)
      {4096, 4096, 2046, 4095, 4093 * 4096 + 4095, 4094 * 4096 + 4095},
      {4096, 4096, 2047, 3, 2048, 0},
      {4096, 4096, 4094, 9, 4095, 2047},
      {4096, 4096, 4095, 4095, 4096, 2048},  // extra row: node(1, 0) and node(0, 2048)
      {256, 255, 126, 1, 253 * 256 + 1, 254 * 256 + 1},
      {256, 255, 127, 1, 128, 0},
      {256, 255, 254, 255, 255, 127},
  };
  for (const auto& l : kLinks) {
    SCOPED_TRACE(std::to_string(l.columns) + " columns, node(" + std::to_string(l.row) + ", " +
                 std::to_string(l.column) + ")");
    FloatGrid g(1.0f, l.columns, l.rows);
    const kesto::reffloat::RefNode& n = g.node(l.row * l.columns + l.column);
    EXPECT_EQ(n.ahead[0], l.zero);
    EXPECT_EQ(n.ahead[1], l.one);
    EXPECT_EQ(n.cxt[0], 1.0f);
    EXPECT_EQ(n.cxt[1], 1.0f);
  }
  // The 256-column grid has no extra row.
  FloatGrid g(1.0f);
  EXPECT_THROW(g.node(255 * 256), std::logic_error);
}

// The replay length after a flush at `pos`: memsize * 20,000 when below pos, else the largest
// multiple of 16 below pos, and nothing in the first 16 positions or when the product wraps
// negative.
TEST(Gen06b07bReference, ReplayLengths) {
  const struct {
    uint32_t memsize, pos, R;
  } kRows[] = {{2, 100000, 40000},
               {2, 40001, 40000},
               {2, 40000, 39984},
               {2, 17, 16},
               {2, 16, 0},
               {2, 1, 0},
               {2, 0, 0},
               {256, 33, 32},
               {0, 500, 0},
               {200000, 9000000, 0},
               {107374, 2147480001u, 2147480000u}};
  for (const auto& r : kRows) {
    EXPECT_EQ(kesto::ref06b07b::replayLength(r.memsize, r.pos), r.R)
        << "memsize " << r.memsize << " pos " << r.pos;
  }
}

// ---------------------------------------------------------------------------------------------
// Whole archives: the model against the programs.

std::vector<std::string> args(const Settings& s) {
  std::vector<std::string> a = {std::to_string(s.memsize), std::to_string(s.limit),
                                std::to_string(s.LZ)};
  if (s.LZ == 1) a.push_back(std::to_string(s.avan));
  return a;
}

// The program restores the model's archive (0.6b under a name given, the later releases under
// the stored one).
Bytes restore(Release rel, const Bytes& archive, const std::string& name) {
  kesto::test::ScratchDir dir;
  kesto::test::writeFile(dir.file("arc"), archive);
  std::vector<std::string> cmd = {"d", "arc"};
  if (rel == Release::k06b) cmd.push_back("restored");
  const auto r = kesto::test::runProgram(kesto::ref06b07b::programName(rel), cmd, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return kesto::test::readFile(dir.file(rel == Release::k06b ? "restored" : name));
}

// Paths a case must take, checked on the model's counts.
enum Reach : unsigned {
  kMatch = 1,         // a match coded
  kFlagOne = 2,       // a candidate refused with flag 1
  kFlush1 = 4,        // brain 1 rebuilt
  kReplay = 8,        // 0.7b: bytes replayed after a flush
  kEmptyReplay = 16,  // 0.7b: a flush with nothing to replay
  kPastLimit = 32,    // 0.7b: clones past maxbranch before the byte ends
  kRefused = 64,      // 0.7b: a replay step whose clone the full pool refused
  kExtraRow = 128,    // brain 2 placed on the last row of its grid
  kHeld = 256,        // rule B held back a clone rule A would make
  kCalls = 512,       // call operands transformed
  kSubnormal = 1024,  // counts stored as subnormal floats
};

void expectReached(unsigned reach, const Stats& st) {
  const struct {
    Reach bit;
    uint64_t count;
    const char* what;
  } kChecks[] = {
      {kMatch, st.flags0, "matches"},
      {kFlagOne, st.flags1, "flag-1 literals"},
      {kFlush1, st.flushes1, "brain 1 flushes"},
      {kReplay, st.replayedBytes, "replayed bytes"},
      {kEmptyReplay, st.emptyReplays, "empty replays"},
      {kPastLimit, st.clonesPastLimit, "clones past maxbranch"},
      {kRefused, st.replayCloneRefusals, "clones refused in a replay"},
      {kExtraRow, st.extraRowPlacements, "placements on the extra row"},
      {kHeld, st.ruleBHeld, "clones held back by rule B"},
      {kCalls, st.transformed, "transformed operands"},
      {kSubnormal, st.subnormalCounts, "subnormal counts"},
  };
  for (const auto& c : kChecks) {
    if (reach & c.bit) {
      EXPECT_GT(c.count, 0u) << c.what;
    }
  }
}

struct Case {
  const char* label;
  Release rel;
  std::string name;
  Bytes data;
  Settings settings;
  unsigned reach;
};

Stats expectSameArchive(const Case& c) {
  SCOPED_TRACE(std::string(c.label) + ", release " + kesto::ref06b07b::releaseName(c.rel));
  Stats st;
  const Bytes want = model(c.rel, c.data, c.name, c.settings, &st);
  const Bytes got = kesto::test::programArchive(kesto::ref06b07b::programName(c.rel),
                                                args(c.settings), c.data, c.name);
  kesto::test::expectSameArchive(want, got);
  if (want == got) {
    EXPECT_EQ(restore(c.rel, want, c.name), c.data);
  }
  expectReached(c.reach, st);
  return st;
}

Bytes highBytes(size_t n) {
  Bytes b;
  for (size_t i = 0; b.size() < n; ++i) {
    const uint8_t tail[] = {uint8_t(0xF0 + i % 16), uint8_t(i * 7), uint8_t(i % 5)};
    b.insert(b.end(), {0xFF, 0xFF, 0xFE, 0xFF});
    b.insert(b.end(), tail, tail + 1 + i % 3);
  }
  b.resize(n);
  return b;
}

// memsize products that wrap modulo 2^32 to small pools: 5,909,875 to 704 bytes and 2,495,376
// to 1,024 (24 and 44 clones); for 0.7b, whose pool also holds brain 1's grid, 8,591 to
// 1,065,408 bytes (1,288 clones, a replay of up to 171,820,000 bytes) and 137,440 to 1,046,528
// (108 clones, and a replay length that wraps negative: nothing replayed).
constexpr uint32_t kPool704 = 5909875, kPool1024 = 2495376, kPool07b = 8591,
                   kPool07bNoReplay = 137440;

using kesto::test::code;
using kesto::test::mixed;
using kesto::test::phrases;
using kesto::test::text;

// The brains, both clone rules and both precisions, without the match stage.
TEST(Gen06b07bReference, BrainsMatchThePrograms) {
  const Bytes prose = kesto::reffloat::textInput();
  const Bytes words = kesto::reffloat::wordsInput(2500);
  const Case kCases[] = {
      {"empty, LZ off", Release::k06b, "e", {}, off(3, 2), 0},
      {"empty, LZ on", Release::k06b, "e", {}, on(3, 2, 1), 0},
      {"empty, LZ off", Release::k06c, "e.txt", {}, off(3, 2), 0},
      {"empty, LZ on", Release::k06c, "e.txt", {}, on(3, 2, 1), 0},
      {"empty, LZ off", Release::k07, "e.exe", {}, off(3, 2), 0},
      {"empty, LZ on", Release::k07, "e.exe", {}, on(3, 2, 1), 0},
      {"empty, LZ off", Release::k07b, "e", {}, off(3, 2), 0},
      {"empty, LZ on", Release::k07b, "e", {}, on(3, 2, 1), 0},
      {"three bytes, LZ on", Release::k07b, "x", {'x', 'y', 'z'}, on(3, 1, 1), 0},
      {"abcabcabc, step 1",
       Release::k06b,
       "abc",
       {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'},
       on(3, 1, 1),
       kMatch},
      {"abcabcabc, step 1",
       Release::k07,
       "abc",
       {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'},
       on(3, 1, 1),
       kMatch},
      {"prose, limit 1", Release::k06b, "prose", prose, off(3, 1), 0},
      {"prose, limit 1", Release::k06c, "prose", prose, off(3, 1), kHeld},
      {"prose, limit 1", Release::k07, "prose", prose, off(3, 1), kHeld},
      {"prose, limit 1", Release::k07b, "prose", prose, off(3, 1), kHeld},
      {"words, limit 3", Release::k06b, "words", words, off(3, 3), 0},
      {"words, limit 3", Release::k07, "words", words, off(3, 3), kHeld},
      {"random, limit 255", Release::k06c, "r", kesto::test::randomBytes(600, 5), off(3, 255), 0},
  };
  for (const Case& c : kCases) expectSameArchive(c);
}

// The match stage, both flag models, the profiles' contexts and the call transform.
TEST(Gen06b07bReference, MatchStageMatchesThePrograms) {
  const Bytes words = kesto::reffloat::wordsInput(2500);
  const Case kCases[] = {
      {"phrases, step 1", Release::k06b, "p", phrases(2000), on(3, 1, 1), kMatch | kFlagOne},
      {"phrases, step 4", Release::k06c, "p", phrases(2000), on(3, 2, 4), kMatch | kFlagOne},
      {"phrases, text profile", Release::k06c, "p.txt", phrases(2000), on(3, 1, 1), kMatch},
      {"phrases, upper-case text profile", Release::k07, "P.TXT", phrases(2000), on(3, 1, 2),
       kMatch},
      {"phrases, mixed case is the default", Release::k07b, "p.Txt", phrases(2000), on(3, 1, 1),
       kMatch},
      {"text, log profile", Release::k06c, "t.log", text(2000, 3), on(3, 2, 1), kMatch},
      {"text, log profile", Release::k07, "t.log", text(2000, 3), on(3, 2, 1), kMatch},
      {"text, log profile", Release::k07b, "t.LOG", text(2000, 3), on(3, 2, 1), kMatch},
      {"words, dictionary", Release::k07, "w.dic", words, on(3, 1, 1), kMatch | kFlagOne},
      {"mixed, help file", Release::k07b, "m.hlp", mixed(2000, 4), on(3, 1, 3), kMatch},
      {"mixed, iso image", Release::k07, "m.iso", mixed(2000, 5), on(3, 3, 1), kMatch},
      {"mixed, two dots", Release::k06c, "m.tar.gz", mixed(2000, 6), on(3, 1, 1), kMatch},
      {"text, step 255", Release::k07b, "t", text(2000, 7), on(3, 1, 255), kFlagOne},
      // Flag 1 again and again at a few contexts: flag entries halved.
      {"text, step 255, text profile", Release::k06c, "t.txt", text(2000, 7), on(3, 1, 255),
       kFlagOne},
      {"run, step 1", Release::k07, "z", Bytes(1500, 'z'), on(3, 1, 1), kMatch | kSubnormal},
      {"run, step 7", Release::k06b, "z", Bytes(1500, 'z'), on(3, 1, 7),
       kMatch | kFlagOne | kSubnormal},
      // Brain 2 placed on the last row of its square grid.
      {"high bytes, log profile", Release::k07, "h.log", highBytes(1500), on(3, 1, 1),
       kMatch | kExtraRow},
      {"high bytes", Release::k07b, "h", highBytes(1500), on(3, 1, 1), kMatch | kExtraRow},
      // The call transform by extension only.
      {"code, exe", Release::k07, "c.exe", code(2500, 1, true), on(3, 1, 1), kMatch | kCalls},
      {"code, DLL", Release::k07b, "c.DLL", code(2500, 2, false), off(3, 1), kCalls},
      {"code, exe extension without transform", Release::k06c, "c.exe", code(2500, 1, true),
       on(3, 1, 1), kMatch},
      {"code, no extension", Release::k07, "c", code(2500, 1, true), on(3, 1, 1), kMatch},
      {"code, a leading dot: extension /c.exe", Release::k07b, "./c.exe", code(2500, 1, true),
       on(3, 1, 1), kMatch},
      {"a name of 250 characters", Release::k07, std::string(246, 'n') + ".log", text(800, 9),
       on(3, 1, 1), kMatch},
  };
  for (const Case& c : kCases) expectSameArchive(c);
}

// Small pools: brain 1 rebuilt again and again, mid-byte too; 0.7b's flushes at the end of a
// byte, with and without a replay.
TEST(Gen06b07bReference, SmallPoolsMatchThePrograms) {
  const Bytes prose = kesto::reffloat::textInput();
  const Bytes words = kesto::reffloat::wordsInput(2500);
  const Case kCases[] = {
      {"prose, 704 B pool", Release::k06b, "p", prose, off(kPool704, 1), kFlush1},
      {"phrases, 1,024 B pool", Release::k06c, "p", phrases(1500), on(kPool1024, 1, 1),
       kFlush1 | kMatch},
      {"words, 704 B pool", Release::k07, "w", words, on(kPool704, 1, 2), kFlush1 | kMatch},
      // 0.7b.
      {"text, small pool", Release::k07b, "t", text(900, 3), off(kPool07b, 1),
       kFlush1 | kPastLimit | kReplay | kRefused},
      // The first flush comes at position 832: 816 bytes replayed, not 832.
      {"text, flush at a multiple of 16", Release::k07b, "t", text(880, 24), off(kPool07b, 1),
       kFlush1 | kReplay},
      {"phrases, small pool", Release::k07b, "p", phrases(900), on(kPool07b, 1, 1),
       kFlush1 | kMatch | kReplay | kRefused},
      // One match from position 4 fills the pool again and again while brain 1 learns it: each
      // flush comes before position 16 and replays nothing.
      {"run, flushes inside a match at position 4", Release::k07b, "z", Bytes(3000, 'z'),
       on(kPool07b, 1, 1), kFlush1 | kMatch | kEmptyReplay},
      {"words, no replay", Release::k07b, "w", words, off(kPool07bNoReplay, 1),
       kFlush1 | kPastLimit | kEmptyReplay},
      {"phrases, no replay", Release::k07b, "p", phrases(1500), on(kPool07bNoReplay, 2, 1),
       kFlush1 | kMatch | kEmptyReplay},
  };
  for (const Case& c : kCases) expectSameArchive(c);
}

// Seeded mixtures of releases, settings, names and inputs, for combinations the table does not
// name.
TEST(Gen06b07bReference, SeededMixturesMatchThePrograms) {
  const uint32_t kLimits[] = {1, 1, 2, 3, 5, 20, 255};
  const uint32_t kSteps[] = {1, 1, 2, 3, 4, 7, 16, 255};
  const char* const kNames[] = {"m",     "m.txt", "m.TXT", "m.log",  "m.LOG", "m.dic",
                                "m.exe", "m.DLL", "m.hlp", "m.doc",  "m.iso", "m.Txt",
                                "m.bmp", "m.jpg", "m.pdf", "m.x.txt"};
  Stats total;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    std::mt19937 rng(seed);
    Case c;
    c.label = "mixture";
    c.rel = static_cast<Release>(seed % 4);
    c.name = kNames[rng() % 16];
    c.settings.limit = kLimits[rng() % 7];
    c.settings.LZ = seed % 6 == 0 ? 0 : 1;
    c.settings.avan = c.settings.LZ ? kSteps[rng() % 8] : 0;
    size_t n = 500 + rng() % 1500;
    if (c.rel == Release::k07b) {
      const uint32_t kPools[] = {2, kPool07b, kPool07bNoReplay, kPool07b};
      c.settings.memsize = kPools[seed / 4 % 4];
      if (c.settings.memsize == kPool07b) {
        c.settings.limit = 1;  // a replay after nearly every byte once the pool is full
        n = 800;
      }
    } else {
      const uint32_t kPools[] = {1, 3, kPool704, kPool1024};
      c.settings.memsize = kPools[rng() % 4];
    }
    c.data = kesto::reffloat::mixedInput(rng, n);
    c.reach = 0;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + c.name);
    const Stats st = expectSameArchive(c);
    total.flags0 += st.flags0;
    total.flushes1 += st.flushes1;
    total.replayedBytes += st.replayedBytes;
    total.ruleBHeld += st.ruleBHeld;
  }
  EXPECT_GT(total.flags0, 100u);
  EXPECT_GT(total.flushes1, 10u);
  EXPECT_GT(total.replayedBytes, 0u);
  EXPECT_GT(total.ruleBHeld, 0u);
}

// ---------------------------------------------------------------------------------------------
// Short blocks, through the engine's entry point: what lives across blocks (brain 1, dct, 0.7b's
// brain 2) and what does not (the match table, 0.7's brain 2, a replay's reach).

Bytes engineStream(Release rel, const Bytes& data, const std::string& name, const Settings& s,
                   uint32_t block) {
  gen06b_07b::Header h;
  h.filesize = data.size();
  h.memsize = s.memsize;
  h.limit = s.limit;
  h.lz = s.LZ;
  h.avan = s.avan;
  const std::string ext = kesto::refcommon::extensionOf(name);
  switch (rel) {
    case Release::k06b:
      return gen06b_07b::encodeMemory<gen06b_07b::Gen06b>(data, h, ext, block);
    case Release::k06c:
      return gen06b_07b::encodeMemory<gen06b_07b::Gen06c>(data, h, ext, block);
    case Release::k07:
      return gen06b_07b::encodeMemory<gen06b_07b::Gen07>(data, h, ext, block);
    case Release::k07b:
      break;
  }
  return gen06b_07b::encodeMemory<gen06b_07b::Gen07b>(data, h, ext, block);
}

TEST(Gen06b07bReference, ShortBlocksMatchTheEngine) {
  const struct {
    const char* label;
    Release rel;
    const char* name;
    Bytes data;
    Settings settings;
    uint32_t block;
    unsigned reach;
  } kCases[] = {
      {"phrases, blocks of 300", Release::k06b, "p", phrases(1500), on(3, 1, 1), 300, kMatch},
      {"phrases, blocks of 257", Release::k06c, "p.txt", phrases(1500), on(3, 2, 4), 257, kMatch},
      {"phrases, blocks of 300", Release::k07, "p", phrases(1500), on(3, 1, 1), 300, kMatch},
      {"phrases, blocks of 300", Release::k07b, "p", phrases(1500), on(3, 1, 1), 300, kMatch},
      {"code, blocks of 700", Release::k07, "c.exe", code(2000, 3, true), on(3, 1, 2), 700,
       kMatch | kCalls},
      {"code, blocks of 700, LZ off", Release::k07b, "c.dll", code(2000, 3, true), off(3, 1), 700,
       kCalls},
      {"text, blocks of 100, LZ off", Release::k06b, "t", text(700, 2), off(3, 1), 100, 0},
      {"text, blocks of 450, small pool", Release::k07b, "t", text(900, 3), off(kPool07b, 1), 450,
       kFlush1 | kReplay},
      {"words, blocks of 200, no replay", Release::k07b, "w", kesto::reffloat::wordsInput(2500),
       on(kPool07bNoReplay, 1, 1), 200, kFlush1 | kEmptyReplay},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.label) + ", release " + kesto::ref06b07b::releaseName(c.rel));
    Stats st;
    const Bytes archive =
        kesto::ref06b07b::compress(c.rel, c.data, c.name, c.settings, &st, c.block);
    const size_t header = 20 + (c.settings.LZ ? 4 : 0) +
                          (c.rel == Release::k06b ? 0 : 1 + std::string(c.name).size());
    kesto::test::expectSameArchive(Bytes(archive.begin() + header, archive.end()),
                                   engineStream(c.rel, c.data, c.name, c.settings, c.block));
    EXPECT_GT(st.blocks, 1u);
    expectReached(c.reach, st);
  }
}

}  // namespace
