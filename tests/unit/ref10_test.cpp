// Compares kesto10's archives byte for byte with the plain model in tests/support/ref10. The
// model shares no code with the program, so a rule read wrongly on both the encoding and the
// decoding side shows up here as the first differing byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ref10.h"
#include "ref_harness.h"

namespace {

using kesto::test::Bytes;
using kesto::test::code;
using kesto::test::mixed;
using kesto::test::phrases;
using kesto::test::text;
using kesto::test::withPrefix;
using kesto::test::wordList;

// Compares kesto10's archive with the model's and names the first differing byte.
void expectSameArchive(const Bytes& data, const std::string& name, int memsize,
                       kesto::ref10::Stats* stats = nullptr) {
  kesto::test::expectSameArchive(
      kesto::ref10::compress(data, name, memsize, stats),
      kesto::test::programArchive("kesto10", {std::to_string(memsize)}, data, name));
}

struct Case {
  const char* label;
  const char* name;
  Bytes data;
  int type;
};

TEST(Ref10, ArchivesMatchTheModel) {
  const Case kCases[] = {
      {"empty file", "empty", {}, 0},
      {"one byte", "one", {0x41}, 0},
      {"four bytes, no match possible", "four.txt", {1, 2, 1, 2}, 9},
      {"text, default profile", "notes", text(20000, 1), 0},
      {"text profile", "notes.txt", text(20000, 2), 9},
      {"random bytes", "random.bin", kesto::test::randomBytes(20000, 3), 0},
      {"1000 zeros", "zeros", Bytes(1000, 0), 0},
      {"zeros, long matches", "zeros.dat", Bytes(30000, 0), 0},
      {"zeros, log profile", "zeros.log", Bytes(30001, 0), 1},
      {"log profile", "server.log", mixed(20000, 25), 1},
      {"doc extension, repeats from the start", "letter.doc", phrases(8000), 6},
      {"repeated phrases", "phrases", phrases(25000), 0},
      {"repeated phrases as text", "phrases.c", phrases(25000), 9},
      {"executable by extension", "prog.exe", code(30000, 4, false), 4},
      {"executable by signature", "setup", code(20000, 5, true), 4},
      {"library, last opcode too late", "lib.DLL", code(5000, 6, false, {0x90, 0xE8, 1, 0, 0}),
       4},
      {"tiny executable", "t.exe", {0xE8, 0, 0, 0, 0, 0xE9}, 4},
      {"dictionary hash", "words.dic", wordList(30000), 3},
      {"dictionary starting with a run", "run.DIC", withPrefix(Bytes(12, 'a'), wordList(30000)), 3},
      {"bitmap by signature, no LZ", "picture", withPrefix({'B', 'M'}, mixed(8000, 7)), 2},
      {"PNG extension", "picture.PNG", mixed(6000, 8), 2},
      {"lower-case png is default", "picture.png", mixed(6000, 8), 0},
      {"help file", "a.hlp", mixed(9000, 9), 5},
      {"doc signature", "sheet", withPrefix({0xD0, 0xCF, 0x11, 0xE0}, mixed(9000, 10)), 6},
      {"pdf", "paper.pdf", mixed(9000, 11), 7},
      {"pdf signature loses to txt", "paper.txt", withPrefix({'%', 'P', 'D', 'F'}, mixed(5000, 12)),
       9},
      {"jpeg", "photo.jpg", mixed(9000, 13), 8},
      {"id3 signature", "song", withPrefix({'I', 'D', '3', 3}, mixed(5000, 14)), 8},
      {"iso", "disc.iso", mixed(9000, 15), 10},
      {"riff signature", "sound", withPrefix({'R', 'I', 'F', 'F'}, mixed(5000, 16)), 11},
      {"save game", "slot.save", mixed(5000, 17), 12},
      {"pgm", "scan.PGM", mixed(9000, 18), 13},
      {"jpeg signature cut short", "short", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0x4A, 0x46}, 0},
      {"bitmap signature cut short", "b", {'B'}, 0},
      {"doom save signature", "game",
       withPrefix({6, 0, 0, 0, 'D', 'O', 'O', 'M', ' '}, mixed(3000, 24)), 12},
      {"two-part extension", "backup.tar.gz", mixed(5000, 19), 0},
      {"directory in the name", "./notes.txt", text(3000, 20), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    kesto::ref10::Stats st;
    expectSameArchive(c.data, c.name, 55, &st);
    EXPECT_EQ(st.type, c.type);
  }
}

// The model itself against hand-worked figures: the empty archive, the run of zeros, the transform.
TEST(Ref10, ModelReproducesWorkedExamples) {
  kesto::ref10::Stats st;
  Bytes empty = kesto::ref10::compress({}, "ab", 55, &st);
  const Bytes kEmpty = {0, 0, 0, 0, 0, 0, 0, 0, 55, 0, 2, 'a', 'b', 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(empty, kEmpty);

  // 1000 zeros, default profile: literals at 0 ... 5, one match of 165 steps at 6, then four
  // attempts with no whole step left.
  kesto::ref10::compress(Bytes(1000, 0), "zeros", 55, &st);
  const std::vector<std::pair<uint32_t, uint32_t>> kAttempts = {
      {6, 165}, {996, 0}, {997, 0}, {998, 0}, {999, 0}};
  EXPECT_EQ(st.firstAttempts, kAttempts);
  EXPECT_EQ(st.literalUnits, 10u);

  kesto::ref10::compress(code(3000, 1, false), "x.exe", 55, &st);
  EXPECT_GT(st.transformed, 100u);
}

// At memsize 69 the growth marker lies just above the initial grids; enough text passes it, and
// the literal threshold has grown by then.
TEST(Ref10, GrowthMarkerPassed) {
  kesto::ref10::Stats st;
  expectSameArchive(text(400000, 21), "long.txt", 69, &st);
  EXPECT_GE(st.markerHits, 1u);
  EXPECT_EQ(st.literalThreshold, 1 * 64 + 32 * int32_t(st.markerHits));
  EXPECT_FALSE(st.poolExhausted);
}

// Many short random pieces, repeated: mostly matches, so the match brain clones as much as the
// literal brain, and under the ISO profile it is a match-brain clone that takes the marker slot.
TEST(Ref10, MatchBrainCloneRaisesLiteralThreshold) {
  std::mt19937 gen(0);
  std::vector<Bytes> pieces;
  for (int k = 0; k < 200; ++k) pieces.push_back(kesto::test::randomBytes(8 + gen() % 40, gen()));
  Bytes data;
  while (data.size() < 1500000) {
    const Bytes& p = pieces[gen() % pieces.size()];
    data.insert(data.end(), p.begin(), p.end());
  }
  kesto::ref10::Stats st;
  expectSameArchive(data, "pieces.iso", 69, &st);
  EXPECT_EQ(st.type, 10);
  EXPECT_EQ(st.markerHits, 1u);
  EXPECT_EQ(st.matchBrainMarkerHits, 1u);
  EXPECT_EQ(st.literalThreshold, 3 * 64 + 32);
}

// memsize 55 leaves room for 323,474 clones; random bytes under the text profile's low threshold
// use them up, and the rest of the file is coded with a full pool.
TEST(Ref10, FullPool) {
  Bytes data = kesto::test::randomBytes(300000, 22);
  Bytes more = text(100000, 23);
  data.insert(data.end(), more.begin(), more.end());
  kesto::ref10::Stats st;
  expectSameArchive(data, "full.txt", 55, &st);
  EXPECT_TRUE(st.poolExhausted);
  EXPECT_EQ(st.clones, 323474u);
  EXPECT_EQ(st.lastSlot, 4583313u);
  EXPECT_EQ(st.markerHits, 0u);
}

}  // namespace
