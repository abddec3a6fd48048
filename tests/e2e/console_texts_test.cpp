// The whole console texts of the releases 0.2 to 0.6, line for line: usage texts, banners,
// settings lines and closing lines, and every option digit with the header byte it stores.
// (The integer releases' usage texts and banners are pinned in their own end-to-end tests.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "programs.h"
#include "test_support.h"

using namespace kesto::test;

namespace {

// Ends every line with a newline, the last one included, as the programs' output does; an empty
// list gives an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// "INSTRUCTION" after 30 blanks, padded to `width` columns.
std::string instructionLine(size_t width) {
  // The text takes 30 + 11 = 41 columns, so width must be at least 41: the unsigned subtraction
  // below would wrap on less. Width 76 leaves 35 trailing blanks.
  std::string s = std::string(30, ' ') + "INSTRUCTION";
  return s + std::string(width - s.size(), ' ');
}

// Usage texts of 0.2, 0.3, 0.3a and 0.4 (release 0..3).
std::string singleBrainUsage(int release) {
  const char* banners[] = {"Kesto v 0.2 file compressor/archiver, ",
                           "Kesto v 0.3 file compressor/archiver, ",
                           "Kesto v 0.3a file compressor/archiver, ",
                           "Kesto v 0.4 file compressor/archiver, "};
  // Indexed by release, like banners. Only the padding of the instruction line differs, but the
  // texts are compared exactly, so each trailing blank counts here and in the lines below.
  const size_t widths[] = {76, 77, 79, 80};
  // later adds memory digits 8 and 9, which 0.2 does not take; v04 switches to the wider limit
  // range and adds length digits 8 and 9.
  const bool later = release > 0, v04 = release == 3;
  std::vector<std::string> l = {
      banners[release],
      instructionLine(widths[release]),
      "To compress:   kesto c [memory][limit][lenght] input output ",
      "To decompress: kesto d input output",
      "Compression option  Memory needed to compress/decompress",
      "------------------  ------------------------------------",
      " 0                    8 MB (fastest)",
      " 1                   16 MB",
      " 2                   32 MB",
      " 3                   64 MB",
      " 4                  128 MB",
      " 5                  256 MB",
      " 6                  512 GB",
  };
  if (later) {
    l.insert(l.end(), {" 7                    1 GB", " 8                  1.4 GB",
                       " 9                  1.8 GB (slowest)"});
  } else {
    l.push_back(" 7                    1 GB (slowest)");
  }
  l.push_back(v04 ? " Limit =             [0-9]" : " Limit =             [1-8]");
  l.insert(l.end(), {" Length option      factor                              ",
                     "------------------  ------------------------------------",
                     " 0                  1  (for small file)                 ",
                     " 1                  2                                   ",
                     " 2                  3                                   ",
                     " 3                  4                                   ",
                     " 4                  8                                   ",
                     " 5                  16                                  ",
                     " 6                  32                                  "});
  if (v04) {
    l.insert(l.end(), {" 7                  64                                  ",
                       " 8                  128                                  ",
                       " 9                  255  (for big file)                  ",
                       " Example compress: Kesto c 1 1 7 in out                  "});
  } else {
    l.insert(l.end(), {" 7                  64  (for big file)                  ",
                       " Example compress: Kesto c 1 1 7 in out                   "});
  }
  return joinLines(l);
}

std::string usage05b() {
  return joinLines({
      "Kesto v 0.5b file compressor/archiver, ",
      instructionLine(80),
      "To compress:   kesto c [memsize][limit][lenght][enable lz] {[lz step]} in out ",
      "To decompress: kesto d input output",
      " memsize = digit Bytes for DMC buffer                          ",
      " Limit   = digit [1-255]                                       ",
      " Length  = digit [1-255]                                       ",
      " LZ compression  = digit [0-1] 0=disable  1=enable             ",
      " LZ step = digit [1-255] (if enable LZ!)                       ",
      " Example compress: Kesto c 100000000 1 7 0 in out     (LZ disabled) ",
      " Example compress: Kesto c 100000000 1 7 1 255 in out (LZ enabled)",
  });
}

std::string usage06() {
  return joinLines({
      "Kesto v 0.6 file compressor/archiver, ",
      instructionLine(80),
      "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out ",
      "To decompress: kesto d input output",
      " memsize        -> write MBytes for DMC buffer 1MB=1.000.000 Bytes",
      " Limit          -> write [1-255]                                  ",
      " LZ compression -> write [0-1] 0=disable  1=enable                ",
      " LZ step        -> write [1-255] (if enable LZ!)                  ",
      " Example compress: Kesto c 256 2 0 in out     (LZ disabled) ",
      " Example compress: Kesto c 256 2 1 255 in out (LZ enabled)",
  });
}

struct UsageCase {
  const char* program;
  std::string text;
};

std::vector<UsageCase> usageCases() {
  // The first four entries must keep the order of the releases array in
  // OptionDigitsOfTheSingleBrainReleases, which picks its refusal text by index.
  return {{"kesto02", singleBrainUsage(0)}, {"kesto03", singleBrainUsage(1)},
          {"kesto03a", singleBrainUsage(2)}, {"kesto04", singleBrainUsage(3)},
          {"kesto05b", usage05b()},          {"kesto06", usage06()}};
}

TEST(ConsoleTexts, UsageTexts) {
  for (const UsageCase& c : usageCases()) {
    SCOPED_TRACE(c.program);
    ScratchDir d;
    // Two ways to get the usage text: no words at all, and an unknown mode letter followed by two
    // file names. Both must exit with status 1 and print to standard output, leaving standard
    // error empty.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"x", "in", "out"}}) {
      RunResult r = runProgram(c.program, args, d.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, c.text);
      EXPECT_EQ(r.err, "");
    }
  }
}

// The two banner lines: their first words are fixed, the rest is this family's own wording.
std::string banner(const std::string& head, const std::string& what) {
  // head brings its own closing comma and blank, so what follows directly.
  return head + what + "\nDynamic Markov coding with a carry-less binary arithmetic coder\n";
}
const std::string kOneBrain = "one order-1 DMC brain";
const std::string kTwoBrains = "two DMC brains and an LZP stage";

// A closing line of 0.2 to 0.6; the seconds vary.
std::string closing(bool packing, const std::string& in, size_t inBytes, const std::string& out,
                    size_t outBytes) {
  // The result is a pattern for matchesWhole, in which "#.@@" covers the seconds; an exact
  // comparison with the output would fail.
  return in + " (" + std::to_string(inBytes) + " bytes) " + (packing ? "compress" : "decompress") +
         " to " + out + " (" + std::to_string(outBytes) + " bytes) in #.@@ s.\n";
}

// Whole standard output of a compression and of its restore, the progress output aside (its
// cadence is pinned in progress_lines_test): the ">" marks or status lines are cut out.
std::string withoutProgress(const std::string& s) {
  // Rebuilds the output piece by piece. For example, "a\n>>b\n" keeps "a\n", skips the two marks
  // and keeps "b\n", while "50\rdone\n" leaves "done\n".
  std::string t;
  for (size_t i = 0; i < s.size();) {
    // Both searches start at i, so a carriage return counts only if it comes before the next
    // newline; everything from i up to it is then dropped.
    const size_t cr = s.find('\r', i);
    const size_t nl = s.find('\n', i);
    if (cr != std::string::npos && (nl == std::string::npos || cr < nl)) {
      i = cr + 1;  // a status line ends in a carriage return
      continue;
    }
    // Marks count only where the kept text is empty or has just ended a line, so a ">" within a
    // line survives. A newline after the marks is kept as well.
    if (s[i] == '>' && (t.empty() || t.back() == '\n')) {
      while (i < s.size() && s[i] == '>') ++i;
      continue;
    }
    // A last line without a newline is kept up to the end of the string. end is always beyond i,
    // so the loop advances on each pass.
    const size_t end = nl == std::string::npos ? s.size() : nl + 1;
    t += s.substr(i, end - i);
    i = end;
  }
  return t;
}

TEST(ConsoleTexts, WholeRunsOfTheFloatReleases) {
  struct Case {
    const char* program;
    std::vector<std::string> settings;
    std::string packBanner, restoreBanner, settingsLines;
  };
  // The settings are typed digits and the expected lines show what they select: for kesto02,
  // memory digit 0 is 8 Mb and length digit 7 is factor 64. kesto04 prints its limit digit plus
  // one, so 3 becomes 4. The kesto03 case spells the mode out as "compress". restoreBanner is
  // empty for 0.2, 0.3 and 0.3a, which print no banner when restoring.
  const Case cases[] = {
      {"kesto02", {"c", "0", "8", "7"}, banner("Kesto v 0.2 file compressor/archiver, ", kOneBrain),
       "", " Memory = 8 Mb\n limit=8 \n factor=64 \n"},
      {"kesto03", {"compress", "8", "1", "0"},
       banner("Kesto v 0.3 file compressor/archiver, ", kOneBrain), "",
       " Memory = 1.4 Gb\n limit=1 \n factor=1 \n"},
      {"kesto03a", {"c", "2", "4", "3"},
       banner("Kesto v 0.3a file compressor/archiver, ", kOneBrain), "",
       " Memory = 32 Mb\n limit=4 \n factor=4 \n"},
      {"kesto04", {"c", "5", "3", "8"},
       banner("Kesto v 0.4 VELD file compressor/archiver, ", kOneBrain),
       banner("Kesto v 0.4 VELD file compressor/archiver, ", kOneBrain),
       " Memory = 256 Mb\n limit=4 \n factor=128 \n"},
      {"kesto05b", {"c", "123456", "17", "200", "0"},
       banner("Kesto v 0.5b VELD+LZP file compressor/archiver, ", kTwoBrains),
       banner("Kesto v 0.5b VELD+LZP file compressor/archiver, ", kTwoBrains),
       " memory=123456 limit=17 length=200 LZ disabled\n"},
      {"kesto05b", {"c", "5000000", "255", "1", "1", "9"},
       banner("Kesto v 0.5b VELD+LZP file compressor/archiver, ", kTwoBrains),
       banner("Kesto v 0.5b VELD+LZP file compressor/archiver, ", kTwoBrains),
       " memory=5000000 limit=255 length=1 LZ enabled step 9 \n"},
      {"kesto06", {"c", "64", "1", "0"},
       banner("Kesto v 0.6 VELD+LZP file compressor/archiver, ", kTwoBrains),
       banner("Kesto v 0.6 VELD+LZP file compressor/archiver, ", kTwoBrains),
       " memory=64 MBytes limit=1 LZ disabled\n"},
      {"kesto06", {"c", "7", "30", "1", "255"},
       banner("Kesto v 0.6 VELD+LZP file compressor/archiver, ", kTwoBrains),
       banner("Kesto v 0.6 VELD+LZP file compressor/archiver, ", kTwoBrains),
       " memory=7 MBytes limit=30 LZ enabled step 255 \n"},
  };
  const Bytes data = sampleText(3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.settings[1]);
    ScratchDir d;
    RunResult r = compressIn(d.path(), c.program, c.settings, data);
    ASSERT_EQ(r.status, 0) << r.err;
    // The closing line reports the archive's size, so the expected text takes it from the file on
    // disk and not from a fixed number.
    const size_t archive = readFile(d.file("a.k")).size();
    const std::string pack = withoutProgress(r.out);
    // The whole remaining output must match, so an extra, missing or reordered line fails, not
    // just a wrong one.
    EXPECT_TRUE(matchesWhole(pack, c.packBanner + c.settingsLines +
                                       closing(true, "in", data.size(), "a.k", archive)))
        << pack;
    EXPECT_EQ(messages(r.err), "");

    // These releases are given the output name on the command line when restoring. In the closing
    // line the sizes change sides: the archive's comes first, the restored file's last.
    r = runProgram(c.program, {"d", "a.k", "back"}, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string restore = withoutProgress(r.out);
    EXPECT_TRUE(matchesWhole(restore, c.restoreBanner +
                                          closing(false, "a.k", archive, "back", data.size())))
        << restore;
    EXPECT_EQ(messages(r.err), "");
    EXPECT_EQ(readFile(d.file("back")), data);
  }
}

// 0.5b's largest pool, 2^31 bytes, is printed as the number typed, not as a negative one.
TEST(ConsoleTexts, FiveBPrintsItsLargestPoolUnsigned) {
  // 2147483648 is one more than the largest signed 32-bit value, so printing it as signed would
  // show -2147483648. The input is empty and must still compress with status 0; only the settings
  // line is searched for.
  ScratchDir d;
  const RunResult r = compressIn(d.path(), "kesto05b", {"c", "2147483648", "2", "4", "0"}, Bytes{});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" memory=2147483648 limit=2 length=4 LZ disabled\n"), std::string::npos)
      << r.out;
}

// Every program that stores a name prints it on its name= line with the control bytes escaped
// (a crafted archive cannot drive the terminal); a printable name is printed as it stands. The
// names hold no dot: an extension would pick another profile.
TEST(ConsoleTexts, NameLinesEscapeControlBytes) {
  const Bytes data = sampleText(1500);
  for (const ProgramRow& p : programs()) {
    if (!p.storesName) continue;
    SCOPED_TRACE(p.program);
    ScratchDir d;
    std::vector<std::string> settings = {"c"};
    settings.insert(settings.end(), p.quick.begin(), p.quick.end());
    // Each program compresses once under the plain name "in"; the loop below then puts other names
    // into copies of that archive, so the coded data stays the same.
    ASSERT_EQ(compressIn(d.path(), p.program, settings, data, "in").status, 0);
    const Bytes good = readFile(d.file("a.k"));
    // In the first name ESC prints as \x1b, BEL as \a, carriage return as \r and DEL as \x7f. The
    // second shows that a backslash already in a name is not doubled. When editing the literals,
    // note that a hex escape swallows any hex digits that follow it.
    for (const auto& [stored, printed] :
         std::vector<std::pair<std::string, std::string>>{{"n\x1b]0;x\x07\r\x7f", "n\\x1b]0;x\\a\\r\\x7f"},
                                                          {"pl\\ain name", "pl\\ain name"}}) {
      writeFile(d.file("b.k"), withStoredName(good, p.fixedHeader, stored));
      // The restored file takes its name from the archive and lands in the working directory, so a
      // separate directory keeps it apart from the input and the archives.
      ScratchDir back;
      const RunResult r = runProgram(p.program, {"d", d.file("b.k")}, back.path());
      ASSERT_EQ(r.status, 0) << r.err;
      // The blank before the newline is part of the line. The search that follows leaves out the
      // carriage return, because status lines end in one of their own.
      EXPECT_NE(r.out.find("name=" + printed + " \n"), std::string::npos) << r.out;
      // Nor do the progress and closing lines, which name the restored file too.
      EXPECT_EQ(r.out.find_first_of("\x1b\x07\x7f"), std::string::npos) << r.out;
      // Escaping applies to the printed text only: the file is looked up under the raw stored
      // name, control bytes included.
      EXPECT_EQ(readFile(back.file(stored)), data);
    }
  }
}

// Every option digit of 0.2 to 0.4: the settings line it prints and the header byte it stores;
// a digit outside the release's range is refused with the usage text.
TEST(ConsoleTexts, OptionDigitsOfTheSingleBrainReleases) {
  // Indexed by memory digit. The header stores 23 plus the digit, which for digits 0 to 7 is the
  // power of two of the size: digit 0 gives 23 and 2^23 bytes are 8 MB, digit 5 gives 28 and 2^28
  // are 256 MB. Digits 8 and 9 go on to 31 and 32 although they print 1.4 and 1.8 Gb.
  const char* memoryLines[] = {" Memory = 8 Mb",   " Memory = 16 Mb",  " Memory = 32 Mb",
                               " Memory = 64 Mb",  " Memory = 128 Mb", " Memory = 256 Mb",
                               " Memory = 512 Mb", " Memory = 1 Gb",   " Memory = 1.4 Gb",
                               " Memory = 1.8 Gb"};
  // Indexed by length digit. The factor itself, not the digit, goes into a single header byte,
  // which is why 255 is the largest value that fits.
  const int factors[] = {1, 2, 3, 4, 8, 16, 32, 64, 128, 255};
  struct Release {
    const char* program;
    int maxMemory, minLimit, maxLimit, limitOffset, maxLength;
  };
  // Same order as the first four usageCases(). kesto04 alone takes limit digits 0 to 9 and has
  // offset 1, so it prints and stores 1 to 10.
  const Release releases[] = {
      {"kesto02", 7, 1, 8, 0, 7},
      {"kesto03", 9, 1, 8, 0, 7},
      {"kesto03a", 9, 1, 8, 0, 7},
      {"kesto04", 9, 0, 9, 1, 9},
  };
  const std::vector<UsageCase> usages = usageCases();
  for (const Release& rel : releases) {
    ScratchDir d;
    writeFile(d.file("in"), std::string("x"));
    // One digit varies, the others stay at a valid value.
    auto run = [&](int memory, int limit, int length) {
      return runProgram(rel.program,
                        {"c", std::to_string(memory), std::to_string(limit),
                         std::to_string(length), "in", "a.k"},
                        d.path());
    };
    // A failed ASSERT returns from this lambda only, so the loops below go on to the next digit.
    // The lambda must return void for ASSERT to compile.
    auto expectSettings = [&](const RunResult& r, int memory, int limit, int length) {
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string lines = std::string(memoryLines[memory]) + "\n limit=" +
                                std::to_string(limit + rel.limitOffset) + " \n factor=" +
                                std::to_string(factors[length]) + " \n";
      // The leading newline makes the settings start on a line of their own, after the banner.
      EXPECT_NE(r.out.find("\n" + lines), std::string::npos) << r.out;
      // Each accepted run writes the same a.k, so the header has to be read before the next run.
      const Bytes a = readFile(d.file("a.k"));
      // Guards the reads of bytes 4, 5 and 6, which hold the memory, limit and factor values.
      ASSERT_GE(a.size(), 7u);
      EXPECT_EQ(a[4], 23 + memory);
      EXPECT_EQ(a[5], limit + rel.limitOffset);
      EXPECT_EQ(a[6], factors[length]);
    };
    auto expectRefused = [&](const RunResult& r) {
      EXPECT_EQ(r.status, 1);
      // The index comes from rel's address, so rel must stay a reference into releases; a copy
      // would make the subtraction meaningless.
      EXPECT_EQ(r.out, usages[&rel - releases].text);
    };
    // Memory and length digit 0 are valid in all four releases, but limit digit 0 is not, so the
    // limit is held at minLimit. kesto02 must refuse memory digits 8 and 9; the others accept all
    // ten.
    for (int m = 0; m <= 9; ++m) {
      SCOPED_TRACE(std::string(rel.program) + " memory digit " + std::to_string(m));
      if (m <= rel.maxMemory)
        expectSettings(run(m, rel.minLimit, 0), m, rel.minLimit, 0);
      else
        expectRefused(run(m, rel.minLimit, 0));
    }
    // Digits 0 and 9 must be refused by the first three releases, while kesto04 refuses none.
    for (int l = 0; l <= 9; ++l) {
      SCOPED_TRACE(std::string(rel.program) + " limit digit " + std::to_string(l));
      if (l >= rel.minLimit && l <= rel.maxLimit)
        expectSettings(run(0, l, 0), 0, l, 0);
      else
        expectRefused(run(0, l, 0));
    }
    // Length digits 8 and 9, factors 128 and 255, are accepted by kesto04 alone; the other three
    // stop at 7, factor 64.
    for (int f = 0; f <= 9; ++f) {
      SCOPED_TRACE(std::string(rel.program) + " lenght digit " + std::to_string(f));
      if (f <= rel.maxLength)
        expectSettings(run(0, rel.minLimit, f), 0, rel.minLimit, f);
      else
        expectRefused(run(0, rel.minLimit, f));
    }
  }
}

}  // namespace
