// The progress reports of every program in each direction, on a file large enough for its divisor
// to show: how many there are, on which stream, and (where lines print it) the position of the
// second one, which is step + 1 with step = N / divisor. Every coded unit here is one byte (no
// matches), so the positions checked are 1 … N after each byte (0.2 to 0.4) or 0 … N - 1 (the
// others), and a report comes whenever the position passes step × reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "test_support.h"

using namespace kesto::test;

namespace {

constexpr size_t kLength = 300000;

struct Case {
  const char* program;
  std::vector<std::string> settings;
  const char* input;  // the name decides kesto10's profile: BMP has no match stage
  bool restoreNamed;  // the restore takes an output name
  char mark;          // '>' or '\r'
  bool onStderr;
  size_t divisor;  // the same in both directions
  size_t reports;
};

// Reports: (N - 1) / step + 1 after each byte, (N - 2) / step + 1 from position 0.
const Case kCases[] = {
    {"kesto02", {"c", "0", "1", "0"}, "in", true, '>', false, 79, 80},
    {"kesto03", {"c", "0", "1", "0"}, "in", true, '>', false, 79, 80},
    {"kesto03a", {"c", "0", "1", "0"}, "in", true, '>', false, 79, 80},
    {"kesto04", {"c", "0", "0", "0"}, "in", true, '\r', true, 500, 500},
    {"kesto05b", {"c", "1000000", "1", "1", "0"}, "in", true, '\r', false, 79, 80},
    {"kesto06", {"c", "8", "1", "0"}, "in", true, '\r', false, 79, 80},
    {"kesto09b", {"c", "3", "1", "0"}, "in", false, '\r', false, 50, 50},
    {"kesto10", {"c", "55"}, "in.bmp", false, '\r', false, 25, 25},
};

// The first whole number of the second progress line.
std::string secondPosition(const std::string& lines) {
  const size_t start = lines.find('\r');
  if (start == std::string::npos) return "";
  const std::string line = lines.substr(start + 1, lines.find('\r', start + 1) - start - 1);
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    const std::string word = line.substr(at, end - at);
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) &&
        word.find_first_not_of("0123456789") == std::string::npos)
      return word;
    at = end + 1;
  }
  return "";
}

TEST(Progress, ReportsPerDirection) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    ScratchDir d;
    writeFile(d.file(c.input), randomBytes(kLength, 11));
    std::vector<std::string> args = c.settings;
    args.push_back(c.input);
    args.push_back("a.k");
    const RunResult pack = runProgram(c.program, args, d.path());
    ASSERT_EQ(pack.status, 0) << pack.err;
    std::remove(d.file(c.input).c_str());  // restored under the stored name by 0.9B and 1.0
    std::vector<std::string> restore = {"d", "a.k"};
    if (c.restoreNamed) restore.push_back("back");
    const RunResult unpack = runProgram(c.program, restore, d.path());
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    for (const RunResult* r : {&pack, &unpack}) {
      const std::string& lines = c.onStderr ? r->err : r->out;
      EXPECT_EQ(count(lines, c.mark), c.reports);
      EXPECT_EQ(count(c.onStderr ? r->out : r->err, c.mark), 0u);
      if (c.mark == '\r') {
        EXPECT_EQ(secondPosition(lines), std::to_string(kLength / c.divisor + 1));
      }
    }
  }
}

}  // namespace
