// Compares kesto09b's archives byte for byte with the plain model in tests/support/ref09b. The
// model shares no code with the program, so a rule read wrongly on both the encoding and the
// decoding side shows up here as the first differing byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ref09b.h"
#include "ref_harness.h"

namespace {

using kesto::ref09b::Settings;
using kesto::test::Bytes;
using kesto::test::code;
using kesto::test::mixed;
using kesto::test::phrases;
using kesto::test::samples;
using kesto::test::text;
using kesto::test::withPrefix;
using kesto::test::wordList;

Settings off(int memsize, int limit) { return {memsize, limit, 0, 0}; }
Settings on(int memsize, int limit, int step) { return {memsize, limit, 1, step}; }

// Compares the archive of `kesto09b c memsize limit 0 name out` or `... limit 1 step name out`
// with the model's and names the first differing byte.
void expectSameArchive(const Bytes& data, const std::string& name, const Settings& s,
                       kesto::ref09b::Stats* stats = nullptr) {
  std::vector<std::string> settings = {std::to_string(s.memsize), std::to_string(s.limit),
                                       std::to_string(s.LZ)};
  if (s.LZ == 1) settings.push_back(std::to_string(s.avan));
  kesto::test::expectSameArchive(kesto::ref09b::compress(data, name, s, stats),
                                 kesto::test::programArchive("kesto09b", settings, data, name));
}

struct Case {
  const char* label;
  const char* name;
  Bytes data;
  Settings settings;
  int type;
};

TEST(Ref09b, ArchivesMatchTheModel) {
  const Case kCases[] = {
      {"empty file, LZ off", "empty", {}, off(3, 2), 0},
      {"empty file, LZ on", "empty", {}, on(3, 2, 255), 0},
      {"one byte", "one", {0x41}, on(3, 1, 1), 0},
      {"four bytes", "four", {1, 2, 1, 2}, on(3, 2, 1), 0},
      {"text, LZ off, limit 2", "notes", text(20000, 1), off(3, 2), 0},
      {"text, LZ off, limit 1", "notes", text(20000, 1), off(10, 1), 0},
      {"text, LZ off, limit 255", "notes", text(20000, 1), off(3, 255), 0},
      {"text, step 1", "notes", text(20000, 2), on(3, 2, 1), 0},
      {"text, step 2, limit 1", "notes", text(20000, 2), on(3, 1, 2), 0},
      {"text, step 255, limit 255", "notes", text(20000, 2), on(3, 255, 255), 0},
      {"text profile, step 3", "notes.txt", text(20000, 3), on(3, 2, 3), 9},
      {"text profile, upper case", "NOTES.TXT", text(9000, 4), on(256, 1, 1), 9},
      {"random bytes, LZ off", "random.bin", kesto::test::randomBytes(20000, 3), off(3, 1), 0},
      {"random bytes, step 2", "random.bin", kesto::test::randomBytes(20000, 4), on(3, 1, 2), 0},
      {"1000 zeros, step 1", "zeros", Bytes(1000, 0), on(3, 2, 1), 0},
      {"zeros, step 255", "zeros", Bytes(30000, 0), on(3, 2, 255), 0},
      {"zeros, step 2, LZ off", "zeros", Bytes(30000, 0), off(3, 2), 0},
      {"zeros, log profile", "zeros.log", Bytes(30001, 0), on(3, 1, 7), 1},
      {"log profile", "server.LOG", mixed(20000, 25), on(3, 2, 2), 1},
      {"repeated phrases, step 1", "phrases", phrases(25000), on(3, 2, 1), 0},
      {"repeated phrases, step 4", "phrases", phrases(25000), on(3, 1, 4), 0},
      {"repeated phrases, step 255", "phrases", phrases(25000), on(3, 1, 255), 0},
      {"executable by extension", "prog.exe", code(30000, 4, false), on(3, 2, 2), 4},
      {"executable, LZ off", "prog.EXE", code(20000, 5, false), off(3, 2), 4},
      {"executable by signature", "setup", code(20000, 5, true), on(3, 1, 1), 4},
      {"library", "lib.dll", code(5000, 6, false), on(3, 2, 1), 4},
      {"library, upper case", "lib.DLL", code(5000, 7, false), off(3, 1), 4},
      {"tiny executable", "t.exe", {0xE8, 0, 0, 0, 0, 0xE9}, on(3, 2, 1), 4},
      {"dictionary hash", "words.dic", wordList(30000), on(3, 2, 1), 3},
      {"dictionary hash, step 2", "WORDS.DIC", wordList(20000), on(3, 1, 2), 3},
      {"dictionary starting with high bytes", "run.dic",
       withPrefix({0xC1, 0x41, 0xC1, 0x41, 0x81}, wordList(8000)), on(3, 2, 1), 3},
      {"dictionary, LZ off", "words.dic", wordList(8000), off(3, 2), 3},
      {"dictionary with a binary index: no call transform", "index.dic",
       withPrefix(wordList(8000), code(4000, 3, false)), on(3, 2, 1), 3},
      {"bitmap by signature", "picture", withPrefix({'B', 'M'}, samples(12000)), on(3, 2, 1), 2},
      {"bitmap extension", "picture.bmp", samples(12000), on(3, 2, 2), 2},
      {"PNG extension", "picture.PNG", mixed(6000, 8), on(3, 2, 1), 2},
      {"lower-case png is default", "picture.png", mixed(6000, 8), on(3, 2, 1), 0},
      {"help file", "a.hlp", mixed(9000, 9), on(3, 2, 1), 5},
      {"help signature", "help", withPrefix({0x3F, 0x5F, 3, 0}, mixed(5000, 9)), on(3, 2, 2), 5},
      {"doc signature, byte before pos not hashed", "sheet",
       withPrefix({0xD0, 0xCF, 0x11, 0xE0}, samples(12000)), on(3, 2, 1), 6},
      {"doc extension", "letter.doc", phrases(8000), on(3, 2, 3), 6},
      {"xls extension", "sheet.XLS", mixed(9000, 10), on(3, 1, 1), 6},
      {"pdf", "paper.pdf", mixed(9000, 11), on(3, 2, 1), 7},
      {"pdf signature", "paper", withPrefix({'%', 'P', 'D', 'F'}, text(5000, 12)), on(3, 2, 2),
       7},
      {"pdf signature loses to txt", "paper.txt", withPrefix({'%', 'P', 'D', 'F'}, text(5000, 12)),
       on(3, 2, 2), 9},
      {"jpeg, one context byte", "photo.jpg", mixed(9000, 13), on(3, 2, 1), 8},
      {"jfif signature", "photo", withPrefix({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'},
                                            samples(6000)),
       on(3, 2, 2), 8},
      {"iso", "disc.iso", mixed(9000, 15), on(3, 2, 1), 10},
      {"riff signature", "sound", withPrefix({'R', 'I', 'F', 'F'}, samples(8000)), on(3, 2, 1), 11},
      {"wav extension", "sound.WAV", samples(8000), on(3, 1, 2), 11},
      {"save game", "slot.save", mixed(5000, 17), on(3, 2, 1), 12},
      {"doom save signature", "game",
       withPrefix({6, 0, 0, 0, 'D', 'O', 'O', 'M', ' '}, mixed(3000, 24)), on(3, 2, 1), 12},
      {"id3 has no rule here", "song", withPrefix({'I', 'D', '3', 3}, mixed(5000, 14)),
       on(3, 2, 1), 0},
      {"pgm signature has no rule here", "scan", withPrefix({'P', '5', '\n', '7'}, mixed(5000, 18)),
       on(3, 2, 1), 0},
      {"mp3 extension has no rule here", "song.mp3", mixed(5000, 14), on(3, 2, 1), 0},
      {"c extension has no rule here", "main.c", text(5000, 5), on(3, 2, 1), 0},
      {"tar extension has no rule here", "backup.tar", mixed(5000, 19), on(3, 2, 1), 0},
      {"jpeg signature cut short", "short", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0x4A, 0x46}, off(3, 2),
       0},
      {"two-part extension", "backup.txt.gz", mixed(5000, 19), on(3, 2, 1), 0},
      {"directory in the name", "./notes.txt", text(3000, 20), on(3, 2, 1), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    kesto::ref09b::Stats st;
    expectSameArchive(c.data, c.name, c.settings, &st);
    EXPECT_EQ(st.type, c.type);
  }
}

// The model itself against hand-worked figures.
TEST(Ref09b, ModelReproducesWorkedExamples) {
  kesto::ref09b::Stats st;
  // Without the match stage there is no step byte; the type code follows the name.
  const Bytes kEmptyOff = {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 2, 'a', 'b', 0, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(kesto::ref09b::compress({}, "ab", off(3, 2), &st), kEmptyOff);
  const Bytes kEmptyOn = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 255, 1, 7, 1, 'x', 0,
                          0xFF, 0xFF, 0xFF};
  EXPECT_EQ(kesto::ref09b::compress({}, "x", on(256, 255, 7), &st), kEmptyOn);

  // 1000 zeros, step 1: every unit hashes to 0; the unit at 3 is the first whose candidate (3)
  // reaches lzctx + 1, and it matches up to the end of the block.
  using Attempt = std::tuple<uint32_t, uint32_t, uint32_t>;
  kesto::ref09b::compress(Bytes(1000, 0), "zeros", on(3, 2, 1), &st);
  EXPECT_EQ(st.firstAttempts, (std::vector<Attempt>{{3, 3, 997}}));
  EXPECT_EQ(st.literalUnits, 3u);
  // Step 255: three steps fit, then the candidate is the unit at 3 and no whole step is left.
  kesto::ref09b::compress(Bytes(1000, 0), "zeros", on(3, 2, 255), &st);
  ASSERT_GE(st.firstAttempts.size(), 3u);
  EXPECT_EQ(st.firstAttempts[0], Attempt(3, 3, 3));
  EXPECT_EQ(st.firstAttempts[1], Attempt(768, 4, 0));
  EXPECT_EQ(st.firstAttempts[2], Attempt(769, 769, 0));

  // DOC profile (lzback 3): the byte just before pos is not hashed; bytes before the block
  // count as 0.
  using Hash = std::pair<uint32_t, uint32_t>;
  kesto::ref09b::compress({'A', 'B', 'C', 'D', 'E'}, "x.doc", on(3, 2, 1), &st);
  EXPECT_EQ(st.firstHashes, (std::vector<Hash>{
                                {0, 0}, {1, 0}, {2, 256 * 'A'}, {3, 'A' + 256 * 'B'},
                                {4, 'B' + 256 * 'C'}}));
  // LOG profile shifts by 5; the dictionary hash takes the top two bits of two bytes.
  kesto::ref09b::compress({0xFF, 0xFF, 0x01}, "x.log", on(3, 2, 1), &st);
  EXPECT_EQ(st.firstHashes, (std::vector<Hash>{{0, 0}, {1, 0xFF00 >> 5}, {2, 0xFFFF >> 5}}));
  kesto::ref09b::compress({0xC1, 0x41, 0x81}, "x.dic", on(3, 2, 1), &st);
  EXPECT_EQ(st.firstHashes, (std::vector<Hash>{{0, 0}, {1, 3}, {2, 4 * 3 + 1}}));
  EXPECT_EQ(st.maxHash, 13u);

  kesto::ref09b::compress(code(3000, 1, false), "x.exe", off(3, 2), &st);
  EXPECT_GT(st.transformed, 100u);
}

// memsize 3: 250,000 slots, the cursor stops at 249,980 after 118,909 clones, and the growth
// marker sits at 187,488 (step 3,905), above the two grids, so it is hit 17 times before the pool
// is full. Structured bytes without the match stage, random bytes with it, both under limit 1;
// the rest of each file is coded with a full pool.
TEST(Ref09b, GrowthMarkerAndFullPool) {
  Bytes pattern;
  for (uint32_t i = 0; i < 300000; ++i) pattern.push_back(uint8_t(((i * i) >> 3) ^ i));
  struct Run {
    const char* label;
    Bytes data;
    Settings settings;
  };
  const Run kRuns[] = {{"LZ off", pattern, off(3, 1)},
                       {"LZ on", kesto::test::randomBytes(500000, 22), on(3, 1, 2)}};
  for (const Run& r : kRuns) {
    SCOPED_TRACE(r.label);
    kesto::ref09b::Stats st;
    expectSameArchive(r.data, "full", r.settings, &st);
    EXPECT_TRUE(st.poolExhausted);
    EXPECT_EQ(st.clones, 118909u);
    EXPECT_EQ(st.lastSlot, 249980u);
    EXPECT_EQ(st.markerHits, 17u);
    EXPECT_EQ(st.literalThreshold, 256 + 128 * 17);
  }
}

// Limit 255 keeps the literal brain from ever cloning (2 x 65,280 exceeds any two counts), so
// every clone is the match brain's: repeated short random pieces give it enough attempts to
// reach the marker, and the literal threshold still grows.
TEST(Ref09b, MatchBrainCloneRaisesLiteralThreshold) {
  std::mt19937 gen(0);
  std::vector<Bytes> pieces;
  for (int k = 0; k < 5000; ++k) pieces.push_back(kesto::test::randomBytes(8 + gen() % 40, gen()));
  Bytes data;
  while (data.size() < 1000000) {
    const Bytes& p = pieces[gen() % pieces.size()];
    data.insert(data.end(), p.begin(), p.end());
  }
  kesto::ref09b::Stats st;
  expectSameArchive(data, "pieces.iso", on(3, 255, 1), &st);
  EXPECT_EQ(st.type, 10);
  EXPECT_GE(st.markerHits, 1u);
  EXPECT_EQ(st.matchBrainMarkerHits, st.markerHits);
  EXPECT_EQ(st.literalThreshold, 255 * 256 + 128 * int32_t(st.markerHits));
}

// Blocks of 57,000,000 bytes: the second block starts with an empty table (it begins with the
// same text as the first, so stale entries would be tried at once), bytes before it count as 0
// for the hash, and the call transform takes offsets and length from the block.
TEST(Ref09b, SecondBlock) {
  const size_t kBlock = 57000000;
  const Bytes start = text(3000, 30);
  Bytes data = start;
  data.resize(kBlock, 0);
  // Operand 100 at i = n - 9 of the first block: outside the block's first range, so it becomes
  // 100 - n; over the whole file it would become 100 + i.
  const size_t at = kBlock - 10;
  data[at] = 0xE8;
  data[at + 1] = 100;
  const Bytes second =
      withPrefix(start, withPrefix({0, 0, 0, 0, 0xE8, 0, 0, 0, 0}, code(3000, 9, false)));
  data.insert(data.end(), second.begin(), second.end());
  kesto::ref09b::Stats st;
  expectSameArchive(data, "big.exe", on(3, 2, 255), &st);
  EXPECT_EQ(st.blocks, 2u);
  EXPECT_EQ(st.type, 4);
}

}  // namespace
