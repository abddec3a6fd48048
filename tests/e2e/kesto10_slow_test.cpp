// kesto10 on a file longer than one block of 100,000,000 bytes: the match table is cleared at
// the block boundary while the brains and the coder carry on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

using kesto::test::Bytes;

TEST(Kesto10Slow, TwoBlocks) {
  kesto::test::ScratchDir dir;
  // Text with long repeats, a stretch of noise, and a repeat that straddles the boundary.
  std::string base = kesto::test::corpusDir() + "/calgary/book1";
  Bytes seed = std::filesystem::exists(base) ? kesto::test::readFile(base)
                                             : kesto::test::randomBytes(700000, 3);
  Bytes data;
  data.reserve(101000000);
  Bytes noise = kesto::test::randomBytes(1000000, 5);
  while (data.size() < 101000000) {
    data.insert(data.end(), seed.begin(), seed.end());
    if (data.size() > 50000000 && data.size() < 52000000) {
      data.insert(data.end(), noise.begin(), noise.end());
    }
  }
  data.resize(101000000);
  kesto::test::writeFile(dir.file("big"), data);

  auto c = kesto::test::runProgram("kesto10", {"c", "256", "big", "big.k"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("big (101000000) to big.k ("), std::string::npos);
  std::filesystem::create_directory(dir.file("out"));
  auto d = kesto::test::runProgram("kesto10", {"d", "../big.k"}, dir.file("out"));
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_NE(d.out.find(" / 101000000 bytes\r"), std::string::npos);
  EXPECT_TRUE(kesto::test::readFile(dir.file("out/big")) == data);
}

}  // namespace
