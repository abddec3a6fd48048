// kesto09b run as a user runs it: archive bytes, restored files, console texts, exit statuses.
// The failures every program shares (files that cannot be opened, damaged and cut archives,
// unsafe stored names, full disks) are rows of robustness_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_helpers.h"

namespace {

using kesto::test::Bytes;
using kesto::test::closingPattern;
using kesto::test::count;
using kesto::test::fileExists;
using kesto::test::matchesWhole;
using kesto::test::matchPrefix;
using kesto::test::readFile;
using kesto::test::RunResult;
using kesto::test::sampleText;
using kesto::test::writeFile;

// Names in args are taken relative to dir, which is why the tests can pass bare names such as
// "empty" and then look at the results through path().
RunResult kesto09b(const std::vector<std::string>& args, const std::string& dir) {
  return kesto::test::runProgram("kesto09b", args, dir);
}

const char kTitle[] = "KESTO v. 0.9B";

std::string banner() { return kesto::test::integerBanner(kTitle); }

std::string usage() {
  return kesto::test::usageText(
      kTitle, {" To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out",
               " To decompress: kesto d input",
               " memsize        -> write MBytes [3-65535] VELD buffer",
               " Limit          -> write [1-255]",
               " LZ compression -> write [0-1]  (0=disabled, 1=enabled)",
               " LZ step        -> write [1-255] (if enable LZP mode!)",
               " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)",
               " Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)",
               " Example decompress: Kesto d in"});
}

class Kesto09b : public kesto::test::ProgramTest {
 protected:
  Kesto09b() : ProgramTest("kesto09b") {}

  // Demands status 0. A failed ASSERT leaves this helper and not the test that called it, so the
  // calling test runs on to its next line. ASSERT also requires the void return type.
  void compress(const std::vector<std::string>& args) {
    RunResult r = kesto09b(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
};

TEST_F(Kesto09b, EmptyInput) {
  writeFile(path("empty"), Bytes());
  RunResult c = kesto09b({"c", "3", "2", "0", "empty", "empty.k"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  // The expected archive in full: 8 bytes of size, 2 of memsize, limit, LZ switch, length byte and
  // 5 letters, type code and 3 flush bytes make 8 + 2 + 1 + 1 + 6 + 1 + 3 = 22, the archive size
  // the closing lines below must name.
  const Bytes want = {0, 0, 0, 0, 0, 0, 0, 0,      // filesize
                      3, 0,                        // memsize
                      2,                           // limit
                      0,                           // LZ off: no step byte follows
                      5, 'e', 'm', 'p', 't', 'y',  // NameRecord
                      0,                           // type: Default
                      0xFF, 0xFF, 0xFF};           // coder flush
  EXPECT_EQ(readFile(path("empty.k")), want);
  std::string head = banner() + " Memory=3 MBytes set Limit=2 LZ disabled  \n Default\n";
  EXPECT_EQ(c.out.substr(0, head.size()), head);
  // The head is compared letter by letter and cut off; what is left must be the closing line and
  // nothing more, so an empty file prints no progress line.
  EXPECT_TRUE(
      matchesWhole(c.out.substr(head.size()), closingPattern("empty", 0, "empty.k", 22)))
      << c.out.substr(head.size());
  EXPECT_EQ(c.err, "");

  RunResult d = restoreIn("out", "empty.k");
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(readFile(path("out/empty")), Bytes());
  std::string dhead = banner() + "name=empty \n Default\n";
  EXPECT_EQ(d.out.substr(0, dhead.size()), dhead);
  EXPECT_TRUE(
      matchesWhole(d.out.substr(dhead.size()), closingPattern(path("empty.k"), 22, "empty", 0)))
      << d.out.substr(dhead.size());

  // With the match stage the step byte stands at offset 12.
  RunResult c1 = kesto09b({"c", "300", "17", "1", "255", "empty", "e1.k"}, dir.path());
  ASSERT_EQ(c1.status, 0) << c1.err;
  // 300 is 0x012C, so memsize is stored low byte first as 44, 1; then come limit 17, switch 1 and
  // step 255. The step byte moves the name and type along by one and makes the archive 23 bytes
  // long.
  const Bytes want1 = {0, 0, 0, 0, 0, 0, 0, 0, 300 & 0xFF, 300 >> 8, 17, 1, 255,
                       5, 'e', 'm', 'p', 't', 'y', 0, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(readFile(path("e1.k")), want1);
  std::string head1 = banner() + " Memory=300 MBytes set Limit=17 LZ enabled step 255 \n Default\n";
  EXPECT_EQ(c1.out.substr(0, head1.size()), head1);
}

// The type code follows the NameRecord directly: at 12 + 1 + L without the match stage, one
// byte later with it.
TEST_F(Kesto09b, ArchiveLayout) {
  Bytes data = sampleText(5000);
  writeFile(path("notes.txt"), data);
  compress({"c", "256", "2", "0", "notes.txt", "off.k"});
  compress({"c", "256", "2", "1", "7", "notes.txt", "on.k"});
  const Bytes off = readFile(path("off.k")), on = readFile(path("on.k"));
  const Bytes size = {5000 & 0xFF, 5000 >> 8, 0, 0, 0, 0, 0, 0};
  const std::string name = "notes.txt";
  const size_t L = name.size();
  // Twelve header bytes, the length byte, the name and the type code take 14 + L bytes, and the
  // flush seen in EmptyInput adds 3. The check therefore asks for at least 17 + L, 26 with L = 9,
  // which also keeps the indexing below within the archive.
  ASSERT_GT(off.size(), 13 + L + 3);
  EXPECT_EQ(Bytes(off.begin(), off.begin() + 8), size);
  EXPECT_EQ(off[8] | off[9] << 8, 256);
  EXPECT_EQ(off[10], 2);
  EXPECT_EQ(off[11], 0);
  EXPECT_EQ(off[12], L);
  EXPECT_EQ(std::string(off.begin() + 13, off.begin() + 13 + static_cast<long>(L)), name);
  EXPECT_EQ(off[12 + 1 + L], 9);  // " Text "

  ASSERT_GT(on.size(), 14 + L + 3);
  EXPECT_EQ(Bytes(on.begin(), on.begin() + 8), size);
  EXPECT_EQ(on[11], 1);
  EXPECT_EQ(on[12], 7);  // the step
  EXPECT_EQ(on[13], L);
  EXPECT_EQ(std::string(on.begin() + 14, on.begin() + 14 + static_cast<long>(L)), name);
  EXPECT_EQ(on[13 + 1 + L], 9);
  EXPECT_LT(on.size(), off.size());  // repetitive text: matches pay

  for (const char* arc : {"off.k", "on.k"}) {
    SCOPED_TRACE(arc);
    // Both archives restore a file named notes.txt, so each gets a directory of its own; sharing
    // one would let the second check read the first result.
    RunResult d = restoreIn(std::string("r_") + arc, arc);
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(readFile(path(std::string("r_") + arc + "/notes.txt")), data);
  }
}

TEST_F(Kesto09b, CommandLine) {
  writeFile(path("in"), sampleText(3000));
  // In an accepted row the last argument is the archive name, which the loop relies on when it
  // opens args.back(). The archive names differ between rows, so a file left by one row can't be
  // taken for the output of another.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool accepted;
    Bytes header;  // bytes 8 … when accepted: memsize, limit, LZ and the step
    std::string settings;
  };
  // The rows at 4295, 4296 and 4297 fit a pool size of memsize times 1,000,000 kept in 32 bits:
  // modulo 2^32 they leave 32,704, then 1,032,704, then 2,032,704 bytes, and of these just the
  // last is accepted. LZ 257 would pass as 1 if the value were cut to a byte before the check.
  const Case kCases[] = {
      {"without matches", {"c", "256", "2", "0", "in", "a1"}, true, {0, 1, 2, 0},
       " Memory=256 MBytes set Limit=2 LZ disabled  \n"},
      {"with matches, step 255", {"c", "256", "2", "1", "255", "in", "a2"}, true,
       {0, 1, 2, 1, 255}, " Memory=256 MBytes set Limit=2 LZ enabled step 255 \n"},
      {"compress as a word, smallest values", {"compress", "3", "1", "1", "1", "in", "a3"}, true,
       {3, 0, 1, 1, 1}, " Memory=3 MBytes set Limit=1 LZ enabled step 1 \n"},
      {"3x reads as 3, 255 is the largest limit", {"c", "3x", "255", "0", "in", "a4"}, true,
       {3, 0, 255, 0}, " Memory=3 MBytes set Limit=255 LZ disabled  \n"},
      {"an LZ switch that is no number reads as 0", {"c", "3", "2", "x", "in", "a5"}, true,
       {3, 0, 2, 0}, " Memory=3 MBytes set Limit=2 LZ disabled  \n"},
      {"4297 wraps to a usable pool", {"c", "4297", "2", "0", "in", "a6"}, true,
       {4297 & 0xFF, 4297 >> 8, 2, 0}, " Memory=4297 MBytes set Limit=2 LZ disabled  \n"},
      {"LZ 1 without a step", {"c", "256", "2", "1", "in", "b1"}, false, {}, ""},
      {"limit 0", {"c", "256", "0", "0", "in", "b2"}, false, {}, ""},
      {"memsize 2", {"c", "2", "2", "0", "in", "b3"}, false, {}, ""},
      {"limit 256", {"c", "256", "256", "0", "in", "b4"}, false, {}, ""},
      {"memsize 65536", {"c", "65536", "2", "0", "in", "b5"}, false, {}, ""},
      {"4295 wraps below the grids", {"c", "4295", "2", "0", "in", "b6"}, false, {}, ""},
      {"4296 wraps below the grids", {"c", "4296", "2", "0", "in", "b7"}, false, {}, ""},
      {"step 0", {"c", "256", "2", "1", "0", "in", "b8"}, false, {}, ""},
      {"step 256", {"c", "256", "2", "1", "256", "in", "b9"}, false, {}, ""},
      {"step not a number", {"c", "256", "2", "1", "x", "in", "b10"}, false, {}, ""},
      {"LZ 0 with a step", {"c", "256", "2", "0", "5", "in", "b11"}, false, {}, ""},
      {"LZ 2", {"c", "256", "2", "2", "in", "b12"}, false, {}, ""},
      {"LZ 257 is not 1", {"c", "256", "2", "257", "5", "in", "b13"}, false, {}, ""},
      {"memsize not a number", {"c", "x", "2", "0", "in", "b14"}, false, {}, ""},
      {"limit not a number", {"c", "256", "x", "0", "in", "b15"}, false, {}, ""},
      {"no output name", {"c", "256", "2", "0", "in"}, false, {}, ""},
      {"unknown mode", {"x", "256", "2", "0", "in", "b16"}, false, {}, ""},
      {"d with a fourth argument", {"d", "a1", "extra"}, false, {}, ""},
      {"d alone", {"d"}, false, {}, ""},
      {"nothing", {}, false, {}, ""},
      {"too many", {"c", "256", "2", "1", "5", "in", "b17", "more"}, false, {}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RunResult r = kesto09b(c.args, dir.path());
    if (c.accepted) {
      EXPECT_EQ(r.status, 0) << r.err;
      Bytes arc = readFile(path(c.args.back()));
      ASSERT_GE(arc.size(), 8 + c.header.size());
      // The header stores memsize as typed and not the wrapped pool size: for 4297, which is
      // 0x10C9, the bytes are 201, 16.
      EXPECT_EQ(Bytes(arc.begin() + 8, arc.begin() + 8 + static_cast<long>(c.header.size())),
                c.header);
      EXPECT_EQ(r.out.substr(banner().size(), c.settings.size()), c.settings);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, usage());
      EXPECT_EQ(r.err, "");
      // A refused command must not leave an output file. Shorter rows are passed over because
      // their last argument is no output name: with "c 256 2 0 in" it is the input, which exists.
      if (c.args.size() >= 6) {
        EXPECT_FALSE(fileExists(path(c.args.back())));
      }
    }
  }
  // The word "compress" made the same archive as "c" would.
  ASSERT_EQ(kesto09b({"c", "3", "1", "1", "1", "in", "c3"}, dir.path()).status, 0);
  EXPECT_EQ(readFile(path("a3")), readFile(path("c3")));
  // One archive without the match stage, one with it, and one whose pool size wraps: there the
  // decompressor has to arrive at the same pool from the stored 4297.
  for (const char* arc : {"a1", "a2", "a6"}) {
    SCOPED_TRACE(arc);
    RunResult d = restoreIn(std::string("r_") + arc, arc);
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(readFile(path(std::string("r_") + arc + "/in")), readFile(path("in")));
  }
}

TEST_F(Kesto09b, UsageAndBannerGeometry) {
  RunResult r = kesto09b({}, dir.path());
  std::vector<std::string> lines;
  for (size_t at = 0; at < r.out.size();) {
    size_t nl = r.out.find('\n', at);
    // Stops the test if the last line lacks its line break. Without this, nl + 1 would wrap from
    // npos to 0 and the loop would start over for ever.
    ASSERT_NE(nl, std::string::npos);
    lines.push_back(r.out.substr(at, nl - at));
    at = nl + 1;
  }
  // Nine lines come from the list in usage() and usageText adds the other five. This assertion
  // also makes the fixed indexes below valid.
  ASSERT_EQ(lines.size(), 14u);
  for (const auto& l : lines) EXPECT_EQ(l.size(), 74u) << l;
  EXPECT_EQ(lines[0].find('_'), 15u);
  EXPECT_EQ(lines[1].find('|'), 14u);
  EXPECT_EQ(lines[1].rfind('|'), 56u);
  EXPECT_EQ(lines[4].find('I'), 29u);
  EXPECT_EQ(r.status, 1);
}

// Progress lines come every 50th of the file and name argument 6: the output without the
// match stage, the input with it. The closing line names input and output either way.
TEST_F(Kesto09b, ProgressAndClosingLines) {
  Bytes data = sampleText(20000);
  writeFile(path("t.txt"), data);
  struct Case {
    std::vector<std::string> args;
    std::string progressName;
  };
  const Case kCases[] = {
      {{"c", "10", "2", "0", "t.txt", "off.k"}, "off.k"},
      {{"c", "10", "2", "1", "4", "t.txt", "on.k"}, "t.txt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = kesto09b(c.args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    uint64_t arcSize = readFile(path(c.args.back())).size();
    size_t settingsEnd = r.out.find('\n', banner().size());
    std::string head = r.out.substr(0, settingsEnd + 1) + " Text \n";
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    std::string rest = r.out.substr(head.size());
    size_t lastCr = rest.rfind('\r');
    ASSERT_NE(lastCr, std::string::npos);
    EXPECT_TRUE(matchesWhole(rest.substr(lastCr + 1),
                             closingPattern("t.txt", 20000, c.args.back(), arcSize)))
        << rest.substr(lastCr + 1);
    EXPECT_NE(matchPrefix(rest, "pack " + c.progressName + " 1 to # #KB/s. ratio #.@@@@@@\r"),
              std::string::npos)
        << rest.substr(0, 80);
    // With the match stage one unit can cover more than one byte, so the number of lines isn't
    // fixed and just the run without it is counted: 1 + 49 * 400 = 19601 is the last of 50.
    if (c.progressName == "off.k") {
      // One unit per byte: a line at 1, 401, …, 19601 (step 20000 / 50 = 400).
      EXPECT_EQ(count(rest, '\r'), 50u);
      EXPECT_NE(rest.find("pack off.k 19601 to "), std::string::npos);
    }
  }

  RunResult d = restoreIn("out", "off.k");
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(readFile(path("out/t.txt")), data);
  std::string dhead = banner() + "name=t.txt \n Text \n";
  ASSERT_EQ(d.out.substr(0, dhead.size()), dhead);
  std::string drest = d.out.substr(dhead.size());
  EXPECT_EQ(drest.find("unpack " + path("off.k") + " to t.txt 1 / 20000 bytes\r"), 0u) << drest;
  EXPECT_EQ(count(drest, '\r'), 50u);
  size_t dCr = drest.rfind('\r');
  uint64_t arcSize = readFile(path("off.k")).size();
  EXPECT_TRUE(matchesWhole(drest.substr(dCr + 1),
                           closingPattern(path("off.k"), arcSize, "t.txt", 20000)))
      << drest.substr(dCr + 1);
}

class Kesto09bDamaged : public Kesto09b {
 protected:
  // GoogleTest runs this before each test of the fixture, so a test starts from a newly made
  // archive and may damage copies of arc freely.
  void SetUp() override {
    data = sampleText(5000);
    writeFile(path("doc"), data);
    compress({"c", "3", "2", "1", "3", "doc", "doc.k"});
    arc = readFile(path("doc.k"));
  }
  // Offsets in the archive of "doc" made with the match stage (L = 3).
  static constexpr size_t kLz = 11, kStep = 12, kType = 17;
  Bytes data, arc;
};

TEST_F(Kesto09bDamaged, ImpossibleHeaderValues) {
  // Confirms that offset 17 holds the type code before it is overwritten. It is 0, Default, for
  // the name "doc"; the same text under the name notes.txt gets 9 in ArchiveLayout.
  ASSERT_EQ(arc[kType], 0);
  Bytes type13 = arc;
  type13[kType] = 13;
  expectRefused(type13, "type code 13");
  Bytes mem1 = arc;
  mem1[8] = 1, mem1[9] = 0;
  expectRefused(mem1, "memsize 1");
  Bytes mem4296 = arc;
  mem4296[8] = 4296 & 0xFF, mem4296[9] = 4296 >> 8;
  expectRefused(mem4296, "memsize 4296 wraps below the grids");
  Bytes lz2 = arc;
  lz2[kLz] = 2;
  expectRefused(lz2, "LZ switch 2");
  Bytes step0 = arc;
  step0[kStep] = 0;
  expectRefused(step0, "step 0");
}

// The control for the test above: were the untouched archive refused too, those refusals would
// prove nothing about the changed fields.
TEST_F(Kesto09bDamaged, TheIntactArchiveRestores) {
  RunResult r = restoreIn("ok", "doc.k");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("ok/doc")), data);
}

// memsize 3 holds 118,909 clones; book-sized text takes more, so the pool fills and coding goes
// on without cloning, with and without the match stage.
TEST_F(Kesto09b, PoolExhaustedAtMemsize3) {
  Bytes data = kesto::test::bookOrStandIn();
  writeFile(path("book"), data);
  struct Case {
    std::vector<std::string> small, large;
  };
  const Case kCases[] = {
      {{"c", "3", "2", "0", "book", "s0.k"}, {"c", "256", "2", "0", "book", "l0.k"}},
      {{"c", "3", "2", "1", "2", "book", "s1.k"}, {"c", "256", "2", "1", "2", "book", "l1.k"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.small.back());
    compress(c.small);
    compress(c.large);
    // The pools only differ once the small one is full.
    EXPECT_NE(readFile(path(c.small.back())), readFile(path(c.large.back())));
    // Decoding repeats the coder's steps, so it has to run out of clones at the same point and go
    // on in the same way; otherwise the restored text would differ from there on.
    RunResult r = restoreIn("out_" + c.small.back(), c.small.back());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(path("out_" + c.small.back() + "/book")), data);
  }
}

}  // namespace
