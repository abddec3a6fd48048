// The exact model of kesto08 and kesto08b (tests/support/ref08_08b) against hand-worked figures,
// and the archives of the two programs against the model's, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ref08_08b.h"
#include "ref_harness.h"
#include "test_support.h"

namespace {

using kesto::ref08_08b::Release;
using kesto::ref08_08b::Settings;
using kesto::ref08_08b::Stats;
using kesto::test::Bytes;

constexpr Release kReleases[] = {Release::k08, Release::k08b};

Settings off(uint32_t memsize, uint32_t limit) { return {memsize, limit, 0, 0}; }
Settings on(uint32_t memsize, uint32_t limit, uint32_t step) { return {memsize, limit, 1, step}; }

TEST(Ref0808bModel, CloneTests) {
  for (Release r : kReleases) {
    SCOPED_TRACE(kesto::ref08_08b::programName(r));
    // Counts (3, 1) leaving by a 0 towards (10, 14) under margin 1: r = 0.125, 24 >= 1.5, and
    // 3 >= 0.015625 + 1 in both forms of the first test.
    const auto clone = kesto::ref08_08b::cloneCounts(r, 3, 1, 0, 10, 14, 1.0f);
    ASSERT_TRUE(clone.has_value());
    EXPECT_EQ(clone->first, 1.25f);
    EXPECT_EQ(clone->second, 1.75f);
    // A fresh node towards a fresh target: 1 >= 0.25 + margin fails from margin 1 on.
    EXPECT_FALSE(kesto::ref08_08b::cloneCounts(r, 1, 1, 0, 1, 1, 1.0f).has_value());
    EXPECT_FALSE(kesto::ref08_08b::cloneCounts(r, 1, 1, 1, 1, 1, 1.0f).has_value());
    // The margin alone decides: 3 >= 0.015625 + 2.9 holds, + 3 does not.
    EXPECT_TRUE(kesto::ref08_08b::cloneCounts(r, 3, 1, 0, 10, 14, 2.9f).has_value());
    EXPECT_FALSE(kesto::ref08_08b::cloneCounts(r, 3, 1, 0, 10, 14, 3.0f).has_value());
    // The busy test alone: n = 2 against (c r) (s0 + s1) = 4 * 2 * 5 fails.
    EXPECT_FALSE(kesto::ref08_08b::cloneCounts(r, 4, 1, 0, 1, 1, 1.0f).has_value());
  }
  // The two forms of the first test part where c - margin lies between the roundings of
  // (c r) / n and r r: counts near c = n^2 with a margin of about 2^-48, found by search.
  const float c = 0x1.fa6368p-2f, t0 = 0x1.680c96p-1f, t1 = 0x1.1229b4p-26f, m = 0x1.0091c2p-48f;
  EXPECT_TRUE(kesto::ref08_08b::cloneCounts(Release::k08, c, 0, 0, t0, t1, m).has_value());
  EXPECT_FALSE(kesto::ref08_08b::cloneCounts(Release::k08b, c, 0, 0, t0, t1, m).has_value());
}

TEST(Ref0808bModel, Detection) {
  struct Row {
    const char* name;
    int row;
    const char* type;
  };
  const Row kRows[] = {
      {"server.log", 1, "LOG file"},
      {"SERVER.LOG", 1, "LOG file"},
      {"a.bmp", 2, "IMAGE BMP"},
      {"words.DIC", 3, "Dictionary"},
      {"prog.exe", 4, "EXE file "},
      {"PROG.EXE", 4, "EXE file "},
      {"a.hlp", 5, "Help file "},
      {"a.DOC", 6, "DOC file "},
      {"a.pdf", 7, "Acrobat Reader "},
      {"a.JPG", 8, "IMAGE JPEG "},
      {"lib.dll", 9, "EXE Library"},
      {"LIB.DLL", 9, "EXE Library"},
      {"notes.txt", 10, "Text "},
      {"disc.ISO", 11, "ISO image "},
      {"prog.Exe", 0, ""},
      {"prog.exe.bak", 0, ""},
      {"data.Txt", 0, ""},
      {"archive.tar.txt", 0, ""},
      {"./notes.txt", 0, ""},
      {"noextension", 0, ""},
      {"picture.PNG", 0, ""},
      {"sheet.xls", 0, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(kesto::ref08_08b::detect(row.name), row.row);
    EXPECT_STREQ(kesto::ref08_08b::typeName(kesto::ref08_08b::detect(row.name)), row.type);
  }
}

TEST(Ref0808bModel, EmptyArchives) {
  // filesize, memsize, limit, LZ (and the step), the name, the three flush bytes.
  const Bytes emptyOff = {0, 0, 0, 0, 0, 0, 0, 0,   2,   0,   0,    0,    1,   0,
                          0, 0, 0, 0, 0, 0, 3, 'e', '.', 'x', 0xFF, 0xFF, 0xFF};
  const Bytes emptyOn = {0, 0, 0, 0, 0, 0,    0, 0, 0x70, 0x11, 0x01, 0,    0xFF, 0,   0,
                         0, 1, 0, 0, 0, 0xFF, 0, 0, 0,    1,    'e',  0xFF, 0xFF, 0xFF};
  for (Release r : kReleases) {
    SCOPED_TRACE(kesto::ref08_08b::programName(r));
    EXPECT_EQ(kesto::ref08_08b::compress(r, {}, "e.x", off(2, 1)), emptyOff);
    EXPECT_EQ(emptyOff.size(), 20u + 1 + 3 + 3);
    // A memory size beyond 16 bits is stored whole.
    EXPECT_EQ(kesto::ref08_08b::compress(r, {}, "e", on(70000, 255, 255)), emptyOn);
    EXPECT_EQ(emptyOn.size(), 24u + 1 + 1 + 3);
  }
}

}  // namespace

namespace {

using Unit = Stats::Unit;

// Table indices and start slots worked by hand from the formulas and the profile rows; a block's
// first three positions make no lookup.
TEST(Ref0808bModel, HashesAndStartSlots) {
  const Bytes period3 = {0x21, 0x22, 0x23, 0x21, 0x22, 0x23, 0x21, 0x22};
  struct Row {
    const char* name;
    Bytes data;
    std::vector<Unit> units;  // from position 3 on
  };
  const Row kRows[] = {
      // b3 + 256 b2 + 65536 b1.
      {"x", {1, 2, 3, 4, 5}, {{3, 197121, 0, -1}, {4, 262914, 0, -1}}},
      // The library row leaves b3 out; the log row adds b3 and b2 unshifted.
      {"x.dll", {1, 2, 3, 4}, {{3, 197120, 0, -1}}},
      {"x.LOG", {1, 2, 3, 4}, {{3, 771, 0, -1}}},
      // (b2 >> 4) + 16 (b1 >> 4).
      {"x.txt", {0x12, 0x34, 0x56, 0x78}, {{3, 3 + 80, 0, -1}}},
      {"x.dic", {0x12, 0x34, 0x56, 0x78, 0x9A}, {{3, 3 + 80, 0, -1}, {4, 5 + 112, 0, -1}}},
      // Zeros: position 3 finds nothing, 4 finds 3 and brain 2 starts at slot 0.
      {"z", Bytes(9, 0), {{3, 0, 0, -1}, {4, 0, 4, 0}}},
      // Start slots once the two bytes before the candidate agree: b1 + 256 b2 + 65536 (b3 >> 4);
      // jpg b1 + b2 + 65536 (b3 >> 4); bmp (b1 >> 4) + 16 (b2 >> 4) + 256 (b3 >> 4). The text hash
      // puts every position in one entry, and the test on the two bytes before it refuses each.
      {"s",
       period3,
       {{3, 0x232221, 0, -1},
        {4, 0x212322, 0, -1},
        {5, 0x222123, 0, -1},
        {6, 0x232221, 4, 0x23 + 0x2200 + 0x20000}}},
      {"s.jpg",
       period3,
       {{3, 0x232221, 0, -1},
        {4, 0x212322, 0, -1},
        {5, 0x222123, 0, -1},
        {6, 0x232221, 4, 0x23 + 0x22 + 0x20000}}},
      {"s.bmp",
       period3,
       {{3, 0x232221, 0, -1},
        {4, 0x212322, 0, -1},
        {5, 0x222123, 0, -1},
        {6, 0x232221, 4, 2 + 0x20 + 0x200}}},
      {"s.TXT",
       period3,
       {{3, 2 + 0x20, 0, -1}, {4, 2 + 0x20, 4, -1}, {5, 2 + 0x20, 5, -1}, {6, 2 + 0x20, 6, -1}}},
  };
  for (Release r : kReleases) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(kesto::ref08_08b::programName(r)) + " " + row.name);
      Stats st;
      kesto::ref08_08b::compress(r, row.data, row.name, on(2, 1, 1), &st);
      ASSERT_GE(st.firstUnits.size(), row.units.size() + 3);
      for (uint32_t k = 0; k < 3; ++k) EXPECT_TRUE(st.firstUnits[k] == (Unit{k, -1, 0, -1}));
      for (size_t k = 0; k < row.units.size(); ++k) {
        const Unit& want = row.units[k];
        const Unit& got = st.firstUnits[k + 3];
        EXPECT_TRUE(want == got) << "unit " << k << ": pos " << got.pos << " index " << got.rc1
                                 << " entry " << got.entry << " start " << got.start;
      }
    }
  }
}

// A block of one repeated byte: four literals, then from position 4 one match of the largest
// multiple of the step that fits, then the decision for a literal and the last byte.
TEST(Ref0808bModel, RepeatedByte) {
  for (Release r : kReleases) {
    SCOPED_TRACE(kesto::ref08_08b::programName(r));
    Stats st;
    kesto::ref08_08b::compress(r, Bytes(20, 7), "r", on(2, 1, 3), &st);
    EXPECT_EQ(st.literals, 5u);
    EXPECT_EQ(st.matchedBytes, 15u);
    EXPECT_EQ(st.decisions, (std::map<uint32_t, uint64_t>{{0, 1}, {5, 1}}));
    ASSERT_EQ(st.firstUnits.size(), 6u);
    EXPECT_TRUE(st.firstUnits[4] == (Unit{4, 0x070707, 4, 0x707}));
    EXPECT_TRUE(st.firstUnits[5] == (Unit{19, 0x070707, 5, 0x707}));
  }
}

// Brain 1 along a match: 0.8 learns every bit (each raises one count by 1, clones add theirs),
// 0.8b leaves the pool as it stands. Text copied twice after itself, coded in steps of 255: the
// first match is 23 steps of the copy, and 0.8 clones along it.
TEST(Ref0808bModel, BrainOneAlongMatches) {
  const Bytes text = kesto::test::text(3000, 5);
  Bytes t = kesto::test::withPrefix({'#', '#', '#', '#'}, text);
  t.insert(t.end(), t.begin(), t.end());
  t.insert(t.end(), t.begin(), t.begin() + 3004);
  for (Release r : kReleases) {
    SCOPED_TRACE(kesto::ref08_08b::programName(r));
    Stats st;
    kesto::ref08_08b::compress(r, t, "walk", on(2, 1, 255), &st);
    const Stats::AfterMatch& m = st.firstMatch;
    EXPECT_EQ(m.length, 23u * 255);
    if (r == Release::k08) {
      EXPECT_GE(m.countsAfter - m.countsBefore, 8.0 * m.length);
      EXPECT_GT(m.clonesAfter, m.clonesBefore);
      EXPECT_GT(st.matchClones, 0u);
    } else {
      EXPECT_EQ(m.countsAfter, m.countsBefore);
      EXPECT_EQ(m.clonesAfter, m.clonesBefore);
      EXPECT_EQ(st.matchClones, 0u);
    }
  }
}

}  // namespace

namespace {

std::string releaseName(const ::testing::TestParamInfo<Release>& info) {
  return kesto::ref08_08b::programName(info.param);
}

class Ref0808bRun : public ::testing::TestWithParam<Release> {};

// Compares the archive of `program c memsize limit 0 name out` or `... limit 1 step name out` with
// the model's and names the first differing byte.
void expectSameArchive(Release r, const Bytes& data, const std::string& name, const Settings& s,
                       Stats* stats = nullptr) {
  std::vector<std::string> settings = {std::to_string(s.memsize), std::to_string(s.limit),
                                       std::to_string(s.LZ)};
  if (s.LZ == 1) settings.push_back(std::to_string(s.avan));
  const Bytes model = kesto::ref08_08b::compress(r, data, name, s, stats);
  kesto::test::expectSameArchive(
      model, kesto::test::programArchive(kesto::ref08_08b::programName(r), settings, data, name));
}

// Text and random stretches with copies of earlier ones, some long and some overlapping their
// source, in a seeded order: long matches for brain 1 to learn or walk, short ones and literals.
Bytes mixture(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  Bytes b;
  while (b.size() < n) {
    switch (g() % 4) {
      case 0: {
        const Bytes t = kesto::test::text(100 + g() % 900, g());
        b.insert(b.end(), t.begin(), t.end());
        break;
      }
      case 1: {
        const Bytes t = kesto::test::randomBytes(20 + g() % 300, g());
        b.insert(b.end(), t.begin(), t.end());
        break;
      }
      case 2:
        if (b.size() > 100) {
          const size_t from = g() % (b.size() - 50), len = 8 + g() % 3000;
          for (size_t k = 0; k < len; ++k) b.push_back(b[from + k]);
        }
        break;
      default:
        b.insert(b.end(), 4 + g() % 200, uint8_t(g()));
    }
  }
  b.resize(n);
  return b;
}

struct Case {
  const char* label;
  const char* name;
  Bytes data;
  Settings settings;
  int profile;
  size_t softMoves = 0;  // brain 1's soft limit moves at least this often
};

TEST_P(Ref0808bRun, ArchivesMatchTheModel) {
  using kesto::test::code;
  using kesto::test::mixed;
  using kesto::test::phrases;
  using kesto::test::randomBytes;
  using kesto::test::text;
  using kesto::test::withPrefix;
  using kesto::test::wordList;
  const std::string longName = std::string(251, 'n') + ".txt";
  const Case kCases[] = {
      {"empty file, LZ off", "empty", {}, off(2, 1), 0},
      {"empty file, LZ on", "empty.txt", {}, on(2, 1, 255), 10},
      {"one byte", "one", {0x41}, on(2, 1, 1), 0},
      {"four bytes", "four", {1, 1, 1, 1}, on(2, 2, 1), 0},
      {"five equal bytes", "five", {9, 9, 9, 9, 9}, on(2, 1, 1), 0},
      {"text, LZ off, limit 1", "notes", text(12000, 1), off(2, 1), 0},
      {"text, LZ off, limit 255", "notes", text(12000, 1), off(3, 255), 0},
      // 68,721 million bytes are stored whole and wrap to a pool of 1,523,264 bytes, whose soft
      // limit (71,403) this text passes.
      {"memory size beyond 16 bits that wraps", "notes", text(30000, 6), off(68721, 1), 0, 1},
      {"text, step 1", "notes", text(12000, 2), on(2, 1, 1), 0},
      {"text, step 255, limit 255", "notes", text(12000, 2), on(2, 255, 255), 0},
      {"text profile, step 3", "notes.txt", text(12000, 3), on(2, 2, 3), 10},
      {"text profile, upper case", "NOTES.TXT", text(6000, 4), on(256, 1, 1), 10},
      {"random bytes, LZ off", "random.bin", randomBytes(8000, 3), off(2, 1), 0},
      {"random bytes, step 2", "random.bin", randomBytes(8000, 4), on(2, 1, 2), 0},
      {"1000 zeros, step 1", "zeros", Bytes(1000, 0), on(2, 1, 1), 0},
      {"zeros, step 255", "zeros", Bytes(20000, 0), on(2, 1, 255), 0},
      {"zeros, log profile", "zeros.log", Bytes(20001, 0), on(2, 1, 7), 1},
      {"repeated phrases, step 1", "phrases", phrases(12000), on(2, 1, 1), 0},
      {"repeated phrases, step 4", "phrases", phrases(12000), on(2, 3, 4), 0},
      {"executable", "prog.exe", code(12000, 4, false), on(2, 1, 2), 4},
      {"executable, LZ off", "prog.EXE", code(8000, 5, false), off(2, 1), 4},
      {"executable name in another case", "prog.Exe", code(8000, 5, false), on(2, 1, 1), 0},
      {"executable with a further extension", "prog.exe.bak", code(8000, 5, false), on(2, 1, 1), 0},
      // No content rule: the name alone chooses the profile and the transform.
      {"executable signature without the name", "setup", code(8000, 5, true), on(2, 1, 1), 0},
      {"library", "lib.dll", code(6000, 6, false), on(2, 2, 1), 9},
      {"library, LZ off", "LIB.DLL", code(4000, 7, false), off(2, 1), 9},
      {"tiny library", "t.DLL", {0xE8, 0, 0, 0, 0, 0xE9}, on(2, 1, 1), 9},
      {"dictionary", "words.dic", wordList(12000), on(2, 1, 1), 3},
      {"bitmap signature without the name", "picture", withPrefix({'B', 'M'}, mixed(5000, 7)),
       on(2, 1, 1), 0},
      {"bitmap", "picture.BMP", mixed(6000, 7), on(2, 1, 2), 2},
      {"help file", "a.hlp", mixed(6000, 9), on(2, 1, 1), 5},
      {"doc", "letter.doc", phrases(8000), on(2, 1, 3), 6},
      {"pdf", "paper.PDF", mixed(6000, 11), on(2, 1, 1), 7},
      {"pdf signature without the name", "paper", withPrefix({'%', 'P', 'D', 'F'}, text(5000, 12)),
       on(2, 1, 2), 0},
      {"jpeg", "photo.jpg", mixed(6000, 13), on(2, 1, 1), 8},
      {"iso", "disc.iso", mixed(6000, 15), on(2, 1, 1), 11},
      {"log", "server.LOG", mixed(8000, 25), on(2, 2, 2), 1},
      {"Txt has no rule", "notes.Txt", text(3000, 5), on(2, 1, 1), 0},
      {"two-part extension", "archive.tar.txt", text(3000, 19), on(2, 1, 1), 0},
      {"folder in the name", "./notes.txt", text(3000, 20), on(2, 1, 1), 0},
      {"name of 255 bytes", longName.c_str(), text(2000, 21), on(2, 1, 1), 10},
  };
  const Release r = GetParam();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Stats st;
    expectSameArchive(r, c.data, c.name, c.settings, &st);
    EXPECT_EQ(st.profile, c.profile);
    EXPECT_GE(st.brain1.softMoves.size(), c.softMoves);
  }
}

// Seeded mixtures with LZ on: decisions of many code lengths, and long matches along which 0.8's
// brain 1 learns and clones; in the long one 0.8 clones up to where brain 1 stops.
TEST_P(Ref0808bRun, SeededMixtures) {
  struct Run {
    uint32_t seed;
    size_t n;
    Settings settings;
    const char* name;
  };
  // The named ones take the hashes and start slots of their profiles; the library is transformed.
  const Run kRuns[] = {{7, 30000, on(2, 1, 1), "mix"},      {8, 30000, on(2, 2, 3), "mix"},
                       {9, 20000, on(3, 1, 2), "mix"},      {11, 20000, on(2, 1, 1), "mix.txt"},
                       {12, 20000, on(2, 1, 1), "mix.JPG"}, {13, 20000, on(2, 1, 2), "mix.bmp"},
                       {14, 20000, on(2, 1, 1), "mix.dll"}, {10, 150000, on(2, 1, 1), "mix"}};
  const Release r = GetParam();
  std::map<uint32_t, uint64_t> decisions;
  for (const Run& run : kRuns) {
    SCOPED_TRACE("seed " + std::to_string(run.seed));
    Stats st;
    expectSameArchive(r, mixture(run.n, run.seed), run.name, run.settings, &st);
    for (const auto& d : st.decisions) decisions[d.first] += d.second;
    if (r == Release::k08) {
      EXPECT_GT(st.matchClones, 0u);
    }
    if (r == Release::k08 && run.n > 100000) {
      EXPECT_EQ(st.brain1.softMoves.size(), 3u);
      EXPECT_EQ(st.brain1.addrb, 117186u);
    }
  }
  for (uint32_t R = 0; R < 15; ++R) EXPECT_GT(decisions[R], 0u) << "R " << R;
  EXPECT_GT(decisions.rbegin()->first, 255u);
}

// Memory size 2 and limit 1 under 150,000 bytes of text without LZ: brain 1's soft limit moves
// three times by 7,812 slots, raising the margin by 1.5, and cloning stops at slot 117,186.
TEST_P(Ref0808bRun, SoftLimitAndStop) {
  Stats st;
  expectSameArchive(GetParam(), kesto::test::text(150000, 1), "book", off(2, 1), &st);
  EXPECT_EQ(st.brain1.softMoves, (std::vector<uint32_t>{101562, 109374, 117186}));
  EXPECT_EQ(st.brain1.addrb, 117186u);
  EXPECT_EQ(st.brain1.flimit, 2.5f);
  EXPECT_GT(st.brain1.refused, 0u);
}

// Small files of the corpora under names that choose profiles and the transform.
TEST_P(Ref0808bRun, CorpusFiles) {
  struct Run {
    const char* file;
    const char* name;
    Settings settings;
  };
  const Run kRuns[] = {
      {"calgary/paper5", "paper5.txt", on(2, 1, 1)},
      {"calgary/obj1", "obj1.exe", on(2, 2, 2)},
      {"canterbury/sum", "sum.DLL", off(2, 1)},
      {"canterbury/fields.c", "fields.c", on(3, 1, 3)},
      {"canterbury/grammar.lsp", "grammar.lsp", on(2, 1, 1)},
      {"canterbury/xargs.1", "xargs.1", on(2, 4, 1)},
      {"calgary/progc", "progc", off(2, 1)},
      {"calgary/paper1", "paper1", on(2, 1, 1)},
      {"calgary/geo", "geo.bmp", on(2, 1, 4)},
  };
  for (const Run& run : kRuns) {
    SCOPED_TRACE(run.file);
    const std::string path = kesto::test::corpusDir() + "/" + run.file;
    ASSERT_TRUE(kesto::test::inputFound(path));
    expectSameArchive(GetParam(), kesto::test::readFile(path), run.name, run.settings);
  }
}

INSTANTIATE_TEST_SUITE_P(Releases, Ref0808bRun, ::testing::ValuesIn(kReleases), releaseName);

// A file one block and a bit long, with LZ on: the first block ends in zeros that one match covers
// up to the boundary, and the second block begins with the first block's opening text, which its
// emptied table cannot match; a library is transformed block by block. Only 0.8b: 0.8 would learn
// along the 64 MiB match, which the exact model cannot do in test time.
TEST(Ref0808bTwoBlocks, LibraryWithLongMatch) {
  const size_t block = 67108864;
  const Bytes start = kesto::test::text(3000, 30);
  Bytes data = start;
  data.resize(block, 0);
  // Operand 100 near the end of the first block: outside the block's own range, so it becomes
  // 100 - n; over the whole file it would become 100 + i.
  data[block - 10] = 0xE8;
  data[block - 9] = 100;
  const Bytes second = kesto::test::withPrefix(
      start,
      kesto::test::withPrefix({0, 0, 0, 0, 0xE8, 0, 0, 0, 0}, kesto::test::code(3000, 9, false)));
  data.insert(data.end(), second.begin(), second.end());
  Stats st;
  expectSameArchive(Release::k08b, data, "big.dll", on(2, 1, 255), &st);
  EXPECT_EQ(st.blocks, 2u);
  EXPECT_EQ(st.profile, 9);
  EXPECT_GT(st.matchedBytes, block - 5000);
  EXPECT_GT(st.transformed, 1u);
}

}  // namespace
