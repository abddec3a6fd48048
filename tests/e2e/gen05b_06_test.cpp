// kesto05b and kesto06 run as a user runs them: archive bytes, console texts, refusals, damaged
// archives and exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <fcntl.h>

#include "e2e_helpers.h"
#include "test_support.h"

using namespace kesto::test;

namespace {

// Runs kesto05b and kesto06 in scratch folders and checks archives, console texts, refusals and
// restores. Expected headers are put together from four-byte fields, lowest byte first, by le32
// and cat. The two programs differ in ways that run through the tables: kesto05b has a factor
// setting and counts memory in bytes, while kesto06 has no factor and counts in millions of bytes.
// Where a test serves both, the character at index 6 of the program name, '5' or '6', selects the
// variant.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Joins the parts in the order given, so a header reads in the tests as it lies in the file.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// With no input bytes, these three are all that follows the header.
const Bytes kFlush = {0xFF, 0xFF, 0xFF};

// Splits at newlines and leaves carriage returns inside a line. All progress lines and the closing
// line therefore form one element, and text after the last newline is dropped.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  for (size_t at = 0, nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1)
    v.push_back(s.substr(at, nl - at));
  return v;
}

TEST(TwoBrainPrograms, EmptyInputs) {
  struct Case {
    const char* program;
    std::vector<std::string> settings;
    Bytes archive;
  };
  // The step is stored just when LZ is 1. For kesto05b the header is then 24 bytes instead of 20,
  // for kesto06 20 instead of 16, and three flush bytes follow.
  const Case cases[] = {
      {"kesto05b", {"100000000", "1", "7", "0"},
       cat({le32(0), le32(100000000), le32(1), le32(7), le32(0), kFlush})},
      {"kesto05b", {"100000000", "1", "7", "1", "255"},
       cat({le32(0), le32(100000000), le32(1), le32(7), le32(1), le32(255), kFlush})},
      {"kesto06", {"256", "2", "0"}, cat({le32(0), le32(256), le32(2), le32(0), kFlush})},
      {"kesto06", {"256", "2", "1", "255"},
       cat({le32(0), le32(256), le32(2), le32(1), le32(255), kFlush})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.archive.size()));
    ScratchDir d;
    writeFile(d.file("empty"), Bytes{});
    std::vector<std::string> args = {"c"};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    args.insert(args.end(), {"empty", "e.k"});
    RunResult r = runProgram(c.program, args, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Progress lines end in a carriage return, so none may appear for an empty input.
    EXPECT_EQ(count(r.out, '\r'), 0u);
    EXPECT_EQ(readFile(d.file("e.k")), c.archive);
    r = runProgram(c.program, {"d", "e.k", "e.out"}, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d.file("e.out")), Bytes{});
  }
}

// The closing line: everything but the seconds.
void expectClosing(const std::string& line, const std::string& head) {
  // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
  // prefix.
  EXPECT_EQ(line.rfind(head, 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 3), " s.") << line;
}

TEST(TwoBrainPrograms, ConsoleTextsOfKesto05b) {
  ScratchDir d;
  writeFile(d.file("in"), std::string(100, 'a'));
  RunResult r = runProgram("kesto05b", {"compress", "1000000", "3", "9", "1", "4", "in", "a.k"},
                           d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto out = lines(r.out);
  // Four elements: two opening lines, the settings, and one that holds the progress and the
  // closing text.
  ASSERT_EQ(out.size(), 4u) << r.out;
  EXPECT_EQ(out[0].rfind("Kesto v 0.5b VELD+LZP file compressor/archiver, ", 0), 0u);
  EXPECT_EQ(out[2], " memory=1000000 limit=3 length=9 LZ enabled step 4 ");
  // With LZ the checks are at 3 and at the start of every later step: literals at 3, then one
  // match of 96 bytes at 4, so q = 100 / 79 = 1 prints at 3 (3 > 0) and at 4 (4 > 1).
  const size_t archive = readFile(d.file("a.k")).size();
  // Everything up to the last carriage return is progress; what follows is the closing line.
  const std::string progress = out[3].substr(0, out[3].rfind('\r') + 1);
  EXPECT_EQ(count(progress, '\r'), 2u);
  // The ratio is archive bytes so far divided by input bytes so far: 2 / 3 = 0.666667 and 5 / 4 =
  // 1.25. It can exceed 1 this early because the count of archive bytes is ahead of the input.
  EXPECT_EQ(progress,
            "pack in 3 bytes to a.k 2 bytes, ratio 0.666667\rpack in 4 bytes to a.k 5 bytes, ratio "
            "1.250000\r");
  expectClosing(out[3].substr(progress.size()),
                "in (100 bytes) compress to a.k (" + std::to_string(archive) + " bytes) in ");
  const Bytes a = readFile(d.file("a.k"));
  // Six fields of four bytes: size, memsize, limit, factor, LZ and step.
  EXPECT_TRUE(Bytes(a.begin(), a.begin() + 24) ==
              cat({le32(100), le32(1000000), le32(3), le32(9), le32(1), le32(4)}));

  r = runProgram("kesto05b", {"d", "a.k", "back"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto back = lines(r.out);
  // One line fewer than for the compression, because a restore does not print the settings.
  ASSERT_EQ(back.size(), 3u) << r.out;
  EXPECT_EQ(back[0], out[0]);
  EXPECT_EQ(back[1], out[1]);
  // The restore reports the same positions, 3 and 4, since it goes through the same literals and
  // the same match.
  EXPECT_EQ(back[2].rfind("unpack a.k to back 3 / 100 bytes\runpack a.k to back 4 / 100 bytes\r"
                          "a.k (" + std::to_string(archive) + " bytes) decompress to back (100 bytes) in ",
                          0),
            0u)
      << back[2];
  EXPECT_EQ(readFile(d.file("back")), Bytes(100, 'a'));
}

TEST(TwoBrainPrograms, ConsoleTextsOfKesto06) {
  ScratchDir d;
  writeFile(d.file("in"), randomBytes(200, 3));
  // No factor argument here: after memsize 12 come limit 255, the largest allowed, and LZ 0, which
  // takes no step.
  RunResult r = runProgram("kesto06", {"c", "12", "255", "0", "in", "a.k"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out;
  EXPECT_EQ(out[0].rfind("Kesto v 0.6 VELD+LZP file compressor/archiver, ", 0), 0u);
  EXPECT_EQ(out[2], " memory=12 MBytes limit=255 LZ disabled");
  // Without LZ every position is checked: q = 200 / 79 = 2, lines at 1, 3, 5, ..., 199.
  EXPECT_EQ(count(out[3], '\r'), 100u);
  EXPECT_EQ(out[3].rfind("pack in 1 bytes to a.k ", 0), 0u);
  EXPECT_NE(out[3].find("\rpack in 199 bytes to a.k "), std::string::npos);
  // The bound starts at 0 and grows by q = 2 with each line printed. Position 1 is above 0 and
  // prints, 2 is not above the new bound 2, and 3 is.
  EXPECT_EQ(out[3].find("pack in 2 bytes"), std::string::npos);

  r = runProgram("kesto06", {"d", "a.k", "back"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto back = lines(r.out);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(count(back[2], '\r'), 100u);
  EXPECT_EQ(back[2].rfind("unpack a.k to back 1 / 200 bytes\runpack a.k to back 3 / 200 bytes\r", 0),
            0u);
  EXPECT_EQ(readFile(d.file("back")), randomBytes(200, 3));
}

TEST(TwoBrainPrograms, UsageTexts) {
  struct Case {
    const char* program;
    std::vector<size_t> lengths;
    const char* example;
  };
  // The lengths count trailing spaces: the kesto05b banner has 39 characters including the blank
  // at its end.
  const Case cases[] = {
      {"kesto05b", {39, 80, 78, 35, 63, 63, 63, 63, 63, 68, 66},
       " Example compress: Kesto c 100000000 1 7 1 255 in out (LZ enabled)"},
      {"kesto06", {38, 80, 69, 35, 66, 66, 66, 66, 60, 58},
       " Example compress: Kesto c 256 2 1 255 in out (LZ enabled)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchDir d;
    RunResult r = runProgram(c.program, {}, d.path());
    EXPECT_EQ(r.status, 1);
    // The usage text belongs on standard output even though the exit status is 1.
    EXPECT_EQ(r.err, "");
    const auto ls = lines(r.out);
    ASSERT_EQ(r.out.back(), '\n');
    // Must be fatal, because the loop below uses the line number as an index into c.lengths.
    ASSERT_EQ(ls.size(), c.lengths.size()) << r.out;
    for (size_t i = 0; i < ls.size(); ++i) EXPECT_EQ(ls[i].size(), c.lengths[i]) << ls[i];
    EXPECT_EQ(ls.back(), c.example);
  }
  ScratchDir d;
  // An unknown mode leads to the same text as no arguments at all, so the exact wording of some
  // lines is checked on this path.
  RunResult r = runProgram("kesto05b", {"x"}, d.path());
  const auto ls = lines(r.out);
  ASSERT_EQ(ls.size(), 11u);
  EXPECT_EQ(ls[0], "Kesto v 0.5b file compressor/archiver, ");
  EXPECT_EQ(ls[2], "To compress:   kesto c [memsize][limit][lenght][enable lz] {[lz step]} in out ");
  EXPECT_EQ(ls[4], " memsize = digit Bytes for DMC buffer                          ");
  r = runProgram("kesto06", {"x"}, d.path());
  const auto l6 = lines(r.out);
  ASSERT_EQ(l6.size(), 10u);
  EXPECT_EQ(l6[0], "Kesto v 0.6 file compressor/archiver, ");
  EXPECT_EQ(l6[4], " memsize        -> write MBytes for DMC buffer 1MB=1.000.000 Bytes");
  EXPECT_EQ(l6[8], " Example compress: Kesto c 256 2 0 in out     (LZ disabled) ");
}

TEST(TwoBrainPrograms, RefusedCommandLinesPrintTheUsageText) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
  };
  // Most cases go one step past a limit: 0 and 256 around the range 1 to 255, 335 just below the
  // 336 bytes that kesto05b still accepts, and 2,147,483,649 as 2^31 + 1. 4,294,967,296 is 2^32
  // and leaves 0 in 32 bits. The step has to be present with LZ 1 and absent with LZ 0, so the
  // count of arguments depends on an argument.
  const Case cases[] = {
      {"limit 0", "kesto05b", {"c", "1000000", "0", "7", "0", "in", "out"}},
      {"limit 256", "kesto05b", {"c", "1000000", "256", "7", "0", "in", "out"}},
      {"factor 0", "kesto05b", {"c", "1000000", "1", "0", "0", "in", "out"}},
      {"factor 256", "kesto05b", {"c", "1000000", "1", "256", "0", "in", "out"}},
      {"step 0", "kesto05b", {"c", "1000000", "1", "7", "1", "0", "in", "out"}},
      {"step 256", "kesto05b", {"c", "1000000", "1", "7", "1", "256", "in", "out"}},
      {"enable lz 2", "kesto05b", {"c", "1000000", "1", "7", "2", "in", "out"}},
      {"enable lz 1 without a step", "kesto05b", {"c", "1000000", "1", "7", "1", "in", "out"}},
      {"enable lz 0 with a step", "kesto05b", {"c", "1000000", "1", "7", "0", "4", "in", "out"}},
      {"no output name", "kesto05b", {"c", "1000000", "1", "7", "0", "in"}},
      {"non-digit limit counts as 0", "kesto05b", {"c", "1000000", "x", "7", "0", "in", "out"}},
      {"memsize above 2^31", "kesto05b", {"c", "2147483649", "1", "7", "0", "in", "out"}},
      {"memsize wrapping to 0", "kesto05b", {"c", "4294967296", "1", "7", "0", "in", "out"}},
      {"pool of 20 slots", "kesto05b", {"c", "335", "1", "7", "0", "in", "out"}},
      {"non-digit memsize", "kesto05b", {"c", "-5", "1", "7", "0", "in", "out"}},
      {"mode", "kesto05b", {"x", "in", "out"}},
      {"d with one name", "kesto05b", {"d", "in"}},
      {"d with three names", "kesto05b", {"d", "in", "out", "more"}},
      {"nothing", "kesto05b", {}},
      {"limit 0", "kesto06", {"c", "256", "0", "0", "in", "out"}},
      {"step 0", "kesto06", {"c", "256", "1", "1", "0", "in", "out"}},
      {"enable lz 2", "kesto06", {"c", "256", "1", "2", "in", "out"}},
      {"enable lz 1 without a step", "kesto06", {"c", "256", "1", "1", "in", "out"}},
      {"no output name", "kesto06", {"c", "256", "1", "0", "in"}},
      {"memsize 0", "kesto06", {"c", "0", "1", "0", "in", "out"}},
      {"2^26 millions wrap to 0", "kesto06", {"c", "67108864", "1", "0", "in", "out"}},
      {"memsize above 2^31", "kesto06", {"c", "3000000000", "1", "0", "in", "out"}},
      {"d with three names", "kesto06", {"d", "in", "out", "more"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ": " + c.what);
    ScratchDir d;
    // With a readable input in place, the arguments are the one thing left to refuse.
    writeFile(d.file("in"), std::string("data"));
    RunResult r = runProgram(c.program, c.args, d.path());
    EXPECT_EQ(r.status, 1);
    // This banner lacks the "VELD+LZP" that a real run prints, so a match at the start also shows
    // that no run had begun.
    EXPECT_EQ(r.out.rfind(std::string("Kesto v 0.") + (c.program[6] == '5' ? "5b" : "6") +
                              " file compressor/archiver, \n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("INSTRUCTION"), std::string::npos);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fileExists(d.file("out")));
  }
}

TEST(TwoBrainPrograms, WrappingMemsizeKeepsTheWrappedPool) {
  // 4,295 million bytes wrap to a pool of 32,704 bytes, which fills again and again.
  ScratchDir d;
  const Bytes data = randomBytes(30000, 8);
  writeFile(d.file("in"), data);
  RunResult r = runProgram("kesto06", {"c", "4295", "1", "1", "1", "in", "a.k"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The settings line shows the number as typed, not the pool that is left after the wrap.
  EXPECT_NE(r.out.find(" memory=4295 MBytes limit=1 LZ enabled step 1 \n"), std::string::npos);
  // The header stores the typed number as well: 4295 is 0x10C7, so its low byte is C7. The restore
  // thus goes through the same wrap and gets the same pool, without which it could not follow the
  // compression.
  EXPECT_EQ(readFile(d.file("a.k"))[4], 4295 & 0xFF);
  ASSERT_EQ(runProgram("kesto06", {"d", "a.k", "back"}, d.path()).status, 0);
  EXPECT_EQ(readFile(d.file("back")), data);
}

TEST(TwoBrainPrograms, MissingInputLeavesNoArchive) {
  for (const char* p : {"kesto05b", "kesto06"}) {
    SCOPED_TRACE(p);
    ScratchDir d;
    const std::vector<std::string> c05 = {"c", "1000000", "1", "7", "0", "nothere", "a.k"};
    const std::vector<std::string> c06 = {"c", "1", "1", "0", "nothere", "a.k"};
    // The argument lists differ in length, as kesto06 takes no factor.
    RunResult r = runProgram(p, p[6] == '5' ? c05 : c06, d.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nothere: No such file or directory\n");
    EXPECT_NE(r.out.find(" LZ disabled\n"), std::string::npos);  // settings came first
    EXPECT_FALSE(fileExists(d.file("a.k")));
    r = runProgram(p, {"d", "nothere", "out"}, d.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nothere: No such file or directory\n");
    EXPECT_FALSE(fileExists(d.file("out")));
  }
}

// The label goes to the failure report; no reason is stored, since these cases check just the
// common beginning of the message.
struct Damage {
  const char* what;
  Bytes archive;
};

// Uses a new folder for each case, so an output file left by one cannot affect another.
void expectDamaged(const char* program, const std::vector<Damage>& cases) {
  for (const Damage& c : cases) {
    SCOPED_TRACE(std::string(program) + ": " + c.what);
    ScratchDir d;
    writeFile(d.file("bad.k"), c.archive);
    RunResult r = runProgram(program, {"d", "bad.k", "out"}, d.path());
    EXPECT_EQ(r.status, 1);
    // Standard error is compared directly, because these programs send their progress to standard
    // output. Together with the newline count this demands exactly one message line.
    EXPECT_EQ(r.err.rfind("bad.k: damaged archive", 0), 0u) << r.err;
    EXPECT_EQ(count(r.err, '\n'), 1u) << r.err;
    EXPECT_FALSE(fileExists(d.file("out")));
  }
}

// Changes its own copy and keeps the length. std::copy does not check for room, so at +
// field.size() must not exceed b.size().
Bytes with(Bytes b, size_t at, const Bytes& field) {
  std::copy(field.begin(), field.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

TEST(TwoBrainPrograms, DamagedArchivesAreReportedAndLeaveNoOutput) {
  ScratchDir d;
  // The random part gives the match stage little to find, and the equal bytes after it give one
  // match that runs to the end of the 5,000 bytes.
  Bytes data = randomBytes(3000, 1);
  const Bytes run(2000, 'z');  // a long match for the LZ archives
  data.insert(data.end(), run.begin(), run.end());
  writeFile(d.file("in"), data);
  struct Program {
    const char* name;
    std::vector<std::string> lzArgs;
    // kesto05b has its factor at 12, which puts both fields four bytes further back than in
    // kesto06.
    size_t lzAt, avanAt;  // header offsets of LZ and avan
  };
  const Program programs[] = {
      {"kesto05b", {"c", "1000000", "2", "3", "1", "1"}, 16, 20},
      {"kesto06", {"c", "3", "2", "1", "1"}, 12, 16},
  };
  for (const Program& p : programs) {
    std::vector<std::string> args = p.lzArgs;
    args.insert(args.end(), {"in", "a.k"});
    ASSERT_EQ(runProgram(p.name, args, d.path()).status, 0);
    // Read at once, since the next program writes its archive to the same name.
    const Bytes good = readFile(d.file("a.k"));
    Bytes appended = good;
    appended.push_back(0);
    const bool v05 = p.name[6] == '5';
    // The cut at 10 ends inside the limit field, which takes bytes 8 to 11, and avanAt + 2 ends
    // inside the step. The other cases change one field each and leave the length alone, apart
    // from the cuts and the appended byte.
    std::vector<Damage> cases = {
        {"header cut", Bytes(good.begin(), good.begin() + 10)},
        {"header cut before avan", Bytes(good.begin(), good.begin() + p.avanAt + 2)},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"byte appended", appended},
        {"memsize too small", with(good, 4, le32(v05 ? 335 : 0))},
        {"memsize above 2^31", with(good, 4, le32(0x80000001u))},
        {"limit 0", with(good, 8, le32(0))},
        {"limit 256", with(good, 8, le32(256))},
        {"LZ 2", with(good, p.lzAt, le32(2))},
        {"avan 0", with(good, p.avanAt, le32(0))},
        {"avan 256", with(good, p.avanAt, le32(256))},
        // The size cut to 4,000 ends the block inside the match that starts at 3,004.
        {"match past the block", with(good, 0, le32(4000))},
    };
    // For kesto06 offset 12 is the LZ field, so this case would test something else there.
    if (v05) cases.push_back({"factor 0", with(good, 12, le32(0))});
    expectDamaged(p.name, cases);
  }
}

TEST(TwoBrainPrograms, SameFileIsRefused) {
  ScratchDir d;
  writeFile(d.file("in"), std::string("some data"));
  // The output is the input under another spelling, which a comparison of the two texts would
  // miss.
  RunResult r = runProgram("kesto06", {"c", "1", "1", "0", "in", "./in"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "./in: is the input file itself\n");
  EXPECT_EQ(readFile(d.file("in")), Bytes({'s', 'o', 'm', 'e', ' ', 'd', 'a', 't', 'a'}));
  // kesto05b counts bytes, so 1000 is a very small pool but still above the minimum of 336.
  ASSERT_EQ(runProgram("kesto05b", {"c", "1000", "1", "1", "0", "in", "a.k"}, d.path()).status, 0);
  const Bytes archive = readFile(d.file("a.k"));
  r = runProgram("kesto05b", {"d", "a.k", "a.k"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "a.k: is the archive being read\n");
  // The refusal has to come before the output is opened, or the archive would be emptied while it
  // is still needed.
  EXPECT_EQ(readFile(d.file("a.k")), archive);
}

TEST(TwoBrainPrograms, InputOf4GBIsRefused) {
  ScratchDir d;
  const std::string big = d.file("big");
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // 2^32 is the first size that does not fit the four-byte filesize field; it would be stored as
  // 0. ftruncate sets the length without writing data, so the file takes hardly any disk space.
  // The constant must be 64 bits wide, because shifting a 32-bit int by 32 is undefined.
  if (::ftruncate(fd, int64_t{1} << 32) != 0) {
    ::close(fd);
    // Some file systems do not allow a file of this length; the test is then skipped and not
    // failed.
    GTEST_SKIP() << "no sparse file of 4 GB here";
  }
  ::close(fd);
  RunResult r = runProgram("kesto06", {"c", "1", "1", "0", "big", "a.k"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "big: is too large for this format (4 GB or more)\n");
  EXPECT_FALSE(fileExists(d.file("a.k")));
}

TEST(TwoBrainPrograms, FullDiskIsReportedAndTheDeviceKept) {
  ScratchDir d;
  // Device 1, 7 is the one behind /dev/full on Linux, where writing fails as on a full disk.
  // Without the right to create a node the test is skipped.
  if (::mknod(d.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a device node here";
  // Enough data that hardly shrinks, so both the archive and the later restore have plenty to
  // write.
  writeFile(d.file("in"), randomBytes(200000, 4));
  RunResult r = runProgram("kesto05b", {"c", "1000000", "1", "1", "0", "in", "full"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "full: No space left on device\n");
  // The closing line would claim success, so it must be missing after a failed write.
  EXPECT_EQ(r.out.find("compress to"), std::string::npos);
  // This archive goes to a normal file, so that the restore below fails on its output and not on
  // its input.
  ASSERT_EQ(runProgram("kesto06", {"c", "1", "1", "1", "4", "in", "a.k"}, d.path()).status, 0);
  r = runProgram("kesto06", {"d", "a.k", "full"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "full: No space left on device\n");
  struct stat st;
  ASSERT_EQ(::stat(d.file("full").c_str(), &st), 0);
  // Checked after both directions: neither the failed compression nor the failed restore may
  // delete the device or put a regular file in its place.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
