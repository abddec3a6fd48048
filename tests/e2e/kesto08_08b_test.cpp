// kesto08 and kesto08b run as a user runs them: banners and usage texts, archives of empty
// inputs byte for byte, the command line's edge cases (whole values, memory sizes past 65535),
// progress divisors and closing lines, and the type names chosen from the name alone. The
// failures every program shares are rows of robustness_test.cpp; round trips of the corpus are
// rows of the program table.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_helpers.h"

namespace {

using kesto::test::Bytes;
using kesto::test::fileExists;
using kesto::test::matchesWhole;
using kesto::test::readFile;
using kesto::test::RunResult;
using kesto::test::sampleText;
using kesto::test::ScratchDir;
using kesto::test::writeFile;

struct Release {
  const char* program;
  const char* version;
  const char* lzOff;         // the settings line's ending without LZ
  uint32_t lzDivisor;        // progress of a compression with LZ
  const char* restoreWords;  // the closing line of a restore
};

const Release kReleases[] = {
    {"kesto08", "0.8", " LZ disabled\n", 1000, "decompress to"},
    {"kesto08b", "0.8b", " LZ disabled  \n", 100, "compress to"},
};

RunResult run(const Release& r, const std::vector<std::string>& args, const std::string& dir) {
  return kesto::test::runProgram(r.program, args, dir);
}

std::string settingsLine(const Release& r, uint32_t memsize, uint32_t limit, int step) {
  return " memory=" + std::to_string(memsize) + " MBytes limit=" + std::to_string(limit) +
         (step > 0 ? " LZ enabled step " + std::to_string(step) + " \n" : r.lzOff);
}

std::string closing(const std::string& in, uint64_t inBytes, const char* words,
                    const std::string& out, uint64_t outBytes) {
  return in + " (" + std::to_string(inBytes) + " bytes) " + words + " " + out + " (" +
         std::to_string(outBytes) + " bytes) in #.@@ s.\n";
}

// Both lines of the banner; the second one is this family's own wording.
size_t bannerBytes(const std::string& out) { return out.find('\n', out.find('\n') + 1) + 1; }

Bytes le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

TEST(Kesto08, BannerAndUsage) {
  for (const Release& r : kReleases) {
    SCOPED_TRACE(r.program);
    const std::string v = r.version;
    ScratchDir d;
    writeFile(d.file("in"), Bytes());
    const RunResult c = run(r, {"c", "2", "1", "0", "in", "a.k"}, d.path());
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out.rfind("Kesto v " + v + " VELD file compressor/archiver, ", 0), 0u) << c.out;
    const size_t banner = bannerBytes(c.out);
    EXPECT_EQ(c.out.substr(banner, settingsLine(r, 2, 1, 0).size()), settingsLine(r, 2, 1, 0));
    std::filesystem::create_directory(d.file("r"));
    const RunResult u = run(r, {"d", "../a.k"}, d.file("r"));
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_EQ(u.out.substr(0, banner), c.out.substr(0, banner));

    const std::string title = "                Kesto v " + v + " VELD file compressor/archiver";
    const std::string want =
        title + std::string(75 - title.size(), ' ') + "\n" +
        "                              INSTRUCTION                                 \n"
        "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out       \n"
        "To decompress: kesto d input                                               \n"
        " memsize        -> write MBytes >=2 MB for DMC buffer 1MB=1.000.000 Bytes\n"
        " Limit          -> write [1-255]                                          \n"
        " LZ compression -> write [0-1] 0=disable  1=enable                        \n"
        " LZ step        -> write [1-255] (if enable LZ!)                          \n"
        " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)              \n"
        " Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)               \n"
        " Example decompress: Kesto d in \n";
    const RunResult x = run(r, {}, d.path());
    EXPECT_EQ(x.status, 1);
    EXPECT_EQ(x.out, want);
  }
}

// An empty input: the four fields of 32 bits (five with LZ), the NameRecord and FF FF FF, no
// profile byte and no progress line; the name's type is printed in both directions, and the
// restore makes an empty file.
TEST(Kesto08, EmptyInputs) {
  for (const Release& r : kReleases) {
    for (int step : {0, 255}) {
      SCOPED_TRACE(std::string(r.program) + " step " + std::to_string(step));
      ScratchDir d;
      writeFile(d.file("e.txt"), Bytes());
      std::vector<std::string> args = {"c", "2", "1", step > 0 ? "1" : "0"};
      if (step > 0) args.push_back(std::to_string(step));
      args.push_back("e.txt");
      args.push_back("e.k");
      const RunResult c = run(r, args, d.path());
      ASSERT_EQ(c.status, 0) << c.err;
      Bytes want(8, 0);
      for (uint32_t v : {2u, 1u, step > 0 ? 1u : 0u}) {
        const Bytes f = le32(v);
        want.insert(want.end(), f.begin(), f.end());
      }
      if (step > 0) {
        const Bytes f = le32(static_cast<uint32_t>(step));
        want.insert(want.end(), f.begin(), f.end());
      }
      const Bytes tail = {5, 'e', '.', 't', 'x', 't', 0xFF, 0xFF, 0xFF};
      want.insert(want.end(), tail.begin(), tail.end());
      const Bytes archive = readFile(d.file("e.k"));
      EXPECT_EQ(archive, want);
      EXPECT_EQ(archive.size(), (step > 0 ? 24u : 20u) + 1 + 5 + 3);
      const std::string rest = c.out.substr(bannerBytes(c.out));
      const std::string head = settingsLine(r, 2, 1, step) + "Text \n";
      EXPECT_EQ(rest.substr(0, head.size()), head);
      EXPECT_TRUE(matchesWhole(rest.substr(head.size()),
                               closing("e.txt", 0, "compress to", "e.k", want.size())))
          << rest;

      std::filesystem::create_directory(d.file("r"));
      const RunResult u = run(r, {"d", "../e.k"}, d.file("r"));
      ASSERT_EQ(u.status, 0) << u.err;
      EXPECT_EQ(readFile(d.file("r/e.txt")), Bytes());
      const std::string urest = u.out.substr(bannerBytes(u.out));
      const std::string uhead = "name=e.txt \nText \n";
      EXPECT_EQ(urest.substr(0, uhead.size()), uhead);
      EXPECT_TRUE(matchesWhole(urest.substr(uhead.size()),
                               closing("../e.k", want.size(), r.restoreWords, "e.txt", 0)))
          << urest;
    }
  }
}

// The values are checked and stored whole: the memory size may pass 65535 (its pool wraps in 32
// bits, and one that wraps below brain 1's graph is refused), and an LZ switch of 256 is no 0.
TEST(Kesto08, CommandLine) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // the names "in" and an archive follow
    bool accepted;
    std::vector<uint32_t> fields = {};  // the header after filesize of an accepted one
  };
  const Case kCases[] = {
      {"memsize 2", {"c", "2", "2", "0"}, true, {2, 2, 0}},
      {"the largest limit and step", {"c", "8", "255", "1", "255"}, true, {8, 255, 1, 255}},
      {"memsize 70000", {"c", "70000", "2", "0"}, true, {70000, 2, 0}},
      {"4297 wraps to a usable pool", {"c", "4297", "2", "1", "3"}, true, {4297, 2, 1, 3}},
      {"memsize 1", {"c", "1", "2", "0"}, false},
      {"memsize 0", {"c", "0", "2", "0"}, false},
      {"4295 wraps below brain 1's graph", {"c", "4295", "2", "0"}, false},
      {"2147483648 wraps to nothing", {"c", "2147483648", "2", "0"}, false},
      {"memsize past 2147483648", {"c", "2147483649", "2", "0"}, false},
      {"enable lz 256, seven arguments", {"c", "8", "2", "256"}, false},
      {"enable lz 256, eight arguments", {"c", "8", "2", "256", "3"}, false},
      {"enable lz 2", {"c", "8", "2", "2"}, false},
      {"limit 0", {"c", "8", "0", "0"}, false},
      {"limit 256", {"c", "8", "256", "0"}, false},
      {"step 0", {"c", "8", "2", "1", "0"}, false},
      {"step 256", {"c", "8", "2", "1", "256"}, false},
      {"seven arguments with LZ 1", {"c", "8", "2", "1"}, false},
      {"eight arguments with LZ 0", {"c", "8", "2", "0", "5"}, false},
  };
  for (const Release& r : kReleases) {
    ScratchDir d;
    writeFile(d.file("in"), sampleText(2000));
    int k = 0;
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(r.program) + ": " + c.what);
      std::vector<std::string> args = c.args;
      const std::string out = "a" + std::to_string(k++);
      args.push_back("in");
      args.push_back(out);
      const RunResult x = run(r, args, d.path());
      if (c.accepted) {
        EXPECT_EQ(x.status, 0) << x.err;
        Bytes want;
        for (uint32_t v : c.fields) {
          const Bytes f = le32(v);
          want.insert(want.end(), f.begin(), f.end());
        }
        const Bytes arc = readFile(d.file(out));
        ASSERT_GE(arc.size(), 8 + want.size());
        EXPECT_EQ(Bytes(arc.begin() + 8, arc.begin() + 8 + static_cast<long>(want.size())), want);
        const int step = c.fields[2] == 1 ? static_cast<int>(c.fields[3]) : 0;
        EXPECT_NE(x.out.find(settingsLine(r, c.fields[0], c.fields[1], step)), std::string::npos)
            << x.out;
        std::filesystem::create_directory(d.file("r"));
        EXPECT_EQ(run(r, {"d", "../" + out}, d.file("r")).status, 0);
        EXPECT_EQ(readFile(d.file("r/in")), readFile(d.file("in")));
      } else {
        EXPECT_EQ(x.status, 1);
        EXPECT_EQ(x.out.rfind("                Kesto v ", 0), 0u) << x.out;  // the usage text
        EXPECT_FALSE(fileExists(d.file(out)));
      }
    }
  }
}

std::vector<std::string> crLines(const std::string& s) {
  std::vector<std::string> v;
  size_t at = 0;
  for (size_t cr; (cr = s.find('\r', at)) != std::string::npos; at = cr + 1) {
    const size_t nl = s.rfind('\n', cr);
    const size_t from = nl != std::string::npos && nl >= at ? nl + 1 : at;
    v.push_back(s.substr(from, cr - from + 1));
  }
  return v;
}

// Positions after which a line is printed: p > step × lines so far, from `first` on.
std::vector<uint32_t> positions(uint32_t first, uint32_t n, uint32_t step) {
  std::vector<uint32_t> v;
  for (uint64_t p = first; p < n; ++p)
    if (p > uint64_t{step} * v.size()) v.push_back(static_cast<uint32_t>(p));
  return v;
}

// Noise has no matches, so every unit is one byte: with LZ the lines start at position 3 (the
// bytes before make no check) and come every 1/1000 in 0.8, every 1/100 in 0.8b; 0.8's lines name
// both files. Restores print every 1/79.
TEST(Kesto08, ProgressLines) {
  const uint32_t n = 20000;
  for (const Release& r : kReleases) {
    SCOPED_TRACE(r.program);
    ScratchDir d;
    writeFile(d.file("noise"), kesto::test::randomBytes(n, 7));
    RunResult c = run(r, {"c", "8", "2", "1", "2", "noise", "a.k"}, d.path());
    ASSERT_EQ(c.status, 0) << c.err;
    const std::vector<uint32_t> pack = positions(3, n, n / r.lzDivisor);
    const std::vector<std::string> got = crLines(c.out);
    ASSERT_EQ(got.size(), pack.size());
    for (size_t k = 0; k < got.size(); ++k) {
      const std::string p = std::to_string(pack[k]);
      const std::string want = r.lzDivisor == 1000
                                   ? "pack noise " + p + " bytes to a.k # bytes, ratio #.@@@@@@\r"
                                   : "pack noise " + p + " to # bytes, ratio #.@@@@@@\r";
      EXPECT_TRUE(matchesWhole(got[k], want)) << got[k];
    }
    c = run(r, {"c", "8", "2", "0", "noise", "b.k"}, d.path());
    ASSERT_EQ(c.status, 0) << c.err;
    const std::vector<std::string> literal = crLines(c.out);
    ASSERT_EQ(literal.size(), positions(0, n, n / 100).size());
    EXPECT_TRUE(matchesWhole(literal[0], "pack noise 1 bytes to b.k # bytes, ratio #.@@@@@@\r"))
        << literal[0];

    std::filesystem::create_directory(d.file("r"));
    const RunResult u = run(r, {"d", "../a.k"}, d.file("r"));
    ASSERT_EQ(u.status, 0) << u.err;
    const std::vector<uint32_t> unpack = positions(3, n, n / 79);
    const std::vector<std::string> ul = crLines(u.out);
    ASSERT_EQ(ul.size(), unpack.size());
    for (size_t k = 0; k < ul.size(); ++k)
      EXPECT_EQ(ul[k], "unpack ../a.k to noise " + std::to_string(unpack[k]) + " / 20000 bytes\r");
    EXPECT_TRUE(matchesWhole(u.out.substr(u.out.rfind('\r') + 1),
                             closing("../a.k", readFile(d.file("a.k")).size(), r.restoreWords,
                                     "noise", n)));
  }
}

// The whole extension after the first dot, case-sensitive, picks the type, in both directions;
// a content signature picks nothing.
TEST(Kesto08, TypeFromTheNameAlone) {
  struct Case {
    const char* name;
    const char* type;  // the line printed after the settings or the stored name
  };
  const Case kCases[] = {
      {"lib.dll", "EXE Library\n"}, {"prog.exe", "EXE file \n"}, {"data.txt", "Text \n"},
      {"data.Txt", ""},             {"prog.exe.bak", ""},        {"mz", ""},
  };
  Bytes mz = sampleText(3000);
  mz[0] = 'M', mz[1] = 'Z';
  for (const Release& r : kReleases) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(r.program) + " " + c.name);
      ScratchDir d;
      writeFile(d.file(c.name), mz);
      const RunResult x = run(r, {"c", "8", "2", "1", "2", c.name, "a.k"}, d.path());
      ASSERT_EQ(x.status, 0) << x.err;
      const std::string head = settingsLine(r, 8, 2, 2) + c.type;
      EXPECT_EQ(x.out.substr(bannerBytes(x.out), head.size()), head);
      EXPECT_NE(x.out.find(head + "pack "), std::string::npos);
      std::filesystem::create_directory(d.file("r"));
      const RunResult u = run(r, {"d", "../a.k"}, d.file("r"));
      ASSERT_EQ(u.status, 0) << u.err;
      const std::string uhead = std::string("name=") + c.name + " \n" + c.type + "unpack ";
      EXPECT_EQ(u.out.substr(bannerBytes(u.out), uhead.size()), uhead);
      EXPECT_EQ(readFile(d.file(std::string("r/") + c.name)), mz);
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// 0.8 chooses the type before brain 1 is built, 0.8b at the first block, after it: with a pool
// the process may not have, 0.8 has printed the type line before "No Memory!", 0.8b has not.
TEST(Kesto08, TypeLineAndAFailedPool) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit the address limit";
  for (const Release& r : kReleases) {
    SCOPED_TRACE(r.program);
    ScratchDir d;
    writeFile(d.file("b.txt"), sampleText(1000));
    const std::string cmd = "cd '" + d.path() + "' && ulimit -v 1000000 && exec '" +
                            kesto::test::programPath(r.program) +
                            "' c 4294 2 0 b.txt m.k > out 2> err";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const Bytes out = readFile(d.file("out"));
    const std::string text(out.begin(), out.end());
    const std::string settings = settingsLine(r, 4294, 2, 0);
    const bool typeFirst = std::string(r.program) == "kesto08";
    EXPECT_EQ(text.substr(bannerBytes(text)), settings + (typeFirst ? "Text \n" : ""));
    const Bytes err = readFile(d.file("err"));
    EXPECT_EQ(std::string(err.begin(), err.end()), "No Memory!\n");
    EXPECT_FALSE(fileExists(d.file("m.k")));
  }
}

}  // namespace
