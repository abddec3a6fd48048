// links: kesto_gen10
// Compares kesto10's archives byte for byte with the plain model in tests/support/ref10. The
// model shares no code with the program, so a rule read wrongly on both the encoding and the
// decoding side shows up here as the first differing byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ref10.h"
#include "test_support.h"

namespace {

using kesto::test::Bytes;
using kesto::test::ScratchDir;

// Runs `kesto10 c memsize name out` and returns the archive.
Bytes programArchive(const Bytes& data, const std::string& name, int memsize) {
  ScratchDir dir;
  kesto::test::writeFile(dir.file(name), data);
  auto r = kesto::test::runProgram("kesto10", {"c", std::to_string(memsize), name, "out"},
                                   dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return kesto::test::readFile(dir.file("out"));
}

std::string hexAround(const Bytes& b, size_t at) {
  std::string s;
  size_t from = at >= 4 ? at - 4 : 0;
  for (size_t i = from; i < b.size() && i < at + 8; ++i) {
    char h[8];
    std::snprintf(h, sizeof h, i == at ? "[%02X]" : "%02X ", b[i]);
    s += h;
  }
  return s;
}

// Compares the two archives and names the first differing byte.
void expectSameArchive(const Bytes& data, const std::string& name, int memsize,
                       kesto::ref10::Stats* stats = nullptr) {
  Bytes want = kesto::ref10::compress(data, name, memsize, stats);
  Bytes got = programArchive(data, name, memsize);
  size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  if (i == want.size() && i == got.size()) return;
  ADD_FAILURE() << "archives differ first at byte " << i << " (model " << want.size()
                << " bytes, program " << got.size() << " bytes)\n  model:   " << hexAround(want, i)
                << "\n  program: " << hexAround(got, i);
}

Bytes text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the", "of", "and", "a", "to", "in", "is", "you", "that", "it", "he", "was", "for", "on",
      "are", "as", "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had",
      "by", "word", "but", "not", "what", "all", "were", "we", "when", "your", "can", "said",
      "there", "use", "an", "each", "which", "she", "do", "how", "their", "if", "will", "up",
      "other", "about", "out", "many", "then", "them", "these", "so", "some", "her", "would",
      "make", "like", "him", "into", "time", "has", "look", "two", "more", "write", "go", "see",
      "number", "no", "way", "could", "people", "my", "than", "first", "water", "been", "call",
      "who", "oil", "its", "now", "find", "long", "down", "day", "did", "get", "come", "made",
      "may", "part", "compressor", "archive", "Markov", "model", "state", "count", "clone"};
  std::mt19937 gen(seed);
  std::string s;
  int sentence = 0;
  while (s.size() < n) {
    std::string w = kWords[gen() % (sizeof kWords / sizeof kWords[0])];
    if (sentence == 0) w[0] = char(w[0] & ~0x20);
    s += w;
    if (++sentence > 6 && gen() % 5 == 0) {
      s += gen() % 7 == 0 ? ".\n" : ". ";
      sentence = 0;
    } else {
      s += gen() % 11 == 0 ? ", " : " ";
    }
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

Bytes phrases(size_t n) {
  static const char* const kPhrases[] = {"The quick brown fox jumps over the lazy dog. ",
                                         "Pack my box with five dozen liquor jugs! ",
                                         "How vexingly quick daft zebras jump; ",
                                         "0123456789 0123456789 ", "\tindent\n"};
  std::mt19937 gen(7);
  Bytes b;
  while (b.size() < n) {
    std::string p = kPhrases[gen() % 5];
    b.insert(b.end(), p.begin(), p.end());
  }
  b.resize(n);
  return b;
}

// x86-like code: short instruction bytes with many CALLs and JMPs to a few targets, operands on
// both edges of each transform range, some far outside the buffer, and a chosen last few bytes.
Bytes code(size_t n, uint32_t seed, bool mzHeader, const Bytes& tail = {0xE8, 1, 0, 0, 0}) {
  std::mt19937 gen(seed);
  Bytes b;
  if (mzHeader) b = {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00};
  const int64_t size = int64_t(n);
  const int64_t targets[] = {64, 512, 1000, 4000, size - 10};
  static const uint8_t kOps[] = {0x55, 0x89, 0xE5, 0x8B, 0x45, 0x08, 0x83, 0xEC, 0x10, 0xC3,
                                 0x50, 0x53, 0x5D, 0x31, 0xC0, 0x90};
  while (b.size() + 10 + tail.size() < n) {
    uint32_t r = gen() % 10;
    if (r < 3) {
      b.push_back(r == 0 ? 0xE9 : 0xE8);
      const int64_t i = int64_t(b.size());
      const int64_t edges[] = {-i - 1, -i, size - i - 1, size - i, 0, 1, size - 1, size};
      int64_t v;
      uint32_t kind = gen() % 16;
      if (kind == 0) {
        v = int32_t(gen());
      } else if (kind < 4) {
        v = edges[gen() % 8];
      } else {
        v = targets[gen() % 5] - (i + 4);
      }
      for (int k = 0; k < 4; ++k) b.push_back(uint8_t(uint64_t(v) >> (8 * k)));
    } else {
      b.push_back(kOps[gen() % sizeof kOps]);
    }
  }
  while (b.size() + tail.size() < n) b.push_back(0x90);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Text, then zeros, then random bytes: every kind of unit in one file.
Bytes mixed(size_t n, uint32_t seed) {
  Bytes b = text(n / 2, seed);
  b.insert(b.end(), n / 4, 0);
  Bytes r = kesto::test::randomBytes(n - b.size(), seed);
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

Bytes withPrefix(Bytes prefix, const Bytes& rest) {
  prefix.insert(prefix.end(), rest.begin(), rest.end());
  return prefix;
}

Bytes wordList() {
  Bytes t = text(30000, 11);
  std::string s(t.begin(), t.end()), out;
  std::string w;
  for (char c : s) {
    if (c >= 'a' && c <= 'z') {
      w += c;
    } else if (!w.empty()) {
      out += w + "\n";
      w.clear();
    }
  }
  return Bytes(out.begin(), out.end());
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
      {"dictionary hash", "words.dic", wordList(), 3},
      {"dictionary starting with a run", "run.DIC", withPrefix(Bytes(12, 'a'), wordList()), 3},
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
