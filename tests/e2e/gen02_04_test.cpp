// The single-brain programs run as a user runs them: archive bytes, console texts, exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include "e2e_helpers.h"
#include "test_support.h"

using namespace kesto::test;

namespace {

// Runs the single-brain programs in scratch folders and compares what a user would see: archive
// bytes, standard output, standard error and exit status. Tests that hold for all releases loop
// over kPrograms, while the others name the release whose texts or limits they check. Most tests
// compress a small input, look at the archive or the console text, and then restore it or try to.
// Texts that contain a running time are compared by their beginning and end.
struct Program {
  const char* name;
  const char* usageBanner;
  size_t emptyArchive;  // bytes of the archive of an empty file
};
// The order matters: UsageTextGeometry uses a program's position in this table as an index into
// its own list of widths. The sizes are seven header bytes plus four flush bytes for the first two
// programs and three for the others.
const Program kPrograms[] = {
    {"kesto02", "Kesto v 0.2 file compressor/archiver, ", 11},
    {"kesto03", "Kesto v 0.3 file compressor/archiver, ", 11},
    {"kesto03a", "Kesto v 0.3a file compressor/archiver, ", 10},
    {"kesto04", "Kesto v 0.4 file compressor/archiver, ", 10},
};

TEST(SingleBrainPrograms, EmptyInputGivesHeaderAndFlush) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    ScratchDir d;
    writeFile(d.file("empty"), Bytes{});
    RunResult r = runProgram(p.name, {"c", "0", "1", "0", "empty", "e.k"}, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Without input bytes there is no progress mark either.
    EXPECT_EQ(count(r.out, '>'), 0u);
    const uint8_t limit = std::string(p.name) == "kesto04" ? 2 : 1;  // 0.4 stores digit + 1
    // Size 0 in four bytes, exponent 23 for memory digit 0, the limit, factor 1 for lenght digit
    // 0, then the flush bytes.
    Bytes expect = {0, 0, 0, 0, 23, limit, 1, 0xFF, 0xFF, 0xFF};
    if (p.emptyArchive == 11) expect.push_back(0xFF);
    EXPECT_EQ(readFile(d.file("e.k")), expect);
    r = runProgram(p.name, {"d", "e.k", "e.out"}, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d.file("e.out")), Bytes{});
  }
}

TEST(SingleBrainPrograms, ConsoleTextsOfACompressionAndARestore) {
  ScratchDir d;
  writeFile(d.file("in"), std::string(100, 'a'));
  // The mode is written out as "compress" here, while other tests pass "c"; both must work.
  RunResult r = runProgram("kesto02", {"compress", "3", "2", "4", "in", "a.k"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The marks follow the settings directly, so one string covers both and also shows that nothing
  // is printed between them.
  const std::string settings = " Memory = 64 Mb\n limit=2 \n factor=8 \n" + std::string(100, '>');
  EXPECT_EQ(r.out.rfind("Kesto v 0.2 file compressor/archiver, ", 0), 0u) << r.out;
  // Must be fatal: without a match, the position used to cut the tail below would be meaningless.
  ASSERT_NE(r.out.find(settings), std::string::npos) << r.out;
  const std::string tail = r.out.substr(r.out.find(settings) + settings.size());
  // The closing line names the archive size, so the expected text takes it from the file on disk.
  const size_t archive = readFile(d.file("a.k")).size();
  EXPECT_EQ(tail.rfind("in (100 bytes) compress to a.k (" + std::to_string(archive) + " bytes) in ", 0), 0u) << tail;
  EXPECT_EQ(tail.substr(tail.size() - 4), " s.\n");
  EXPECT_EQ(readFile(d.file("a.k"))[4], 26);  // memory digit 3: exponent 26
  EXPECT_EQ(r.err, "");

  r = runProgram("kesto02", {"d", "a.k", "back"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // A restore with kesto02 prints neither banner nor settings: the output has to begin with the
  // marks.
  EXPECT_EQ(r.out.rfind(std::string(100, '>') + "a.k (" + std::to_string(archive) +
                            " bytes) decompress to back (100 bytes) in ", 0),
            0u)
      << r.out;
  EXPECT_EQ(readFile(d.file("back")), Bytes(100, 'a'));
}

TEST(SingleBrainPrograms, ProgressMarks) {
  struct Case {
    size_t length, marks;
  };
  // The counts fit one mark per step of length / 79 bytes in whole numbers, with a step of at
  // least 1 and a mark for a last incomplete step. For 1000 the step is 12, and 1000 / 12 rounded
  // up is 84; for 158 it is 2, which gives 79; for 100 it is 1, which gives 100.
  const Case cases[] = {{1, 1}, {78, 78}, {100, 100}, {158, 79}, {790, 79}, {1000, 84}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ScratchDir d;
    writeFile(d.file("in"), randomBytes(c.length, 5));
    RunResult r = runProgram("kesto03a", {"c", "0", "1", "0", "in", "a.k"}, d.path());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, '>'), c.marks);
    r = runProgram("kesto03a", {"d", "a.k", "out"}, d.path());
    EXPECT_EQ(count(r.out, '>'), c.marks);
  }
}

TEST(SingleBrainPrograms, StatusLinesOfRelease04) {
  ScratchDir d;
  writeFile(d.file("in"), std::string(300, 'x'));
  // Limit digit 0 is valid in this release because it stores digit + 1, and lenght digit 9 selects
  // factor 255.
  RunResult r = runProgram("kesto04", {"c", "0", "0", "9", "in", "a.k"}, d.path());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Kesto v 0.4 VELD file compressor/archiver, ", 0), 0u);
  EXPECT_NE(r.out.find(" limit=1 \n factor=255 \n"), std::string::npos) << r.out;
  // One status line per input byte, ended by a carriage return and sent to standard error, so the
  // 300 bytes give 300 lines.
  EXPECT_EQ(count(r.err, '\r'), 300u);
  EXPECT_EQ(r.err.rfind("pack in 1 bytes to a.k ", 0), 0u) << r.err.substr(0, 200);
  EXPECT_NE(r.err.find("pack in 300 bytes to a.k "), std::string::npos);
  const Bytes archive = readFile(d.file("a.k"));
  EXPECT_EQ(archive[5], 1);
  EXPECT_EQ(archive[6], 255);

  r = runProgram("kesto04", {"d", "a.k", "out"}, d.path());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Kesto v 0.4 VELD file compressor/archiver, ", 0), 0u) << r.out;
  // The settings come from the archive and are not shown on a restore.
  EXPECT_EQ(r.out.find("limit="), std::string::npos);
  EXPECT_EQ(count(r.err, '\r'), 300u);
  EXPECT_EQ(r.err.rfind("unpack a.k 1 bytes to out 300 bytes\r", 0), 0u) << r.err.substr(0, 200);

  // The upper ends of memory and limit together with the lowest factor.
  r = runProgram("kesto04", {"c", "9", "9", "0", "in", "b.k"}, d.path());
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" Memory = 1.8 Gb\n limit=10 \n factor=1 \n"), std::string::npos);
  EXPECT_EQ(readFile(d.file("b.k"))[4], 32);
  EXPECT_EQ(readFile(d.file("b.k"))[5], 10);
  r = runProgram("kesto04", {"d", "b.k", "out2"}, d.path());
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(readFile(d.file("out2")), readFile(d.file("in")));
}

TEST(SingleBrainPrograms, MemoryDigitNineUsesTheLargestPool) {
  for (const char* prog : {"kesto03", "kesto03a"}) {
    SCOPED_TRACE(prog);
    ScratchDir d;
    writeFile(d.file("in"), randomBytes(5000, 9));
    RunResult r = runProgram(prog, {"c", "9", "1", "0", "in", "a.k"}, d.path());
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(" Memory = 1.8 Gb\n"), std::string::npos);
    EXPECT_EQ(readFile(d.file("a.k"))[4], 32);
    ASSERT_EQ(runProgram(prog, {"d", "a.k", "out"}, d.path()).status, 0);
    EXPECT_EQ(readFile(d.file("out")), readFile(d.file("in")));
  }
}

TEST(SingleBrainPrograms, RefusedCommandLinesPrintTheUsageText) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  // Each line breaks one rule: a digit out of range, a character that is no digit, a wrong count
  // of names or an unknown mode. kesto04 is absent from the range cases because it accepts limit
  // digits 0 and 9.
  const Case cases[] = {
      {"kesto02", {}},
      {"kesto02", {"c", "0", "0", "0", "in", "out"}},  // limit digit 0
      {"kesto02", {"c", "0", "9", "0", "in", "out"}},  // limit digit 9
      {"kesto02", {"c", "8", "1", "0", "in", "out"}},  // memory digit 8
      {"kesto02", {"c", "0", "1", "8", "in", "out"}},  // lenght digit 8
      {"kesto03", {"c", "0", "1", "8", "in", "out"}},
      {"kesto03a", {"c", "0", "9", "0", "in", "out"}},
      {"kesto02", {"c", "x", "1", "0", "in", "out"}},  // not a digit
      {"kesto02", {"c", "0", "1", "0", "in"}},         // no output name
      {"kesto02", {"c", "0", "1", "0", "in", "out", "more"}},
      {"kesto02", {"d", "in"}},
      {"kesto02", {"d", "in", "out", "more"}},
      {"kesto02", {"x", "in", "out"}},
      {"kesto04", {"c", "0", "1", "a", "in", "out"}},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    // The input exists, so a refusal must come from the command line and not from a missing file.
    writeFile(d.file("in"), std::string("data"));
    RunResult r = runProgram(c.program, c.args, d.path());
    SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.args.size()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("INSTRUCTION"), std::string::npos) << r.out;
    EXPECT_FALSE(fileExists(d.file("out")));
  }
}

TEST(SingleBrainPrograms, UsageTextGeometry) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    ScratchDir d;
    RunResult r = runProgram(p.name, {"?"}, d.path());
    ASSERT_EQ(r.status, 1);
    std::vector<std::string> lines;
    // Collects the lines that end in a newline. Text after the last newline would be lost, which
    // is why the check below wants the output to end with one.
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(r.out.substr(at, nl - at));
    ASSERT_EQ(r.out.back(), '\n');
    EXPECT_EQ(lines[0], p.usageBanner);
    const bool v02 = std::string(p.name) == "kesto02", v04 = std::string(p.name) == "kesto04";
    EXPECT_EQ(lines.size(), v02 ? 26u : v04 ? 30u : 28u);
    const size_t instruction[] = {76, 77, 79, 80};
    // p is a reference into kPrograms, so the pointer difference is its index, for example 2 for
    // kesto03a. With a copy as loop variable the subtraction would be invalid.
    EXPECT_EQ(lines[1].size(), instruction[&p - kPrograms]);
    EXPECT_EQ(lines[12], " 6                  512 GB");
    EXPECT_EQ(lines.back().size(), v04 ? 57u : 58u);
    // Starts at 2 because the banner and the instruction line have their own checks above. The
    // widths include trailing spaces.
    for (size_t i = 2; i < lines.size(); ++i) {
      const size_t n = lines[i].size();
      EXPECT_TRUE(n == 26 || n == 35 || n == 36 || n == 56 || n == 57 || n == 58 || n == 60)
          << i << ": " << lines[i];
    }
  }
}

TEST(SingleBrainPrograms, MissingInputLeavesNoArchive) {
  for (const Program& p : kPrograms) {
    ScratchDir d;
    RunResult r = runProgram(p.name, {"c", "0", "1", "0", "nothere", "a.k"}, d.path());
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, so a progress line or a second message would fail
    // the test.
    EXPECT_EQ(r.err, "nothere: No such file or directory\n");
    EXPECT_FALSE(fileExists(d.file("a.k")));
    r = runProgram(p.name, {"d", "nothere", "out"}, d.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nothere: No such file or directory\n");
    EXPECT_FALSE(fileExists(d.file("out")));
  }
}

TEST(SingleBrainPrograms, DamagedArchivesAreReportedAndLeaveNoOutput) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    ScratchDir d;
    writeFile(d.file("in"), randomBytes(3000, 1));
    ASSERT_EQ(runProgram(p.name, {"c", "1", "2", "3", "in", "a.k"}, d.path()).status, 0);
    const Bytes good = readFile(d.file("a.k"));
    struct Damage {
      const char* what;
      Bytes archive;
    };
    Bytes appended = good;
    appended.push_back(0);
    Bytes badExponent = good;
    // 40 is above 32, the largest exponent of these releases, and 5 below is a factor that none of
    // them accepts.
    badExponent[4] = 40;
    Bytes badFactor = good;
    badFactor[6] = 5;
    const Damage cases[] = {
        {"header cut", Bytes(good.begin(), good.begin() + 5)},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"byte appended", appended},
        {"exponent", badExponent},
        {"factor", badFactor},
    };
    // The cases share one folder and overwrite bad.k. That works as long as no case leaves "out"
    // behind; a leftover file would fail the later ones too.
    for (const Damage& c : cases) {
      SCOPED_TRACE(c.what);
      writeFile(d.file("bad.k"), c.archive);
      RunResult r = runProgram(p.name, {"d", "bad.k", "out"}, d.path());
      EXPECT_EQ(r.status, 1);
      const std::string m = messages(r.err);
      // Compares just the beginning, as the reason in parentheses differs from case to case.
      EXPECT_EQ(m.rfind("bad.k: damaged archive", 0), 0u) << m;
      EXPECT_EQ(count(m, '\n'), 1u);
      EXPECT_FALSE(fileExists(d.file("out")));
    }
  }
}

TEST(SingleBrainPrograms, SameFileIsRefused) {
  ScratchDir d;
  writeFile(d.file("in"), std::string("some data"));
  // "./in" and "in" are different texts for the same file, so a plain comparison of names would
  // not notice it.
  RunResult r = runProgram("kesto02", {"c", "0", "1", "0", "in", "./in"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "./in: is the input file itself\n");
  // The input must still hold its bytes: opening it for output would have emptied it before it was
  // read.
  EXPECT_EQ(readFile(d.file("in")), Bytes({'s', 'o', 'm', 'e', ' ', 'd', 'a', 't', 'a'}));
  ASSERT_EQ(runProgram("kesto02", {"c", "0", "1", "0", "in", "a.k"}, d.path()).status, 0);
  const Bytes archive = readFile(d.file("a.k"));
  r = runProgram("kesto02", {"d", "a.k", "a.k"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "a.k: is the archive being read\n");
  EXPECT_EQ(readFile(d.file("a.k")), archive);
}

TEST(SingleBrainPrograms, FullDiskIsReportedAndTheDeviceKept) {
  ScratchDir d;
  // On Linux, character device 1, 7 is the one behind /dev/full: each write fails with "No space
  // left on device". Creating a node needs privileges, so the test is skipped where that fails.
  if (::mknod(d.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a device node here";
  // Random bytes hardly shrink, so a large amount of output has to reach the device.
  writeFile(d.file("in"), randomBytes(200000, 4));
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    RunResult r = runProgram(p.name, {"c", "0", "1", "0", "in", "full"}, d.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(r.err), "full: No space left on device\n");
    EXPECT_EQ(r.out.find("compress to"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(d.file("full").c_str(), &st), 0);
    // A failed run may remove the partial archive it made, but a device that was there before must
    // stay.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

}  // namespace
