// The exact model of kesto08 and kesto08b (tests/support/ref08_08b) against hand-worked figures.
#include "ref08_08b.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ref_harness.h"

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
// 0.8b leaves the pool as it stands.
TEST(Ref0808bModel, BrainOneAlongMatches) {
  const Bytes t = kesto::test::text(6000, 5);
  for (Release r : kReleases) {
    SCOPED_TRACE(kesto::ref08_08b::programName(r));
    Stats st;
    kesto::ref08_08b::compress(r, t, "walk", on(2, 1, 1), &st);
    const Stats::AfterMatch& m = st.firstMatch;
    ASSERT_GT(m.length, 0u);
    if (r == Release::k08) {
      EXPECT_GE(m.countsAfter - m.countsBefore, 8.0 * m.length);
      EXPECT_GT(st.matchClones, 0u);
    } else {
      EXPECT_EQ(m.countsAfter, m.countsBefore);
      EXPECT_EQ(m.clonesAfter, m.clonesBefore);
      EXPECT_EQ(st.matchClones, 0u);
    }
  }
}

}  // namespace
