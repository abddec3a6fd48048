// The exact model of kesto08c, kesto08d, kesto08e and kesto09 (tests/support/ref08c_09) against
// hand-worked figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ref08c_09.h"
#include "ref_float.h"
#include "ref_harness.h"

namespace {

using kesto::ref08c_09::Release;
using kesto::ref08c_09::Settings;
using kesto::ref08c_09::Stats;
using kesto::test::Bytes;

constexpr Release kReleases[] = {Release::k08c, Release::k08d, Release::k08e, Release::k09};

Settings off(int memsize, int limit) { return {memsize, limit, 0, 0}; }
Settings on(int memsize, int limit, int step) { return {memsize, limit, 1, step}; }

TEST(Ref08c09Model, WorkedClone) {
  // Counts (3, 1) leaving by a 0 towards (10, 14) under margin 1: r = 0.125, 24 >= 1.5 and
  // 3 >= 1.015625.
  const auto clone = kesto::ref08c_09::cloneCounts(3, 1, 0, 10, 14, 1.0f);
  ASSERT_TRUE(clone.has_value());
  EXPECT_EQ(clone->first, 1.25f);
  EXPECT_EQ(clone->second, 1.75f);
  // A fresh node towards a fresh target: 1 >= 0.25 + margin fails for every margin from 1 on.
  EXPECT_FALSE(kesto::ref08c_09::cloneCounts(1, 1, 0, 1, 1, 1.0f).has_value());
  EXPECT_FALSE(kesto::ref08c_09::cloneCounts(1, 1, 1, 1, 1, 1.0f).has_value());
  // The margin test alone: 3 >= r^2 + 2.9 with r = 3 / 24 holds, with margin 3 it does not.
  EXPECT_TRUE(kesto::ref08c_09::cloneCounts(3, 1, 0, 10, 14, 2.9f).has_value());
  EXPECT_FALSE(kesto::ref08c_09::cloneCounts(3, 1, 0, 10, 14, 3.0f).has_value());
  // The busy test alone: n = 2 against (c r) (s0 + s1) = 4 * 2 * 5 fails.
  EXPECT_FALSE(kesto::ref08c_09::cloneCounts(4, 1, 0, 1, 1, 1.0f).has_value());
}

TEST(Ref08c09Model, FirstSplitAndRangeEnds) {
  for (Release r : kReleases) {
    SCOPED_TRACE(kesto::ref08c_09::programName(r));
    EXPECT_EQ(kesto::ref08c_09::split(r, 0, 16777215, 1, 1), 8388607u);
  }
  // Near-certain 1: 0.8c to 0.8e pull x1 + range back below x2, 0.9 splits one less than the
  // range; at 0.999 the two part.
  const float tiny = 1e-30f;
  EXPECT_EQ(kesto::ref08c_09::split(Release::k08e, 100, 200, tiny, 1), 199u);
  EXPECT_EQ(kesto::ref08c_09::split(Release::k09, 100, 200, tiny, 1), 199u);
  EXPECT_EQ(kesto::ref08c_09::split(Release::k08c, 100, 200, 1, 999), 199u);
  EXPECT_EQ(kesto::ref08c_09::split(Release::k09, 100, 200, 1, 999), 198u);
  // Near-certain 0: both land on x1.
  EXPECT_EQ(kesto::ref08c_09::split(Release::k08c, 100, 200, 1, tiny), 100u);
  EXPECT_EQ(kesto::ref08c_09::split(Release::k09, 100, 200, 1, tiny), 100u);
  // A quarter of 300 (0.8d) and of 299 (0.9), truncated.
  EXPECT_EQ(kesto::ref08c_09::split(Release::k08d, 1000, 1300, 3, 1), 1075u);
  EXPECT_EQ(kesto::ref08c_09::split(Release::k09, 1000, 1300, 3, 1), 1074u);
}

TEST(Ref08c09Model, PoolLimitsOfMemorySize2) {
  struct Row {
    Release r;
    uint32_t limbra, addbra;
  };
  const Row kRows[] = {{Release::k08c, 93750, 7812},
                       {Release::k08d, 93750, 7811},
                       {Release::k08e, 93744, 3905},
                       {Release::k09, 93744, 3905}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(kesto::ref08c_09::programName(row.r));
    const auto l = kesto::ref08c_09::poolLimits(row.r, 2000000);
    EXPECT_EQ(l.maxbranch, 124980u);
    EXPECT_EQ(l.limbra, row.limbra);
    EXPECT_EQ(l.addbra, row.addbra);
  }
  const auto b2 = kesto::ref08c_09::poolLimits(Release::k09, 4194304);
  EXPECT_EQ(b2.maxbranch, 262124u);
  EXPECT_EQ(b2.limbra, 196608u);
}

TEST(Ref08c09Model, DecisionCodes) {
  struct Row {
    Release r;
    uint32_t R;
    std::vector<int> bits;
  };
  const Row kRows[] = {
      {Release::k08c, 0, {0}},
      {Release::k08c, 1, {1, 0}},
      {Release::k08c, 2, {1, 1, 0, 0}},
      {Release::k08c, 3, {1, 1, 0, 1}},
      {Release::k08c, 4, {1, 1, 1, 0, 0, 0}},
      {Release::k08c, 13, {1, 1, 1, 1, 0, 1, 0, 1}},
      {Release::k08d, 0, {0}},
      {Release::k08d, 1, {1, 0, 0}},
      {Release::k08d, 2, {1, 0, 1}},
      {Release::k08d, 3, {1, 1, 0, 0, 0}},
      {Release::k08e, 6, {1, 1, 0, 1, 1}},
      {Release::k09, 7, {1, 1, 1, 0, 0, 0, 0}},
      {Release::k09, 0, {0}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(kesto::ref08c_09::programName(row.r)) + " R " +
                 std::to_string(row.R));
    EXPECT_EQ(kesto::ref08c_09::decisionBits(row.r, row.R), row.bits);
  }
}

TEST(Ref08c09Model, Detection) {
  const Bytes pdf = {'%', 'P', 'D', 'F', '-', '1'};
  const Bytes bm = {'B', 'M', 0, 0};
  const Bytes riff = {'R', 'I', 'F', 'F', 0};
  const Bytes doom = {6, 0, 0, 0, 'D', 'O', 'O', 'M', ' ', 0};
  const Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 'J', 'F', 'I', 'F'};
  const Bytes jfifShort = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 'J', 'F', 'I'};
  const Bytes mz = {0x4D, 0x5A, 0x90, 0, 3, 0, 0, 0};
  struct Row {
    Release r;
    Bytes block;
    const char* name;
    int profile;
  };
  const Row kRows[] = {
      {Release::k08c, pdf, "data.txt", 9},
      {Release::k09, pdf, "data.txt", 9},
      {Release::k08d, pdf, "data", 7},
      {Release::k08c, bm, "picture", 2},
      {Release::k08e, {}, "notes.Txt", 0},
      {Release::k09, {}, "picture.png", 0},
      {Release::k09, {}, "picture.PNG", 2},
      {Release::k08d, {}, "picture.PNG", 0},
      {Release::k08e, {}, "archive.tar.txt", 0},
      {Release::k09, {}, "./notes.txt", 0},
      {Release::k08c, riff, "sound", 0},
      {Release::k08e, riff, "sound", 11},
      {Release::k08d, doom, "game", 0},
      {Release::k09, doom, "game", 12},
      {Release::k08c, jfif, "photo", 8},
      {Release::k08c, jfifShort, "photo", 0},
      {Release::k08d, mz, "setup", 4},
      {Release::k09, mz, "setup.dic", 3},
      {Release::k08c, {}, "sheet.xls", 0},
      {Release::k08e, {}, "sheet.XLS", 6},
      {Release::k08d, {}, "slot.save", 0},
      {Release::k09, {}, "slot.SAVE", 12},
      {Release::k08e, {}, "a.wav", 11},
      {Release::k08c, {}, "lib.DLL", 4},
      {Release::k08d, {}, "disc.iso", 10},
      {Release::k08c, {}, "help.HLP", 5},
      {Release::k08c, {}, "server.log", 1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(kesto::ref08c_09::programName(row.r)) + " " + row.name);
    EXPECT_EQ(kesto::ref08c_09::detect(row.r, row.block, row.name), row.profile);
  }
}

TEST(Ref08c09Model, EmptyArchives) {
  const Bytes k08cOff = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                         1, 'e', 0,  0xFF, 0xFF, 0xFF};
  EXPECT_EQ(kesto::ref08c_09::compress(Release::k08c, {}, "e", off(2, 1)), k08cOff);
  const Bytes k08cOn = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                        9, 0, 0, 0, 1, 'e', 0, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(kesto::ref08c_09::compress(Release::k08c, {}, "e", on(2, 1, 9)), k08cOn);
  const Bytes k09On = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 255, 1, 7,
                       5, 'x', '.', 't', 'x', 't', 9, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(kesto::ref08c_09::compress(Release::k09, {}, "x.txt", on(256, 255, 7)), k09On);
  const Bytes k08dOff = {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 5, 'z', '.', 'l', 'o', 'g', 1,
                         0xFF, 0xFF, 0xFF};
  EXPECT_EQ(kesto::ref08c_09::compress(Release::k08d, {}, "z.log", off(3, 2)), k08dOff);
}

}  // namespace
