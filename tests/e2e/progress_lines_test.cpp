// Progress output on inputs of many steps, both directions, for every release: how many lines
// (or ">" marks) appear, at which positions, and with what figures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "ref09b.h"
#include "ref10.h"
#include "test_support.h"

using namespace kesto::test;

namespace {

// Positions at which a line is printed when every unit is one byte: each position p of
// [first, last] with p > step × (lines so far).
std::vector<uint32_t> expectedPositions(uint32_t first, uint32_t last, uint32_t step) {
  std::vector<uint32_t> v;
  for (uint64_t p = first; p <= last; ++p)
    if (p > uint64_t{step} * v.size()) v.push_back(static_cast<uint32_t>(p));
  return v;
}

// The carriage-return terminated lines of a stream (the closing line, if any, is left out).
std::vector<std::string> crLines(const std::string& s) {
  std::vector<std::string> v;
  size_t at = 0;
  for (size_t cr; (cr = s.find('\r', at)) != std::string::npos; at = cr + 1)
    v.push_back(s.substr(at, cr - at + 1));
  return v;
}

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// A compression line of 0.4 to 0.6 holds the coder bytes so far; it is not known beforehand, so
// each line is checked against its own count: the text around it, the ratio printed from it, and
// counts that never fall and stay below the archive's coder bytes.
void expectPackLines(const std::vector<std::string>& lines, const std::vector<uint32_t>& positions,
                     const char* in, const char* out, size_t coderBytes) {
  ASSERT_EQ(lines.size(), positions.size());
  int last = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    int tot = -1;
    const std::string head = format("pack %s %u bytes to %s ", in, positions[k], out);
    ASSERT_EQ(lines[k].rfind(head, 0), 0u) << k << ": " << lines[k];
    ASSERT_EQ(std::sscanf(lines[k].c_str() + head.size(), "%d", &tot), 1) << lines[k];
    EXPECT_EQ(lines[k], head + format("%d bytes, ratio %f\r", tot, double(tot) / positions[k]));
    EXPECT_GE(tot, last);
    EXPECT_LE(size_t(tot), coderBytes);
    last = tot;
  }
}

TEST(ProgressLines, MarksOfTheFirstReleases) {
  // A mark after byte n whenever n > (filesize / 79) × marks so far.
  for (const char* program : {"kesto02", "kesto03", "kesto03a"}) {
    for (uint32_t n : {1000u, 1560u, 1580u}) {  // 1560 / 78 and 1580 / 80 give other counts
      SCOPED_TRACE(std::string(program) + " " + std::to_string(n));
      const size_t marks = expectedPositions(1, n, n / 79).size();
      ScratchDir d;
      writeFile(d.file("in"), randomBytes(n, n));
      RunResult r = runProgram(program, {"c", "0", "1", "0", "in", "a.k"}, d.path());
      ASSERT_EQ(r.status, 0) << r.err;
      const size_t at = r.out.find(" factor=1 \n") + 11;
      EXPECT_EQ(r.out.substr(at, marks + 4), std::string(marks, '>') + "in (");
      r = runProgram(program, {"d", "a.k", "back"}, d.path());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.substr(0, marks + 5), std::string(marks, '>') + "a.k (");
    }
  }
}

TEST(ProgressLines, StatusLinesOfRelease04) {
  // A status line on the error stream after byte B whenever B > (filesize / 500) × lines so far.
  for (uint32_t n : {2003u, 4999u}) {  // filesize / 499 and / 501 differ from / 500
    SCOPED_TRACE(n);
    const std::vector<uint32_t> positions = expectedPositions(1, n, n / 500);
    ScratchDir d;
    writeFile(d.file("in"), randomBytes(n, 4));
    RunResult r = runProgram("kesto04", {"c", "0", "0", "0", "in", "a.k"}, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_EQ(r.err.back(), '\r');
    const size_t coder = readFile(d.file("a.k")).size() - 7;
    expectPackLines(crLines(r.err), positions, "in", "a.k", coder);

    r = runProgram("kesto04", {"d", "a.k", "back"}, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    std::string want;
    for (uint32_t p : positions) want += format("unpack a.k %u bytes to back %u bytes\r", p, n);
    EXPECT_EQ(r.err, want);
  }
}

TEST(ProgressLines, LinesOfTheTwoBrainReleases) {
  // A line on the standard output at position P (the unit's first byte) whenever
  // P > (filesize / 79) × lines so far; with LZ the checks begin at position 3. The input has no
  // repeat of 255 bytes, so with step 255 every unit is one byte.
  struct Case {
    const char* program;
    std::vector<std::string> settings;
    uint32_t first;  // first position checked
    size_t header;
  };
  const Case cases[] = {
      {"kesto05b", {"c", "1000000", "2", "3", "0"}, 0, 20},
      {"kesto05b", {"c", "1000000", "2", "3", "1", "255"}, 3, 24},
      {"kesto06", {"c", "1", "2", "0"}, 0, 16},
      {"kesto06", {"c", "1", "2", "1", "255"}, 3, 20},
  };
  const uint32_t n = 6320;  // filesize / 78 and / 80 differ from / 79
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.settings.size()));
    const std::vector<uint32_t> positions = expectedPositions(c.first, n - 1, n / 79);
    ScratchDir d;
    writeFile(d.file("in"), randomBytes(n, 6));
    std::vector<std::string> args = c.settings;
    args.insert(args.end(), {"in", "a.k"});
    RunResult r = runProgram(c.program, args, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const size_t coder = readFile(d.file("a.k")).size() - c.header;
    expectPackLines(crLines(r.out.substr(r.out.find("\npack ") + 1)), positions, "in", "a.k", coder);
    const size_t cr = r.out.rfind('\r');
    EXPECT_EQ(r.out.substr(cr + 1, 4), "in (");

    r = runProgram(c.program, {"d", "a.k", "back"}, d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want;
    for (uint32_t p : positions) want += format("unpack a.k to back %u / %u bytes\r", p, n);
    const size_t start = r.out.find("unpack ");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(r.out.substr(start, want.size() + 5), want + "a.k (");
  }
}

// A compression line of 0.9B and 1.0: "pack NAME P to EMITTED SPEEDKB/s. ratio R"; the speed
// varies, the ratio follows from the emitted count.
void expectIntegerPackLines(const std::vector<std::string>& lines,
                            const std::vector<uint32_t>& positions, const std::string& name) {
  ASSERT_EQ(lines.size(), positions.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string head = format("pack %s %u to ", name.c_str(), positions[k]);
    ASSERT_EQ(lines[k].rfind(head, 0), 0u) << k << ": " << lines[k];
    int emitted = -1, speed = -1;
    ASSERT_EQ(std::sscanf(lines[k].c_str() + head.size(), "%d %d", &emitted, &speed), 2);
    EXPECT_EQ(lines[k], head + format("%d %dKB/s. ratio %f\r", emitted, speed,
                                      double(emitted) / positions[k]));
  }
}

TEST(ProgressLines, LinesOfTheIntegerReleases) {
  // A line at position P (the unit's first byte) whenever (filesize / parts) × lines so far < P:
  // 25 parts in 1.0, 50 in 0.9B. The model confirms that every unit is one byte.
  struct Case {
    const char* program;
    std::vector<std::string> settings;
    uint32_t parts;
    const char* progressName;  // 0.9B names argument 6
  };
  const Case cases[] = {
      {"kesto10", {"c", "55"}, 25, "a.k"},
      {"kesto09b", {"c", "3", "2", "0"}, 50, "a.k"},
      {"kesto09b", {"c", "3", "2", "1", "2"}, 50, "in"},
  };
  const uint32_t n = 5000;
  const Bytes data = randomBytes(n, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.settings.size()));
    if (std::string(c.program) == "kesto10") {
      kesto::ref10::Stats st;
      kesto::ref10::compress(data, "in", 55, &st);
      ASSERT_EQ(st.matches, 0u);
    } else {
      kesto::ref09b::Stats st;
      kesto::ref09b::compress(data, "in", {3, 2, c.settings.size() == 5 ? 1 : 0, 2}, &st);
      ASSERT_EQ(st.matches, 0u);
    }
    const std::vector<uint32_t> positions = expectedPositions(0, n - 1, n / c.parts);
    ASSERT_EQ(positions.size(), c.parts);
    ScratchDir d;
    RunResult r = compressIn(d.path(), c.program, c.settings, data);
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t first = r.out.find("pack ");
    ASSERT_NE(first, std::string::npos);
    expectIntegerPackLines(crLines(r.out.substr(first)), positions, c.progressName);
    const size_t archive = readFile(d.file("a.k")).size();
    EXPECT_TRUE(matchesWhole(r.out.substr(r.out.rfind('\r') + 1),
                             closingPattern("in", n, "a.k", archive)));

    ::mkdir(d.file("r").c_str(), 0755);
    r = runProgram(c.program, {"d", "../a.k"}, d.file("r"));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want;
    for (uint32_t p : positions) want += format("unpack ../a.k to in %u / %u bytes\r", p, n);
    const size_t start = r.out.find("unpack ");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(r.out.substr(start, want.size()), want);
    EXPECT_TRUE(matchesWhole(r.out.substr(start + want.size()),
                             closingPattern("../a.k", archive, "in", n)));
  }
}

}  // namespace
