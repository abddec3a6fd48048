#include "block_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "test_support.h"

namespace kesto::test {

namespace {

constexpr uint32_t kBlock = 67108864;
constexpr uint32_t kTail = 100;

// Units and their checks: in the first block, literals at 0 to 3 (checked from 3 on) and one
// match from 4 that ends exactly at the block's end (67,108,860 is a multiple of 255); in the
// second block, literals at 0 to 2 (unchecked), then one-byte units (the repeats there are
// shorter than 255). A line is printed at a checked position P when P > (filesize / 79) × lines
// so far.
std::vector<uint32_t> expectedPositions() {
  static_assert((kBlock - 4) % 255 == 0);
  std::vector<uint32_t> checked = {3, 4};
  for (uint32_t i = 3; i < kTail; ++i) checked.push_back(kBlock + i);
  const uint64_t step = (kBlock + kTail) / 79;
  std::vector<uint32_t> v;
  for (uint32_t p : checked)
    if (p > step * v.size()) v.push_back(p);
  return v;
}

std::vector<uint32_t> positions(const std::string& out, const char* pattern) {
  std::vector<uint32_t> v;
  for (size_t at = 0; (at = out.find(pattern[0] == 'p' ? "pack " : "unpack ", at)) != std::string::npos; ++at) {
    unsigned p = 0;
    if (std::sscanf(out.c_str() + at, pattern, &p) == 1) v.push_back(p);
  }
  return v;
}

}  // namespace

void expectBlockEndInProgress(const std::string& program, const std::vector<std::string>& settings) {
  ScratchDir d;
  {
    std::FILE* f = std::fopen(d.file("z").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::vector<char> zeros(1 << 20, 0);
    for (uint32_t left = kBlock + kTail; left > 0;) {
      const size_t n = std::min<size_t>(left, zeros.size());
      ASSERT_EQ(std::fwrite(zeros.data(), 1, n, f), n);
      left -= static_cast<uint32_t>(n);
    }
    ASSERT_EQ(std::fclose(f), 0);
  }
  std::vector<std::string> args = settings;
  args.insert(args.end(), {"z", "z.k"});
  RunResult r = runProgram(program, args, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint32_t> want = expectedPositions();
  EXPECT_EQ(positions(r.out, "pack z %u bytes"), want);
  r = runProgram(program, {"d", "z.k", "back"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(positions(r.out, "unpack z.k to back %u /"), want);
  const Bytes back = readFile(d.file("back"));
  EXPECT_EQ(back.size(), kBlock + kTail);
  EXPECT_EQ(std::count(back.begin(), back.end(), 0), long(kBlock + kTail));
}

}  // namespace kesto::test
