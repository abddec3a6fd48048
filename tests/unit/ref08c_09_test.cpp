// The exact model of kesto08c, kesto08d, kesto08e and kesto09 (tests/support/ref08c_09): first
// against hand-worked figures, then archive for archive against the programs. The model shares no
// code with the programs, so a rule that an encoder and its decoder both get wrong (which a round
// trip cannot show) shows up as the first differing byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ref08c_09.h"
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

using Unit = Stats::Unit;

// Table indices and start slots worked by hand from each release's formula and profile row.
TEST(Ref08c09Model, HashesAndStartSlots) {
  struct Row {
    const char* label;
    Release r;
    const char* name;
    Bytes data;
    std::vector<Unit> units;
  };
  const Row kRows[] = {
      // Oldest byte first: b3 + 256 b2 + 65536 b1.
      {"0.8c default", Release::k08c, "x", {1, 2, 3, 4},
       {{0, 0, 0, -1}, {1, 65536, 0, -1}, {2, 131328, 0, -1}, {3, 197121, 0, -1}}},
      // Text: (b2 >> 4) + 16 (b1 >> 4).
      {"0.8d text", Release::k08d, "x.txt", {0x12, 0x34, 0x56, 0x78},
       {{0, 0, 0, -1}, {1, 16, 0, -1}, {2, 1 + 48, 0, -1}, {3, 3 + 80, 0, -1}}},
      // Newest byte first: b1 + 256 b2 + 65536 b3.
      {"0.8e bitmap", Release::k08e, "x.bmp", {1, 2, 3, 4},
       {{0, 0, 0, -1}, {1, 1, 0, -1}, {2, 258, 0, -1}, {3, 66051, 0, -1}}},
      // (b1 >> 1) + 128 (b2 >> 1) + 16384 (b3 >> 4).
      {"0.8e default", Release::k08e, "x", {0x20, 0x41, 0x83, 0},
       {{0, 0, 0, -1}, {1, 16, 0, -1}, {2, 32 + 2048, 0, -1}, {3, 65 + 4096 + 32768, 0, -1}}},
      // b2 + 256 b1, and b3 + 256 b2 with lzback 3.
      {"0.9 default", Release::k09, "x", {1, 2, 3, 4},
       {{0, 0, 0, -1}, {1, 256, 0, -1}, {2, 1 + 512, 0, -1}, {3, 2 + 768, 0, -1}}},
      {"0.9 doc", Release::k09, "x.doc", {1, 2, 3, 4},
       {{0, 0, 0, -1}, {1, 0, 1, -1}, {2, 256, 0, -1}, {3, 1 + 512, 0, -1}}},
      {"0.9 log", Release::k09, "x.log", {0xFF, 0xFF, 0x01},
       {{0, 0, 0, -1}, {1, 0xFF00 >> 5, 0, -1}, {2, 0xFFFF >> 5, 0, -1}}},
      // Dictionary: (b1 >> 6) + 4 (b2 >> 6).
      {"0.9 dictionary", Release::k09, "x.dic", {0xC1, 0x41, 0x81, 0},
       {{0, 0, 0, -1}, {1, 3, 0, -1}, {2, 1 + 12, 0, -1}, {3, 2 + 4, 0, -1}}},
      // Zeros: every index 0. The first candidate used: 0.8c at pos 3 (pos > 2, entry > 2),
      // 0.8d at 4 (entry > 3), 0.8e at 5 (entry >= lzctx + 3), 0.9 at 3 (entry >= lzctx + 1);
      // it matches to the end, and brain 2 starts at slot 0 (0.9: slot rc1).
      {"0.8c zeros", Release::k08c, "z", Bytes(9, 0),
       {{0, 0, 0, -1}, {1, 0, 1, -1}, {2, 0, 2, -1}, {3, 0, 3, 0}}},
      {"0.8d zeros", Release::k08d, "z", Bytes(9, 0),
       {{0, 0, 0, -1}, {1, 0, 1, -1}, {2, 0, 2, -1}, {3, 0, 3, -1}, {4, 0, 4, 0}}},
      {"0.8e zeros", Release::k08e, "z", Bytes(9, 0),
       {{0, 0, 0, -1}, {1, 0, 1, -1}, {2, 0, 2, -1}, {3, 0, 3, -1}, {4, 0, 4, -1}, {5, 0, 5, 0}}},
      {"0.9 zeros", Release::k09, "z", Bytes(9, 0),
       {{0, 0, 0, -1}, {1, 0, 1, -1}, {2, 0, 2, -1}, {3, 0, 3, 0}}},
      // Start slots: 0.8c b1 + 256 b2 + 65536 (b3 >> 4); 0.8e bitmap (b1 >> 4) + 16 (b2 >> 4)
      // + 256 (b3 >> 4) once the three bytes before the candidate agree.
      {"0.8c start slot", Release::k08c, "s", {0x21, 0x22, 0x23, 0x21, 0x22, 0x23, 0x21, 0x22},
       {{0, 0, 0, -1},
        {1, 0x210000, 0, -1},
        {2, 0x222100, 0, -1},
        {3, 0x232221, 0, -1},
        {4, 0x212322, 0, -1},
        {5, 0x222123, 0, -1},
        {6, 0x232221, 4, 0x23 + 0x2200 + 0x20000}}},
      {"0.8e bitmap start slot", Release::k08e, "s.bmp",
       {0x31, 0x42, 0x53, 0x64, 0x31, 0x42, 0x53, 0x64, 0x31, 0x42, 0x53, 0x64},
       {{0, 0, 0, -1},
        {1, 0x31, 0, -1},
        {2, 0x3142, 0, -1},
        {3, 0x314253, 0, -1},
        {4, 0x425364, 0, -1},
        {5, 0x536431, 0, -1},
        {6, 0x643142, 0, -1},
        {7, 0x314253, 4, -1},  // three bytes must agree: entry 6 at least
        {8, 0x425364, 5, -1},
        {9, 0x536431, 6, 3 + 16 * 6 + 256 * 5}}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.label);
    Stats st;
    kesto::ref08c_09::compress(row.r, row.data, row.name, on(2, 1, 1), &st);
    ASSERT_GE(st.firstUnits.size(), row.units.size());
    for (size_t k = 0; k < row.units.size(); ++k) {
      const Unit& want = row.units[k];
      const Unit& got = st.firstUnits[k];
      EXPECT_TRUE(want == got) << "unit " << k << ": pos " << got.pos << " index " << got.rc1
                               << " entry " << got.entry << " start " << got.start;
    }
  }
}

std::string releaseName(const ::testing::TestParamInfo<Release>& info) {
  return kesto::ref08c_09::programName(info.param);
}

class Ref08c09Run : public ::testing::TestWithParam<Release> {};

// Compares the archive of `program c memsize limit 0 name out` or `... limit 1 step name out` with
// the model's and names the first differing byte.
void expectSameArchive(Release r, const Bytes& data, const std::string& name, const Settings& s,
                       Stats* stats = nullptr) {
  std::vector<std::string> settings = {std::to_string(s.memsize), std::to_string(s.limit),
                                       std::to_string(s.LZ)};
  if (s.LZ == 1) settings.push_back(std::to_string(s.avan));
  const Bytes model = kesto::ref08c_09::compress(r, data, name, s, stats);
  kesto::test::expectSameArchive(
      model, kesto::test::programArchive(kesto::ref08c_09::programName(r), settings, data, name));
}

int releaseIndex(Release r) {
  switch (r) {
    case Release::k08c:
      return 0;
    case Release::k08d:
      return 1;
    case Release::k08e:
      return 2;
    case Release::k09:
      break;
  }
  return 3;
}

struct Case {
  const char* label;
  const char* name;
  Bytes data;
  Settings settings;
  std::array<int, 4> profile;  // 0.8c, 0.8d, 0.8e, 0.9
};

std::array<int, 4> all(int profile) { return {profile, profile, profile, profile}; }
std::array<int, 4> later(int profile) { return {0, 0, profile, profile}; }

TEST_P(Ref08c09Run, ArchivesMatchTheModel) {
  using kesto::test::code;
  using kesto::test::mixed;
  using kesto::test::phrases;
  using kesto::test::randomBytes;
  using kesto::test::samples;
  using kesto::test::text;
  using kesto::test::withPrefix;
  using kesto::test::wordList;
  const Case kCases[] = {
      {"empty file, LZ off", "empty", {}, off(2, 1), all(0)},
      {"empty file, LZ on", "empty.txt", {}, on(2, 1, 255), all(9)},
      {"one byte", "one", {0x41}, on(2, 1, 1), all(0)},
      {"four bytes", "four", {1, 2, 1, 2}, on(2, 2, 1), all(0)},
      {"text, LZ off, limit 1", "notes", text(12000, 1), off(2, 1), all(0)},
      {"text, LZ off, limit 255", "notes", text(12000, 1), off(3, 255), all(0)},
      // 4297 million bytes wrap to a pool of 2,032,704 bytes, which holds the initial graph;
      // its soft limit (95,283) is passed here.
      {"memory size that wraps", "notes", text(60000, 6), off(4297, 1), all(0)},
      {"text, step 1", "notes", text(12000, 2), on(2, 1, 1), all(0)},
      {"text, step 255, limit 255", "notes", text(12000, 2), on(2, 255, 255), all(0)},
      {"text profile, step 3", "notes.txt", text(12000, 3), on(2, 2, 3), all(9)},
      {"text profile, upper case", "NOTES.TXT", text(6000, 4), on(256, 1, 1), all(9)},
      {"random bytes, LZ off", "random.bin", randomBytes(8000, 3), off(2, 1), all(0)},
      {"random bytes, step 2", "random.bin", randomBytes(8000, 4), on(2, 1, 2), all(0)},
      {"1000 zeros, step 1", "zeros", Bytes(1000, 0), on(2, 1, 1), all(0)},
      {"zeros, step 255", "zeros", Bytes(20000, 0), on(2, 1, 255), all(0)},
      {"zeros, log profile", "zeros.log", Bytes(20001, 0), on(2, 1, 7), all(1)},
      {"repeated phrases, step 1", "phrases", phrases(12000), on(2, 1, 1), all(0)},
      {"repeated phrases, step 4", "phrases", phrases(12000), on(2, 3, 4), all(0)},
      {"executable by extension", "prog.exe", code(12000, 4, false), on(2, 1, 2), all(4)},
      {"executable, LZ off", "prog.EXE", code(8000, 5, false), off(2, 1), all(4)},
      {"executable by signature", "setup", code(8000, 5, true), on(2, 1, 1), all(4)},
      {"library", "lib.dll", code(4000, 6, false), on(2, 2, 1), all(4)},
      {"tiny executable", "t.DLL", {0xE8, 0, 0, 0, 0, 0xE9}, on(2, 1, 1), all(4)},
      {"dictionary", "words.dic", wordList(12000), on(2, 1, 1), all(3)},
      {"dictionary starting with high bytes", "run.DIC",
       withPrefix({0xC1, 0x41, 0xC1, 0x41, 0x81}, wordList(6000)), on(2, 1, 1), all(3)},
      {"bitmap by signature", "picture", withPrefix({'B', 'M'}, samples(8000)), on(2, 1, 1),
       all(2)},
      {"bitmap extension", "picture.BMP", samples(8000), on(2, 1, 2), all(2)},
      {"PNG extension", "picture.PNG", mixed(5000, 8), on(2, 1, 1), later(2)},
      {"lower-case png has no rule", "picture.png", mixed(5000, 8), on(2, 1, 1), all(0)},
      {"help file", "a.hlp", mixed(6000, 9), on(2, 1, 1), all(5)},
      {"help signature", "help", withPrefix({0x3F, 0x5F, 3, 0}, mixed(5000, 9)), on(2, 1, 2),
       all(5)},
      {"doc signature", "sheet", withPrefix({0xD0, 0xCF, 0x11, 0xE0}, samples(8000)),
       on(2, 1, 1), all(6)},
      {"doc extension", "letter.doc", phrases(8000), on(2, 1, 3), all(6)},
      {"xls extension", "sheet.XLS", mixed(6000, 10), on(2, 1, 1), later(6)},
      {"pdf", "paper.PDF", mixed(6000, 11), on(2, 1, 1), all(7)},
      {"pdf signature", "paper", withPrefix({'%', 'P', 'D', 'F'}, text(5000, 12)), on(2, 1, 2),
       all(7)},
      {"pdf signature loses to txt", "data.txt", withPrefix({'%', 'P', 'D', 'F'}, text(5000, 12)),
       on(2, 1, 2), all(9)},
      {"jpeg", "photo.jpg", mixed(6000, 13), on(2, 1, 1), all(8)},
      {"jfif signature", "photo",
       withPrefix({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}, samples(6000)),
       on(2, 1, 2), all(8)},
      {"jfif signature cut short", "short", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0x4A, 0x46},
       on(2, 1, 1), all(0)},
      {"iso", "disc.iso", mixed(6000, 15), on(2, 1, 1), all(10)},
      {"riff signature", "sound", withPrefix({'R', 'I', 'F', 'F'}, samples(6000)), on(2, 1, 1),
       later(11)},
      {"wav extension", "sound.WAV", samples(6000), on(2, 1, 2), later(11)},
      {"save game", "slot.save", mixed(5000, 17), on(2, 1, 1), later(12)},
      {"doom save signature", "game",
       withPrefix({6, 0, 0, 0, 'D', 'O', 'O', 'M', ' '}, mixed(3000, 24)), on(2, 1, 1),
       later(12)},
      {"log profile", "server.LOG", mixed(8000, 25), on(2, 2, 2), all(1)},
      {"Txt has no rule", "notes.Txt", text(3000, 5), on(2, 1, 1), all(0)},
      {"two-part extension", "archive.tar.txt", text(3000, 19), on(2, 1, 1), all(0)},
      {"folder in the name", "./notes.txt", text(3000, 20), on(2, 1, 1), all(0)},
  };
  const Release r = GetParam();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    Stats st;
    expectSameArchive(r, c.data, c.name, c.settings, &st);
    EXPECT_EQ(st.profile, c.profile[size_t(releaseIndex(r))]);
  }
}

// Seeded mixtures with LZ on: decisions of every code length, and in 0.9 brain 2 walking,
// counting in and cloning from brain 1's nodes with brain 1 passing through brain 2's clones.
// The long one moves brain 1's soft limit. In the runs of long repeats (seeds found by search)
// 0.9's brain 2 redirects a link that brain 1's walk along the same match then takes, so they
// show that the decision is coded before the walk.
TEST_P(Ref08c09Run, SeededMixtures) {
  struct Run {
    uint32_t seed;
    size_t n;
    Settings settings;
    Bytes (*make)(size_t, uint32_t);
  };
  using kesto::test::longRepeats;
  using kesto::test::mixture;
  const Run kRuns[] = {{7, 30000, on(2, 1, 1), mixture},
                       {8, 30000, on(2, 2, 3), mixture},
                       {9, 20000, on(3, 1, 2), mixture},
                       {10, 200000, on(2, 1, 2), mixture},
                       {569, 30000, on(2, 1, 1), longRepeats},
                       {651, 30000, on(2, 1, 1), longRepeats}};
  const Release r = GetParam();
  std::map<uint32_t, uint64_t> decisions;
  for (const Run& run : kRuns) {
    SCOPED_TRACE("seed " + std::to_string(run.seed));
    Stats st;
    expectSameArchive(r, run.make(run.n, run.seed), "mix", run.settings, &st);
    for (const auto& d : st.decisions) decisions[d.first] += d.second;
    if (r == Release::k09) {
      EXPECT_GT(st.brain2InBrain1, 0u);
      EXPECT_GT(st.brain2LinksIntoBrain1, 0u);
      EXPECT_GT(st.brain1ThroughBrain2, 0u);
    }
    if (run.n > 100000) {
      EXPECT_GE(st.brain1.softMoves.size(), 3u);
    }
  }
  for (uint32_t R = 0; R < 16; ++R) EXPECT_GT(decisions[R], 0u) << "R " << R;
  EXPECT_GT(decisions.rbegin()->first, 255u);
}

// Memory size 2 and limit 1 under 150,000 bytes of text, without LZ and with LZ on (step 255, so
// brain 2 codes a decision before most bytes): brain 1 clones until its limits stop it. 0.8c and 0.8d move the soft limit three times (+1.5) and stop cloning there;
// 0.8e moves it while it stays within the pool (+3.5) and 0.9 every time it is reached (+4), and
// both clone on to the hard limit 124,980.
TEST_P(Ref08c09Run, SoftLimitsAndHardLimit) {
  struct Want {
    std::vector<uint32_t> moves;
    uint32_t stop;
  };
  const std::vector<uint32_t> k08e = {97649, 101554, 105459, 109364, 113269, 117174, 121079};
  std::vector<uint32_t> k09 = k08e;
  k09.push_back(124984);
  const Release r = GetParam();
  const Want want = r == Release::k08c   ? Want{{101562, 109374, 117186}, 117186}
                    : r == Release::k08d ? Want{{101561, 109372, 117183}, 117183}
                    : r == Release::k08e ? Want{k08e, 124980}
                                         : Want{k09, 124980};
  const Bytes book = kesto::test::text(150000, 1);
  for (const Settings& s : {off(2, 1), on(2, 1, 255)}) {
    SCOPED_TRACE(s.LZ ? "LZ on" : "LZ off");
    Stats st;
    expectSameArchive(r, book, "book", s, &st);
    EXPECT_EQ(st.brain1.softMoves, want.moves);
    EXPECT_EQ(st.brain1.addrb, want.stop);
    EXPECT_EQ(st.brain1.flimit, 1.0f + 0.5f * float(want.moves.size()));
    EXPECT_GT(st.brain1.refused, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Releases, Ref08c09Run, ::testing::ValuesIn(kReleases), releaseName);

// A file one block and a bit long, with LZ on: the first block ends in zeros that one match
// covers up to the boundary, and the second block begins with the first block's opening text,
// which its emptied table cannot match. The executable profile transforms each block with the
// block's own offsets and length.
TEST_P(Ref08c09Run, TwoBlocks) {
  const Release r = GetParam();
  const size_t block = r == Release::k09 ? 55000000 : 67108864;
  const Bytes start = kesto::test::text(3000, 30);
  Bytes data = start;
  data.resize(block, 0);
  // Operand 100 near the end of the first block: outside the block's own range, so it becomes
  // 100 - n; over the whole file it would become 100 + i.
  data[block - 10] = 0xE8;
  data[block - 9] = 100;
  const Bytes calls =
      kesto::test::withPrefix({0, 0, 0, 0, 0xE8, 0, 0, 0, 0}, kesto::test::code(3000, 9, false));
  const Bytes second = kesto::test::withPrefix(start, calls);
  data.insert(data.end(), second.begin(), second.end());
  Stats st;
  expectSameArchive(r, data, "big.exe", on(2, 1, 255), &st);
  EXPECT_EQ(st.blocks, 2u);
  EXPECT_EQ(st.profile, 4);
  EXPECT_GT(st.matchedBytes, block - 5000);
}

// 0.8e at memory size 3: 187,500 slots, hard limit 187,480, soft limit 140,616 with step 5,858,
// so its eighth move lands exactly on the hard limit, which the rule "within the pool" allows.
TEST(Ref08c09Run08e, SoftLimitMovesOntoTheHardLimit) {
  Stats st;
  expectSameArchive(Release::k08e, kesto::test::text(240000, 1), "book", off(3, 1), &st);
  ASSERT_EQ(st.brain1.softMoves.size(), 8u);
  EXPECT_EQ(st.brain1.softMoves.back(), 187480u);
  EXPECT_EQ(st.brain1.flimit, 5.0f);
}

}  // namespace
