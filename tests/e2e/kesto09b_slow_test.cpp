// kesto09b on a file longer than one block of 57,000,000 bytes: the match table is cleared at
// the block boundary while the brains and the coder carry on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

using kesto::test::Bytes;

TEST(Kesto09bSlow, TwoBlocks) {
  kesto::test::ScratchDir dir;
  // Text with long repeats, a stretch of noise, and a repeat that straddles the boundary.
  std::string base = kesto::test::corpusDir() + "/calgary/book1";
  Bytes seed = std::filesystem::exists(base) ? kesto::test::readFile(base)
                                             : kesto::test::randomBytes(700000, 3);
  constexpr size_t kSize = 60000000;
  Bytes data;
  data.reserve(kSize + seed.size());
  Bytes noise = kesto::test::randomBytes(1000000, 5);
  while (data.size() < kSize) {
    data.insert(data.end(), seed.begin(), seed.end());
    if (data.size() > 30000000 && data.size() < 31000000) {
      data.insert(data.end(), noise.begin(), noise.end());
    }
  }
  data.resize(kSize);
  kesto::test::writeFile(dir.file("big"), data);

  struct Case {
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {{"c", "256", "2", "1", "6", "big", "big1.k"}},
      {{"c", "256", "2", "0", "big", "big0.k"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.back());
    auto r = kesto::test::runProgram("kesto09b", c.args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("big (60000000) to " + c.args.back() + " ("), std::string::npos);
    std::string out = dir.file("out_" + c.args.back());
    std::filesystem::create_directory(out);
    auto d = kesto::test::runProgram("kesto09b", {"d", "../" + c.args.back()}, out);
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_NE(d.out.find(" / 60000000 bytes\r"), std::string::npos);
    EXPECT_TRUE(kesto::test::readFile(out + "/big") == data);
  }
}

}  // namespace
