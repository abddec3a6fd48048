// kesto06b, kesto06c, kesto07 and kesto07b run as a user runs them: archive bytes, console texts,
// profiles chosen by the name, refusals, damaged archives and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "test_support.h"

using namespace kesto::test;

namespace {

// Lowest byte first, the order of the number fields in the archive header: le32(255) gives FF 00
// 00 00. The casts to uint8_t keep just the low eight bits of each shifted value.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
Bytes le64(uint64_t v) {
  // The low half goes first, so the eight bytes are again lowest first: le64(4000), which is
  // 0xFA0, gives A0 0F and six zero bytes.
  Bytes b = le32(static_cast<uint32_t>(v)), h = le32(static_cast<uint32_t>(v >> 32));
  b.insert(b.end(), h.begin(), h.end());
  return b;
}
// A stored name is one length byte and then the characters, with no terminator: name("empty") is
// 05 and five letters. The length is cut to eight bits, so s must not exceed 255 characters.
Bytes name(const std::string& s) {
  Bytes b = {static_cast<uint8_t>(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
// Joins the parts in the order given, so a call reads like the archive layout it expects.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Everything that follows the header, and the name where there is one, in the archive of an empty
// input.
const Bytes kFlush = {0xFF, 0xFF, 0xFF};

// Splits at '\n' and drops it; text after the last '\n' is not returned. A '\r' stays inside its
// line, so progress lines and the closing text that follows them arrive as one element.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  for (size_t at = 0, nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1)
    v.push_back(s.substr(at, nl - at));
  return v;
}

// Decides two things in these tests: whether the header is followed by a name, and whether "d"
// takes the archive alone or an output name as well.
bool storesName(const std::string& program) { return program != "kesto06b"; }

// Without a stored name the output is called "back". Otherwise the program recreates the stored
// name in its working directory, where the test's own input may still lie.
std::vector<std::string> restoreArgs(const std::string& program, const std::string& archive) {
  if (storesName(program)) return {"d", archive};
  return {"d", archive, "back"};
}

const char* const kPrograms[] = {"kesto06b", "kesto06c", "kesto07", "kesto07b"};

// Compares whole archives byte for byte. With the match stage, 0.6b's is 8 + 16 + 3 = 27 bytes;
// without it the step field is absent and 23 remain. A stored "empty" adds 6 bytes to either.
TEST(Gen06b07b, EmptyInputs) {
  for (const char* p : kPrograms) {
    for (bool lz : {false, true}) {
      SCOPED_TRACE(std::string(p) + (lz ? " with" : " without") + " the match stage");
      ScratchDir d;
      writeFile(d.file("empty"), Bytes{});
      std::vector<std::string> args = {"c", "2", "3"};
      if (lz) {
        // LZ 1 must be followed by a step, here the largest one allowed; LZ 0 must not be, or the
        // command line is refused.
        args.insert(args.end(), {"1", "255"});
      } else {
        args.push_back("0");
      }
      args.insert(args.end(), {"empty", "e.k"});
      RunResult r = runProgram(p, args, d.path());
      ASSERT_EQ(r.status, 0) << r.err;
      // Each progress line ends in '\r', so none may be printed when there are no bytes to code.
      EXPECT_EQ(count(r.out, '\r'), 0u);
      const Bytes fields = lz ? cat({le32(2), le32(3), le32(1), le32(255)})
                              : cat({le32(2), le32(3), le32(0)});
      // The size comes first, then the settings, then the name if the program stores one, then the
      // coded bytes.
      const Bytes want = storesName(p) ? cat({le64(0), fields, name("empty"), kFlush})
                                       : cat({le64(0), fields, kFlush});
      EXPECT_EQ(readFile(d.file("e.k")), want);
      // Programs that store the name restore to "empty" again; with the input left in place, the
      // check below could pass on the old file.
      std::remove(d.file("empty").c_str());
      r = runProgram(p, restoreArgs(p, "e.k"), d.path());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(count(r.out, '\r'), 0u);
      EXPECT_EQ(readFile(d.file(storesName(p) ? "empty" : "back")), Bytes{});
    }
  }
}

// Banner, settings, the type name the extension picks, progress lines (every 100th when
// compressing; every 79th when restoring, 0.6b's restores with the match stage every 1000th) and
// the closing lines, on 1,000 bytes of noise, which hold no match: with the match stage the
// checks run at positions 3 to 999, without it at 0 to 999.
TEST(Gen06b07b, ConsoleTexts) {
  struct Case {
    const char* program;
    const char* file;
    std::vector<std::string> settings;
    // Compared in full, so the blank after the step number counts.
    const char* settingsLine;
    const char* type;  // the line after the settings; "" for none
    // Numbers of '\r' expected in the last line of output, when compressing and when restoring.
    size_t packLines, unpackLines;
  };
  const Case cases[] = {
      // 1 > 0, then 11, 21, ..., 991: 100 lines; restoring 1, 13, ..., 997: 84.
      {"kesto06b", "in.txt", {"12", "255", "0"}, " memory=12 MBytes limit=255 LZ disabled", "",
       100, 84},
      // 3, then 11, 21, ..., 991: 100 lines; restoring every position from 3 (step 1): 997.
      {"kesto06b", "in.txt", {"12", "2", "1", "7"}, " memory=12 MBytes limit=2 LZ enabled step 7 ",
       "", 100, 997},
      // Restoring at 3, 13, 25, ..., 997: 84 lines.
      {"kesto06c", "in.txt", {"3", "2", "1", "1"}, " memory=3 MBytes limit=2 LZ enabled step 1 ",
       "Text ", 100, 84},
      {"kesto06c", "in.Txt", {"3", "2", "0"}, " memory=3 MBytes limit=2 LZ disabled", "", 100, 84},
      {"kesto07", "in.log", {"5", "1", "1", "2"}, " memory=5 MBytes limit=1 LZ enabled step 2 ",
       "LOG file", 100, 84},
      {"kesto07", "in.DLL", {"5", "1", "0"}, " memory=5 MBytes limit=1 LZ disabled",
       "EXE Library", 100, 84},
      {"kesto07b", "in.iso", {"2", "9", "1", "3"}, " memory=2 MBytes limit=9 LZ enabled step 3 ",
       "ISO image ", 100, 84},
      {"kesto07b", "in", {"2", "9", "0"}, " memory=2 MBytes limit=9 LZ disabled", "", 100, 84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.file + " " + c.settingsLine);
    ScratchDir d;
    const Bytes data = randomBytes(1000, 3);
    writeFile(d.file(c.file), data);
    std::vector<std::string> args = {"c"};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    args.insert(args.end(), {c.file, "a.k"});
    RunResult r = runProgram(c.program, args, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Drops the five letters "kesto" and puts a point after the first digit: "kesto06b" gives
    // "06b" and then "0.6b", "kesto07" gives "0.7".
    const std::string release = std::string(c.program).substr(5);
    const std::string version = release.substr(0, 1) + "." + release.substr(1);
    auto out = lines(r.out);
    ASSERT_GE(out.size(), 4u) << r.out;
    // rfind with position 0 matches only at the start, so this tests a prefix and leaves the rest
    // of the banner line open.
    EXPECT_EQ(out[0].rfind("Kesto v " + version + " VELD+LZP file compressor/archiver, ", 0), 0u);
    EXPECT_EQ(out[2], c.settingsLine);
    // The type line is optional; at steps over it when there is one and then points to the line
    // with the progress and closing texts.
    size_t at = 3;
    if (*c.type != '\0') {
      EXPECT_EQ(out[at++], c.type);
    }
    // Nothing may follow that line. Progress ends in '\r' and not '\n', so a hundred progress
    // texts still make one line.
    ASSERT_EQ(out.size(), at + 1) << r.out;
    const size_t archive = readFile(d.file("a.k")).size();
    EXPECT_EQ(count(out[at], '\r'), c.packLines);
    const std::string closing =
        std::string(c.file) + " (1000 bytes) compress to a.k (" + std::to_string(archive) + " bytes) in ";
    EXPECT_EQ(out[at].rfind("pack " + std::string(c.file) + " ", 0), 0u) << out[at];
    // The text must come straight after a '\r', that is, after the last progress line. It is
    // checked only up to "in ", since what follows varies from run to run.
    EXPECT_NE(out[at].find("\r" + closing), std::string::npos) << out[at];

    std::remove(d.file(c.file).c_str());
    r = runProgram(c.program, restoreArgs(c.program, "a.k"), d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string restored = storesName(c.program) ? c.file : "back";
    EXPECT_EQ(readFile(d.file(restored)), data);
    out = lines(r.out);
    ASSERT_GE(out.size(), 3u) << r.out;
    // Restoring prints no settings line, so the name, or for 0.6b the progress, already stands at
    // index 2.
    at = 2;
    if (storesName(c.program)) {
      EXPECT_EQ(out[at++], "name=" + std::string(c.file) + " ");
      if (*c.type != '\0') {
        EXPECT_EQ(out[at++], c.type);
      }
    }
    // Makes three lines for 0.6b, four with a stored name and five when the extension also picks a
    // type.
    ASSERT_EQ(out.size(), at + 1) << r.out;
    EXPECT_EQ(count(out[at], '\r'), c.unpackLines);
    EXPECT_EQ(out[at].rfind("unpack a.k to " + restored + " ", 0), 0u) << out[at];
    EXPECT_NE(out[at].find(" / 1000 bytes\ra.k (" + std::to_string(archive) +
                           " bytes) decompress to " + restored + " (1000 bytes) in "),
              std::string::npos)
        << out[at];
  }
}

// Pins the width of each line, trailing blanks included, so that a change in padding is noticed
// even in lines whose text is not compared.
TEST(Gen06b07b, UsageTexts) {
  const std::vector<size_t> later = {39, 74, 75, 75, 74, 74, 74, 74, 75, 75, 32};
  struct Case {
    const char* program;
    std::vector<size_t> lengths;
    const char* first;
    const char* decompress;
  };
  const Case cases[] = {
      {"kesto06b", {39, 74, 74, 69, 35, 66, 66, 66, 66, 60, 58},
       "Kesto v 0.6b file compressor/archiver, ", "To decompress: kesto d input output"},
      {"kesto06c", later, "Kesto v 0.6c file compressor/archiver, ",
       "To decompress: kesto d input                                               "},
      {"kesto07", {38, 74, 75, 75, 74, 74, 74, 74, 75, 75, 32},
       "Kesto v 0.7 file compressor/archiver, ",
       "To decompress: kesto d input                                               "},
      {"kesto07b", later, "Kesto v 0.7b file compressor/archiver, ",
       "To decompress: kesto d input                                               "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchDir d;
    RunResult r = runProgram(c.program, {}, d.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // lines() would silently drop an unfinished last line, so the text has to end in '\n' before
    // lines are counted.
    ASSERT_EQ(r.out.back(), '\n');
    const auto ls = lines(r.out);
    ASSERT_EQ(ls.size(), c.lengths.size()) << r.out;
    for (size_t i = 0; i < ls.size(); ++i) EXPECT_EQ(ls[i].size(), c.lengths[i]) << ls[i];
    EXPECT_EQ(ls[0], c.first);
    // The whole line must match, padding included, and occur exactly once.
    EXPECT_EQ(std::count(ls.begin(), ls.end(), c.decompress), 1);
  }
  ScratchDir d;
  // An unknown mode word leads to the same text as no arguments at all.
  auto ls = lines(runProgram("kesto06b", {"x"}, d.path()).out);
  ASSERT_EQ(ls.size(), 11u);
  EXPECT_EQ(ls[1], "                 it supports files until 1^64 Bytes;                      ");
  EXPECT_EQ(ls[10], " Example compress: Kesto c 256 2 1 255 in out (LZ enabled)");
  ls = lines(runProgram("kesto07b", {"x"}, d.path()).out);
  ASSERT_EQ(ls.size(), 11u);
  EXPECT_EQ(ls[8], " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)              ");
  EXPECT_EQ(ls[10], " Example decompress: Kesto d in ");
}

TEST(Gen06b07b, RefusedCommandLinesPrintTheUsageText) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* only = nullptr;  // the one program refusing it; null: all four
  };
  // Counting the mode word, compressing takes six arguments with LZ 0 and seven with LZ 1, where
  // the step stands before the names. The first rows break just that pairing.
  const Case cases[] = {
      {"six arguments with LZ 1", {"c", "256", "2", "1", "in", "out"}},
      {"seven arguments with LZ 0", {"c", "256", "2", "0", "5", "in", "out"}},
      {"LZ 2", {"c", "256", "2", "2", "in", "out"}},
      {"no output name", {"c", "256", "2", "0", "in"}},
      {"eight arguments", {"c", "256", "2", "1", "4", "in", "out", "more"}},
      {"limit 0", {"c", "256", "0", "0", "in", "out"}},
      {"limit 256", {"c", "256", "256", "1", "4", "in", "out"}},
      {"step 0", {"c", "256", "2", "1", "0", "in", "out"}},
      {"step 256", {"c", "256", "255", "1", "256", "in", "out"}},
      {"non-digit limit counts as 0", {"c", "256", "x", "0", "in", "out"}},
      {"memsize above 2^31", {"c", "2147483649", "2", "0", "in", "out"}},
      {"memsize 2^31 wraps to a pool of 0", {"c", "2147483648", "2", "0", "in", "out"}},
      {"memsize 0", {"c", "0", "2", "0", "in", "out"}},
      {"non-digit memsize counts as 0", {"c", "-5", "2", "0", "in", "out"}},
      {"memsize 1 cannot hold 0.7b's grid", {"c", "1", "2", "0", "in", "out"}, "kesto07b"},
      {"mode", {"x", "in", "out"}},
      {"nothing", {}},
      {"c alone", {"c"}},
      {"d with one name", {"d", "in"}, "kesto06b"},
      {"d with two names", {"d", "in", "out"}, "kesto06c"},
      {"d with two names", {"d", "in", "out"}, "kesto07"},
      {"d with two names", {"d", "in", "out"}, "kesto07b"},
  };
  for (const char* p : kPrograms) {
    for (const Case& c : cases) {
      // The same arguments are valid for some other program: "d in out" is right for 0.6b, while
      // "d in" is right for those that store the name.
      if (c.only != nullptr && std::string(c.only) != p) continue;
      SCOPED_TRACE(std::string(p) + ": " + c.what);
      ScratchDir d;
      // The input exists, so a refusal comes from the arguments and not from a file that cannot be
      // opened.
      writeFile(d.file("in"), std::string("data"));
      const RunResult r = runProgram(p, c.args, d.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out.rfind("Kesto v 0.", 0), 0u) << r.out;
      // "INSTRUCTION" marks the usage text and "VELD" the banner of a real run; finding only the
      // first shows that the program stopped before starting work.
      EXPECT_NE(r.out.find("INSTRUCTION"), std::string::npos);
      EXPECT_EQ(r.out.find("VELD"), std::string::npos);  // no banner
      EXPECT_EQ(r.err, "");
      EXPECT_FALSE(fileExists(d.file("out")));
    }
  }
}

// Accepted edges: a mode word that begins with the letter, the largest limit and step, a
// memsize that wraps to a usable pool, and 0.7b's smallest pool.
TEST(Gen06b07b, AcceptedEdges) {
  struct Case {
    const char* program;
    std::vector<std::string> settings;
    const char* settingsLine;
  };
  const Case cases[] = {
      {"kesto06b", {"255", "255", "1", "255"}, " memory=255 MBytes limit=255 LZ enabled step 255 "},
      {"kesto06c", {"4295", "1", "1", "1"}, " memory=4295 MBytes limit=1 LZ enabled step 1 "},
      {"kesto07", {"1", "3", "0"}, " memory=1 MBytes limit=3 LZ disabled"},
      {"kesto07b", {"2", "1", "1", "4"}, " memory=2 MBytes limit=1 LZ enabled step 4 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchDir d;
    const Bytes data = sampleText(40000);
    writeFile(d.file("data"), data);
    // Only the first letter selects the mode, so the full word must work like "c"; "decompress" is
    // tried the same way below.
    std::vector<std::string> args = {"compress"};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    args.insert(args.end(), {"data", "a.k"});
    RunResult r = runProgram(c.program, args, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The line shows memsize as typed: 4295 stays 4295 although the pool size wraps.
    EXPECT_EQ(lines(r.out)[2], c.settingsLine);
    std::remove(d.file("data").c_str());
    std::vector<std::string> back = restoreArgs(c.program, "a.k");
    back[0] = "decompress";
    r = runProgram(c.program, back, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d.file(storesName(c.program) ? "data" : "back")), data);
  }
}

// The profile comes from the stored name: a renamed archive restores as before, and one name
// picks different contexts in 0.6c and 0.7.
TEST(Gen06b07b, ProfileFollowsTheStoredName) {
  ScratchDir d;
  const Bytes data = sampleText(60000);
  writeFile(d.file("news.log"), data);
  writeFile(d.file("news"), data);
  // Indexed by program, then by input name: [1][0] is 0.7's archive of news.log.
  Bytes archives[2][2];
  const char* programs[] = {"kesto06c", "kesto07"};
  for (int p = 0; p < 2; ++p) {
    for (int n = 0; n < 2; ++n) {
      const char* in = n == 0 ? "news.log" : "news";
      ASSERT_EQ(runProgram(programs[p], {"c", "8", "2", "1", "1", in, "a.k"}, d.path()).status, 0);
      // Read at once, because the next run writes to the same a.k.
      archives[p][n] = readFile(d.file("a.k"));
    }
  }
  // Past the header and the names, the coded streams differ by the profile.
  auto coded = [](const Bytes& a, size_t nameLength) {
    // Skips 8 bytes of size, four settings of 4 bytes, the length byte and the name: 33 bytes for
    // news.log, 29 for news. The 24 holds only with the match stage on, since the step field is
    // missing otherwise.
    return Bytes(a.begin() + 24 + 1 + static_cast<long>(nameLength), a.end());
  };
  // Data and settings are equal in all four runs, so once header and name are cut off, only the
  // profile can make the streams differ.
  EXPECT_NE(coded(archives[0][0], 8), coded(archives[0][1], 4));
  EXPECT_NE(coded(archives[1][0], 8), coded(archives[1][1], 4));
  EXPECT_NE(coded(archives[0][0], 8), coded(archives[1][0], 8));
  // Renamed, the 0.7 archive of news.log restores news.log under its profile.
  ScratchDir out;
  // The new .txt ending must have no effect. The directory is a fresh one, so a news.log found in
  // it can only come from the restore.
  writeFile(out.file("renamed.txt"), archives[1][0]);
  RunResult r = runProgram("kesto07", {"d", "renamed.txt"}, out.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out)[2], "name=news.log ");
  EXPECT_EQ(lines(r.out)[3], "LOG file");
  EXPECT_EQ(readFile(out.file("news.log")), data);
}

struct Damage {
  const char* what;
  Bytes archive;
};

// Overwrites bytes in place and keeps the length; at plus the field's size must lie within b. b is
// a copy, so the caller's archive stays intact for the next case. Header offsets are 0 for the
// size, 8 memsize, 12 limit, 16 LZ and 20 the step.
Bytes with(Bytes b, size_t at, const Bytes& field) {
  std::copy(field.begin(), field.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// Damages one good archive per program in many ways. Each case must give status 1, a single error
// line that begins with the archive's name, and no output file, not even a partial one.
TEST(Gen06b07b, DamagedArchivesAreReportedAndLeaveNoOutput) {
  Bytes data = randomBytes(3000, 1);
  const Bytes run(2000, 'z');  // a long match
  data.insert(data.end(), run.begin(), run.end());
  for (const char* p : kPrograms) {
    ScratchDir d;
    writeFile(d.file("in"), data);
    ASSERT_EQ(runProgram(p, {"c", "3", "2", "1", "1", "in", "a.k"}, d.path()).status, 0);
    const Bytes good = readFile(d.file("a.k"));
    Bytes appended = good;
    appended.push_back(0);
    // Where the coded bytes begin: 24 bytes of header, plus a length byte and the two letters of
    // "in" where the name is stored. Cutting here leaves a complete header with nothing to decode.
    const size_t coded = storesName(p) ? 24 + 3 : 24;
    std::vector<Damage> cases = {
        {"header cut", Bytes(good.begin(), good.begin() + 10)},
        {"header cut before avan", Bytes(good.begin(), good.begin() + 22)},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"half", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"byte appended", appended},
        {"memsize 0", with(good, 8, le32(0))},
        {"memsize above 2^31", with(good, 8, le32(0x80000001u))},
        {"limit 0", with(good, 12, le32(0))},
        {"limit 256", with(good, 12, le32(256))},
        {"LZ 2", with(good, 16, le32(2))},
        {"avan 0", with(good, 20, le32(0))},
        {"avan 256", with(good, 20, le32(256))},
        // The size cut to 4,000 ends the block inside the match that starts at 3,004.
        {"match past the block", with(good, 0, le64(4000))},
        {"nothing after the header", Bytes(good.begin(), good.begin() + static_cast<long>(coded))},
    };
    // Just 0.7b refuses a memsize of 1, so for the others this would not be damage.
    if (std::string(p) == "kesto07b") cases.push_back({"memsize 1", with(good, 8, le32(1))});
    // 26 bytes keep the length byte, which says 2, and only the first letter of "in".
    if (storesName(p)) cases.push_back({"name cut", Bytes(good.begin(), good.begin() + 26)});
    for (const Damage& c : cases) {
      SCOPED_TRACE(std::string(p) + ": " + c.what);
      // A new directory without the input, so that an "in" or "back" found afterwards must have
      // been written by the restore.
      ScratchDir w;
      writeFile(w.file("bad.k"), c.archive);
      const RunResult r = runProgram(p, restoreArgs(p, "bad.k"), w.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind("bad.k: damaged archive", 0), 0u) << r.err;
      EXPECT_EQ(count(r.err, '\n'), 1u) << r.err;
      EXPECT_FALSE(fileExists(w.file("in")));
      EXPECT_FALSE(fileExists(w.file("back")));
    }
  }
}

}  // namespace
