// kesto08c, kesto08d, kesto08e and kesto09 run as a user runs them: banners and usage texts,
// archives of empty inputs byte for byte, the command line's edge cases, progress and closing
// lines, and the type a restore applies. The failures every program shares are rows of
// robustness_test.cpp; round trips of the corpus are rows of the program table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_helpers.h"

namespace {

using kesto::test::Bytes;
using kesto::test::fileExists;
using kesto::test::line74;
using kesto::test::matchesWhole;
using kesto::test::matchPrefix;
using kesto::test::readFile;
using kesto::test::RunResult;
using kesto::test::sampleText;
using kesto::test::ScratchDir;
using kesto::test::writeFile;

struct Release {
  const char* program;
  const char* version;
  bool wide;            // 32-bit header fields (0.8c)
  bool nine;            // 0.9's texts
  const char* unnamed;  // the line profile 0 prints
};

const Release kReleases[] = {
    {"kesto08c", "0.8c", true, false, ""},
    {"kesto08d", "0.8d", false, false, ""},
    {"kesto08e", "0.8e", false, false, "Default\n"},
    {"kesto09", "0.9", false, true, "Default\n"},
};

RunResult run(const Release& r, const std::vector<std::string>& args, const std::string& dir) {
  return kesto::test::runProgram(r.program, args, dir);
}

std::string title(const Release& r) {
  return std::string("Kesto v ") + r.version + " VELD file compressor/archiver";
}

// The header fields after filesize as the release writes them.
Bytes fields(const Release& r, uint32_t memsize, uint32_t limit, uint32_t lz, uint32_t step) {
  Bytes b;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(memsize, r.wide ? 4 : 2);
  put(limit, r.wide ? 4 : 1);
  put(lz, r.wide ? 4 : 1);
  if (lz == 1) put(step, r.wide ? 4 : 1);
  return b;
}

std::string settingsLine(uint32_t memsize, uint32_t limit, int step) {
  return "Memory=" + std::to_string(memsize) + " MBytes Limit=" + std::to_string(limit) +
         (step > 0 ? " LZ enabled step " + std::to_string(step) + " \n" : " LZ disabled  \n");
}

// The closing line; its seconds and speed vary.
std::string closing(const Release& r, const std::string& in, uint64_t inBytes,
                    const std::string& out, uint64_t outBytes) {
  if (r.nine)
    return in + " (" + std::to_string(inBytes) + ") to " + out + " (" + std::to_string(outBytes) +
           " ) in #.@@ s. #KB/s.\n";
  return in + " (" + std::to_string(inBytes) + " bytes) compress to " + out + " (" +
         std::to_string(outBytes) + " bytes) in #.@@ s.\n";
}

std::vector<std::string> lines(const std::string& s, size_t count) {
  std::vector<std::string> v;
  size_t at = 0;
  for (size_t k = 0; k < count && at < s.size(); ++k) {
    const size_t nl = s.find('\n', at);
    v.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return v;
}

// The banner: a box whose top border starts at column 10, the title inside, every line 64
// characters; 0.9 adds a line of 64 blanks.
TEST(Gen08c09, BannerAndUsage) {
  for (const Release& r : kReleases) {
    SCOPED_TRACE(r.program);
    ScratchDir d;
    writeFile(d.file("in"), Bytes());
    const RunResult c = run(r, {"c", "2", "1", "0", "in", "a.k"}, d.path());
    ASSERT_EQ(c.status, 0) << c.err;
    const size_t boxLines = r.nine ? 4 : 3;
    const std::vector<std::string> b = lines(c.out, boxLines + 1);
    ASSERT_EQ(b.size(), boxLines + 1);
    for (size_t k = 0; k < boxLines; ++k) EXPECT_EQ(b[k].size(), 64u) << k;
    EXPECT_EQ(b[0].find('_'), 9u);
    EXPECT_EQ(b[0].find_first_not_of('_', 9), 9 + 44u);
    EXPECT_EQ(b[1].find('|'), 8u);
    EXPECT_NE(b[1].find("| " + title(r) + " "), std::string::npos) << b[1];
    EXPECT_EQ(b[2].substr(8, 46), "|" + std::string(44, '_') + "|");
    if (r.nine) {
      EXPECT_EQ(b[3], std::string(64, ' '));
    }
    EXPECT_EQ(b[boxLines] + "\n", settingsLine(2, 1, 0));

    // The restore prints the same banner.
    std::filesystem::create_directory(d.file("r"));
    const RunResult u = run(r, {"d", "../a.k"}, d.file("r"));
    ASSERT_EQ(u.status, 0) << u.err;
    const size_t bannerBytes = (r.nine ? 4 : 3) * 65;
    EXPECT_EQ(u.out.substr(0, bannerBytes), c.out.substr(0, bannerBytes));

    // The usage text: a box from column 15, then the instructions, every line 74 characters.
    const RunResult x = run(r, {}, d.path());
    EXPECT_EQ(x.status, 1);
    const int lead = r.nine ? 1 : 0;
    std::string want =
        line74(std::string(14, ' ') + std::string(44, '_')) +
        line74(std::string(13, ' ') + "| " + title(r) + std::string(43 - title(r).size(), ' ') +
               "|") +
        line74(std::string(13, ' ') + "|" + std::string(44, '_') + "|") +
        line74(r.nine ? std::string(29, ' ') + "INSTRUCTIONS"
                      : std::string(30, ' ') + "INSTRUCTION") +
        line74(std::string(lead, ' ') +
               "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out") +
        line74(std::string(lead, ' ') + "To decompress: kesto d input");
    for (const char* l :
         {"memsize        -> write MBytes [2-65535] VELD buffer", "Limit          -> write [1-255]",
          "LZ compression -> write [0-1]  (0=disabled, 1=enabled)",
          "LZ step        -> write [1-255] (if enable LZP mode!)",
          "Example   compress: Kesto c 256 2 0 in out     (LZ disabled)",
          "Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)",
          "Example decompress: Kesto d in"})
      want += line74(std::string(" ") + l);
    EXPECT_EQ(x.out, want);
  }
}

// An empty input: header, NameRecord, profile byte 0 and the three flush bytes; no progress line;
// the restore makes an empty file and closes with the words of a compression.
TEST(Gen08c09, EmptyInputs) {
  for (const Release& r : kReleases) {
    for (int step : {0, 255}) {
      SCOPED_TRACE(std::string(r.program) + " step " + std::to_string(step));
      ScratchDir d;
      writeFile(d.file("empty"), Bytes());
      std::vector<std::string> args = {"c", "2", "1", step > 0 ? "1" : "0"};
      if (step > 0) args.push_back(std::to_string(step));
      args.push_back("empty");
      args.push_back("e.k");
      const RunResult c = run(r, args, d.path());
      ASSERT_EQ(c.status, 0) << c.err;
      Bytes want(8, 0);
      const Bytes f = fields(r, 2, 1, step > 0, static_cast<uint32_t>(step));
      want.insert(want.end(), f.begin(), f.end());
      const Bytes tail = {5, 'e', 'm', 'p', 't', 'y', 0, 0xFF, 0xFF, 0xFF};  // name, type, flush
      want.insert(want.end(), tail.begin(), tail.end());
      const Bytes archive = readFile(d.file("e.k"));
      EXPECT_EQ(archive, want);
      EXPECT_EQ(archive.size(),
                (r.wide ? 20u : 12u) + (step > 0 ? (r.wide ? 4 : 1) : 0) + 1 + 5 + 1 + 3);
      const size_t bannerBytes = (r.nine ? 4 : 3) * 65;
      const std::string rest = c.out.substr(bannerBytes);
      const std::string head = settingsLine(2, 1, step) + r.unnamed;
      EXPECT_EQ(rest.substr(0, head.size()), head);
      EXPECT_TRUE(
          matchesWhole(rest.substr(head.size()), closing(r, "empty", 0, "e.k", want.size())))
          << rest;

      std::filesystem::create_directory(d.file("r"));
      const RunResult u = run(r, {"d", "../e.k"}, d.file("r"));
      ASSERT_EQ(u.status, 0) << u.err;
      EXPECT_EQ(readFile(d.file("r/empty")), Bytes());
      const std::string urest = u.out.substr(bannerBytes);
      const std::string uhead = std::string("name=empty \n") + r.unnamed;
      EXPECT_EQ(urest.substr(0, uhead.size()), uhead);
      EXPECT_TRUE(
          matchesWhole(urest.substr(uhead.size()), closing(r, "../e.k", want.size(), "empty", 0)))
          << urest;
    }
  }
}

TEST(Gen08c09, CommandLine) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // the names "in" and an archive follow
    bool accepted;
    uint32_t memsize = 0, limit = 0, lz = 0, step = 0;  // the header of an accepted one
  };
  const Case kCases[] = {
      {"compress as a word", {"compress", "2", "1", "0"}, true, 2, 1, 0, 0},
      {"300x reads as 300", {"c", "300x", "2", "1", "7"}, true, 300, 2, 1, 7},
      {"the largest values", {"c", "65535", "255", "1", "255"}, true, 65535, 255, 1, 255},
      {"enable lz 256 is LZ 0", {"c", "8", "2", "256"}, true, 8, 2, 0, 0},
      {"4297 wraps to a usable pool", {"c", "4297", "2", "0"}, true, 4297, 2, 0, 0},
      {"memsize 1", {"c", "1", "2", "0"}, false},
      {"memsize 65536", {"c", "65536", "2", "0"}, false},
      {"4295 wraps below brain 1's graph", {"c", "4295", "2", "0"}, false},
      {"4296 wraps below brain 1's graph", {"c", "4296", "2", "0"}, false},
      {"limit 0", {"c", "8", "0", "0"}, false},
      {"limit 256", {"c", "8", "256", "0"}, false},
      {"step 0", {"c", "8", "2", "1", "0"}, false},
      {"step 256", {"c", "8", "2", "1", "256"}, false},
      {"step not a number", {"c", "8", "2", "1", "x"}, false},
      {"seven arguments with LZ 1", {"c", "8", "2", "1"}, false},
      {"eight arguments with LZ 0", {"c", "8", "2", "0", "5"}, false},
      {"LZ 257 reads no step", {"c", "8", "2", "257", "5"}, false},
      {"LZ 2", {"c", "8", "2", "2"}, false},
      {"memsize not a number", {"c", "x", "2", "0"}, false},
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
        const Bytes arc = readFile(d.file(out));
        const Bytes want = fields(r, c.memsize, c.limit, c.lz, c.step);
        ASSERT_GE(arc.size(), 8 + want.size());
        EXPECT_EQ(Bytes(arc.begin() + 8, arc.begin() + 8 + static_cast<long>(want.size())), want);
        EXPECT_NE(x.out.find(settingsLine(c.memsize, c.limit, c.lz ? c.step : 0)),
                  std::string::npos);
      } else {
        EXPECT_EQ(x.status, 1);
        EXPECT_EQ(x.out.rfind("              ____", 0), 0u) << x.out;  // the usage text
        EXPECT_EQ(x.err, "");
        EXPECT_FALSE(fileExists(d.file(out)));
      }
    }
    SCOPED_TRACE(r.program);
    // The word made the archive the letter makes, and it restores.
    ASSERT_EQ(run(r, {"c", "2", "1", "0", "in", "b"}, d.path()).status, 0);
    EXPECT_EQ(readFile(d.file("a0")), readFile(d.file("b")));
    std::filesystem::create_directory(d.file("r"));
    EXPECT_EQ(run(r, {"d", "../a1"}, d.file("r")).status, 0);
    EXPECT_EQ(readFile(d.file("r/in")), readFile(d.file("in")));
    // d with anything after the archive name is refused.
    const RunResult x = run(r, {"d", "a0", "extra"}, d.path());
    EXPECT_EQ(x.status, 1);
    EXPECT_EQ(x.out.rfind("              ____", 0), 0u);
  }
}

// Progress without LZ, every unit a byte: a line after position p whenever p > step × lines so
// far, step = filesize / 100 when compressing and / 79 when restoring; a restore of 0.9 moves its
// meter two steps a line.
std::vector<uint32_t> positions(uint32_t n, uint32_t step, uint32_t stride) {
  std::vector<uint32_t> v;
  for (uint64_t p = 0; p < n; ++p)
    if (p > uint64_t{step} * stride * v.size()) v.push_back(static_cast<uint32_t>(p));
  return v;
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

TEST(Gen08c09, ProgressLines) {
  const uint32_t n = 3000;
  for (const Release& r : kReleases) {
    SCOPED_TRACE(r.program);
    ScratchDir d;
    writeFile(d.file("in"), sampleText(n));
    RunResult c = run(r, {"c", "8", "2", "0", "in", "a.k"}, d.path());
    ASSERT_EQ(c.status, 0) << c.err;
    const std::vector<uint32_t> pack = positions(n, n / 100, 1);
    const std::vector<std::string> got = crLines(c.out);
    ASSERT_EQ(got.size(), pack.size());
    for (size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(got[k]);
      const std::string p = std::to_string(pack[k]);
      // 0.9 prints argument 6: the output without LZ.
      const std::string want = r.nine ? "pack a.k " + p + " to # #KB/s. ratio #.@@@@@@\r"
                                      : "pack in " + p + " bytes to a.k # bytes, ratio #.@@@@@@\r";
      EXPECT_TRUE(matchesWhole(got[k], want));
    }
    // With LZ the lines of 0.8c to 0.8e name the input only; 0.9's argument 6 is the input.
    writeFile(d.file("noise"), kesto::test::randomBytes(n, 7));  // few matches: many lines
    c = run(r, {"c", "8", "2", "1", "2", "noise", "b.k"}, d.path());
    ASSERT_EQ(c.status, 0) << c.err;
    const std::vector<std::string> lz = crLines(c.out);
    ASSERT_GT(lz.size(), 10u);
    for (const std::string& l : lz) {
      EXPECT_TRUE(matchesWhole(l, r.nine ? "pack noise # to # #KB/s. ratio #.@@@@@@\r"
                                         : "pack noise # to # bytes, ratio #.@@@@@@\r"))
          << l;
    }

    std::filesystem::create_directory(d.file("r"));
    const RunResult u = run(r, {"d", "../a.k"}, d.file("r"));
    ASSERT_EQ(u.status, 0) << u.err;
    const std::vector<uint32_t> unpack = positions(n, n / 79, r.nine ? 2 : 1);
    const std::vector<std::string> ul = crLines(u.out);
    ASSERT_EQ(ul.size(), unpack.size());
    for (size_t k = 0; k < ul.size(); ++k)
      EXPECT_EQ(ul[k], "unpack ../a.k to in " + std::to_string(unpack[k]) + " / 3000 bytes\r");
    EXPECT_TRUE(matchesWhole(u.out.substr(u.out.rfind('\r') + 1),
                             closing(r, "../a.k", readFile(d.file("a.k")).size(), "in", n)));
  }
}

// A restore prints the type of the stored byte; 0.8c applies its extension rules to the stored
// name again, so a renamed archive shows the name's type. Without LZ the type changes no bit.
TEST(Gen08c09, TypeOfARestore) {
  struct Case {
    const char* program;
    const char* type;  // printed for notes.txt stored under notes.doc
  };
  const Case kCases[] = {{"kesto08c", "DOC file \n"},
                         {"kesto08d", "Text \n"},
                         {"kesto08e", "Text \n"},
                         {"kesto09", "Text \n"}};
  const Bytes data = sampleText(4000);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    ScratchDir d;
    writeFile(d.file("notes.txt"), data);
    RunResult x =
        kesto::test::runProgram(c.program, {"c", "8", "2", "0", "notes.txt", "a.k"}, d.path());
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_NE(x.out.find(" LZ disabled  \nText \n"), std::string::npos);
    Bytes arc = readFile(d.file("a.k"));
    const size_t at = std::string(c.program) == "kesto08c" ? 20 : 12;
    ASSERT_EQ(arc[at], 9);
    arc[at + 7] = 'd', arc[at + 8] = 'o', arc[at + 9] = 'c';
    writeFile(d.file("b.k"), arc);
    std::filesystem::create_directory(d.file("r"));
    x = kesto::test::runProgram(c.program, {"d", "../b.k"}, d.file("r"));
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_NE(x.out.find(std::string("name=notes.doc \n") + c.type), std::string::npos) << x.out;
    EXPECT_EQ(readFile(d.file("r/notes.doc")), data);
  }
}

}  // namespace
