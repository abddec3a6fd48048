// The block length of each release, against a figure of its own: an input just over one block,
// where the block boundary changes what is coded.
//   1.0   blocks of 100,000,000 bytes: the archive equals the plain model's byte for byte.
//   0.5b  blocks of 67,108,864 bytes: a run of zeros is one match up to the block's end, and the
//         next block's first progress check comes at its fourth byte; so the positions of the
//         progress lines show where the block ends.
// (0.9B's 57,000,000 bytes are pinned by Ref09b.SecondBlock; 0.6 shares 0.5b's block loop and
// is checked in block_length_slow_test.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "block_length.h"
#include "ref10.h"
#include "ref_harness.h"
#include "test_support.h"

namespace {

using kesto::test::Bytes;

TEST(BlockLength, Release10) {
  constexpr size_t kBlock = 100000000;
  const Bytes start = kesto::test::text(3000, 30);
  Bytes data = start;
  data.resize(kBlock, 0);
  // An operand near the end of the first block: transformed against that block's length, not
  // against the file's.
  data[kBlock - 10] = 0xE8;
  data[kBlock - 9] = 100;
  const Bytes second = kesto::test::withPrefix(
      start, kesto::test::withPrefix({0, 0, 0, 0, 0xE8, 0, 0, 0, 0}, kesto::test::code(3000, 9, false)));
  data.insert(data.end(), second.begin(), second.end());
  kesto::ref10::Stats st;
  kesto::test::expectSameArchive(kesto::ref10::compress(data, "big.exe", 55, &st),
                                 kesto::test::programArchive("kesto10", {"55"}, data, "big.exe"));
  EXPECT_EQ(st.type, 4);
}

TEST(BlockLength, Release05b) {
  kesto::test::expectBlockEndInProgress("kesto05b", {"c", "1000000", "255", "255", "1", "255"});
}

}  // namespace
