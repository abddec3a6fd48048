// kesto10 run as a user runs it: archive bytes, restored files, console texts, exit statuses.
// The failures every program shares (files that cannot be opened, damaged and cut archives,
// unsafe stored names, full disks) are rows of robustness_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_helpers.h"

namespace {

using kesto::test::Bytes;
using kesto::test::closingPattern;
using kesto::test::fileExists;
using kesto::test::matchesWhole;
using kesto::test::matchPrefix;
using kesto::test::readFile;
using kesto::test::RunResult;
using kesto::test::sampleText;
using kesto::test::writeFile;

RunResult kesto10(const std::vector<std::string>& args, const std::string& dir) {
  return kesto::test::runProgram("kesto10", args, dir);
}

const char kTitle[] = "KESTO v. 1.0";

std::string banner() { return kesto::test::integerBanner(kTitle); }

// CommandLine compares this with the whole output of a refused command, so a change of wording or
// spacing in the program has to be repeated here.
std::string usage() {
  return kesto::test::usageText(kTitle,
                                {" To compress:   kesto c [memsize] in out",
                                 " To decompress: kesto d input",
                                 " memsize        -> write MBytes [55-65535] VELD buffer",
                                 " Example   compress: Kesto c 256  in out     (LZ disabled)",
                                 " Example decompress: Kesto d in"});
}

class Kesto10 : public kesto::test::ProgramTest {
 protected:
  Kesto10() : ProgramTest("kesto10") {}

  // Compresses `name` (already in dir) into `arc`; expects success.
  void compress(const std::string& name, const std::string& arc, const std::string& mem = "55") {
    // The default of 55 is the smallest memsize the command line takes; 54 is refused. A failed
    // ASSERT leaves this helper and not the calling test, which runs on.
    RunResult r = kesto10({"c", mem, name, arc}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
};

TEST_F(Kesto10, EmptyInput) {
  writeFile(path("empty"), Bytes());
  RunResult c = kesto10({"c", "55", "empty", "empty.k"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  // The name follows memsize directly, as this format has no limit, switch or step byte: 8 + 2 + 6
  // + 1 + 4 = 21 bytes, the archive size both closing lines must name.
  const Bytes want = {0, 0, 0, 0, 0, 0, 0, 0,     // filesize
                      55, 0,                      // memsize
                      5, 'e', 'm', 'p', 't', 'y', // NameRecord
                      0,                          // type: Default
                      0xFF, 0xFF, 0xFF, 0xFF};    // coder flush
  EXPECT_EQ(readFile(path("empty.k")), want);
  std::string head = banner() + " Memory=55 MBytes -  Default\n";
  EXPECT_EQ(c.out.substr(0, head.size()), head);
  EXPECT_TRUE(
      matchesWhole(c.out.substr(head.size()), closingPattern("empty", 0, "empty.k", 21)))
      << c.out.substr(head.size());
  EXPECT_EQ(c.err, "");

  RunResult d = restoreIn("out", "empty.k");
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(readFile(path("out/empty")), Bytes());
  // The compressor prints the type at the end of its settings line, the decompressor on a line of
  // its own after the stored name.
  std::string dhead = banner() + "name=empty \n Default\n";
  EXPECT_EQ(d.out.substr(0, dhead.size()), dhead);
  EXPECT_TRUE(
      matchesWhole(d.out.substr(dhead.size()), closingPattern(path("empty.k"), 21, "empty", 0)))
      << d.out.substr(dhead.size());
}

TEST_F(Kesto10, ClosingLinesAndProgress) {
  Bytes data = sampleText(20000);
  writeFile(path("t.txt"), data);
  RunResult c = kesto10({"c", "60", "t.txt", "t.k"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  uint64_t arcSize = readFile(path("t.k")).size();
  std::string head = banner() + " Memory=60 MBytes -  Text \n";
  ASSERT_EQ(c.out.substr(0, head.size()), head);
  // Progress lines end in a carriage return and overwrite each other; the closing line follows.
  std::string rest = c.out.substr(head.size());
  size_t lastCr = rest.rfind('\r');
  ASSERT_NE(lastCr, std::string::npos);
  EXPECT_TRUE(
      matchesWhole(rest.substr(lastCr + 1), closingPattern("t.txt", 20000, "t.k", arcSize)))
      << rest.substr(lastCr + 1);
  EXPECT_NE(matchPrefix(rest, "pack t.k # to # #KB/s. ratio #.@@@@@@\r"), std::string::npos)
      << rest;

  RunResult d = restoreIn("out", "t.k");
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(readFile(path("out/t.txt")), data);
  std::string dhead = banner() + "name=t.txt \n Text \n";
  ASSERT_EQ(d.out.substr(0, dhead.size()), dhead);
  std::string drest = d.out.substr(dhead.size());
  EXPECT_TRUE(drest.find("unpack " + path("t.k") + " to t.txt ") == 0) << drest;
  EXPECT_NE(drest.find(" / 20000 bytes\r"), std::string::npos);
  size_t dCr = drest.rfind('\r');
  EXPECT_TRUE(matchesWhole(drest.substr(dCr + 1),
                           closingPattern(path("t.k"), arcSize, "t.txt", 20000)))
      << drest.substr(dCr + 1);
}

// Files under 25 bytes have a progress step of 0: a line for every unit but the first.
TEST_F(Kesto10, TinyFileProgressEveryUnit) {
  // Three bytes make units 0, 1 and 2. Lines for 1 and 2 have to appear, 0 is the unit left out,
  // and 3 would mean that a line was printed after the last unit.
  writeFile(path("tiny"), std::string("abc"));
  RunResult c = kesto10({"c", "55", "tiny", "tiny.k"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("pack tiny.k 1 to "), std::string::npos);
  EXPECT_NE(c.out.find("pack tiny.k 2 to "), std::string::npos);
  EXPECT_EQ(c.out.find("pack tiny.k 0 to "), std::string::npos);
  EXPECT_EQ(c.out.find("pack tiny.k 3 to "), std::string::npos);
}

TEST_F(Kesto10, CommandLine) {
  writeFile(path("in"), sampleText(3000));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool accepted;
    int memsize;  // header value when accepted
  };
  // 4295, 4346 and 4347 fit a pool size of memsize times 1,000,000 kept in 32 bits: modulo 2^32
  // they leave 32,704, then 51,032,704, then 52,032,704 bytes, and of these just the last is
  // enough. The range of 55 to 65535 on its own would let the first two through.
  const Case kCases[] = {
      {"compress as a word", {"compress", "55", "in", "a1"}, true, 55},
      {"300x reads as 300", {"c", "300x", "in", "a2"}, true, 300},
      {"4347 wraps to a usable pool", {"c", "4347", "in", "a3"}, true, 4347},
      {"54 too small", {"c", "54", "in", "a4"}, false, 0},
      {"65536 too large", {"c", "65536", "in", "a5"}, false, 0},
      {"4295 wraps below the grids", {"c", "4295", "in", "a6"}, false, 0},
      {"4346 wraps below the grids", {"c", "4346", "in", "a7"}, false, 0},
      {"size not a number", {"c", "x55", "in", "a8"}, false, 0},
      {"no output name", {"c", "256", "in"}, false, 0},
      {"no size at all", {"c", "in", "a9"}, false, 0},
      {"unknown mode", {"x", "55", "in", "a10"}, false, 0},
      {"d with a fourth argument", {"d", "a1", "extra"}, false, 0},
      {"d alone", {"d"}, false, 0},
      {"nothing", {}, false, 0},
      {"too many", {"c", "55", "in", "a11", "more"}, false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RunResult r = kesto10(c.args, dir.path());
    if (c.accepted) {
      EXPECT_EQ(r.status, 0) << r.err;
      Bytes arc = readFile(path(c.args[3]));
      ASSERT_GE(arc.size(), 10u);
      // The header keeps the number as typed, not the wrapped size: 4347 is 0x10FB, stored as 251,
      // 16, and 251 + 16 * 256 gives 4347 again.
      EXPECT_EQ(arc[8] | arc[9] << 8, c.memsize);
      EXPECT_NE(r.out.find(" Memory=" + std::to_string(c.memsize) + " MBytes - "),
                std::string::npos);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, usage());
      EXPECT_EQ(r.err, "");
      // A refused command must leave no output file. Rows with three arguments or fewer have no
      // index 3 to look at.
      if (c.args.size() >= 4) {
        EXPECT_FALSE(fileExists(path(c.args[3])));
      }
    }
  }
  // The word "compress" made the same archive as "c" would.
  ASSERT_EQ(kesto10({"c", "55", "in", "b1"}, dir.path()).status, 0);
  EXPECT_EQ(readFile(path("a1")), readFile(path("b1")));
  // The wrapped size restores.
  RunResult d = restoreIn("r3", "a3");
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(readFile(path("r3/in")), readFile(path("in")));
}

TEST_F(Kesto10, UsageAndBannerGeometry) {
  RunResult r = kesto10({}, dir.path());
  std::vector<std::string> lines;
  for (size_t at = 0; at < r.out.size();) {
    size_t nl = r.out.find('\n', at);
    // Stops the test when the last line lacks its line break; otherwise npos + 1 would be 0 and
    // the loop would begin again without end.
    ASSERT_NE(nl, std::string::npos);
    lines.push_back(r.out.substr(at, nl - at));
    at = nl + 1;
  }
  // Five lines come from the list in usage() and usageText adds the other five. The assertion also
  // guards the fixed indexes below.
  ASSERT_EQ(lines.size(), 10u);
  for (const auto& l : lines) EXPECT_EQ(l.size(), 74u) << l;
  EXPECT_EQ(lines[0].find('_'), 15u);
  EXPECT_EQ(lines[1].find('|'), 14u);
  EXPECT_EQ(lines[1].rfind('|'), 56u);
  EXPECT_EQ(lines[4].find('I'), 29u);

  writeFile(path("in"), sampleText(100));
  RunResult c = kesto10({"c", "55", "in", "in.k"}, dir.path());
  ASSERT_EQ(c.status, 0);
  EXPECT_EQ(c.out.substr(0, banner().size()), banner());
}

class Kesto10Damaged : public Kesto10 {
 protected:
  // Runs before each test of this fixture, so a test may damage copies of arc without touching
  // what another one sees.
  void SetUp() override {
    data = sampleText(5000);
    writeFile(path("doc"), data);
    compress("doc", "doc.k");
    arc = readFile(path("doc.k"));
  }
  Bytes data, arc;
};

TEST_F(Kesto10Damaged, ImpossibleHeaderValues) {
  Bytes type14 = arc;
  // Size takes offsets 0 to 7, memsize 8 and 9, the name length 10 and "doc" 11 to 13, which puts
  // the type at 14; a file name of another length in SetUp would move it.
  type14[14] = 14;  // offset 11 + L, L = 3
  expectRefused(type14, "type code 14");
  Bytes mem10 = arc;
  mem10[8] = 10, mem10[9] = 0;
  expectRefused(mem10, "memsize 10");
  Bytes mem4300 = arc;
  // 4300 is 0x10CC, so the bytes are 204, 16. Counted like the rows in CommandLine it leaves
  // 5,032,704 bytes, less than the 51,032,704 already refused for 4346.
  mem4300[8] = 4300 & 0xFF, mem4300[9] = 4300 >> 8;
  expectRefused(mem4300, "memsize 4300 wraps below the grids");
}

// Shows that the fixture's archive is good as made, so the refusals in the test above come from
// the changed bytes.
TEST_F(Kesto10Damaged, TheIntactArchiveRestores) {
  RunResult r = restoreIn("ok", "doc.k");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("ok/doc")), data);
}

// memsize 55 holds 323,474 clones; book-sized text takes more, so the pool fills and coding
// goes on without cloning.
TEST_F(Kesto10, PoolExhaustedAtMemsize55) {
  Bytes data = kesto::test::bookOrStandIn();
  writeFile(path("book"), data);
  compress("book", "book55.k", "55");
  compress("book", "book256.k", "256");
  // The pools only differ once the small one is full.
  EXPECT_NE(readFile(path("book55.k")), readFile(path("book256.k")));
  // The coder stops cloning once the small pool is full, and the decoder has to stop at the same
  // point; if it didn't, the text after that would come out different.
  RunResult r = restoreIn("out", "book55.k");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("out/book")), data);
}

}  // namespace
