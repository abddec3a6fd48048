// 0.6's block length of 67,108,864 bytes, seen in its progress lines (see block_length_test).
#include <gtest/gtest.h>

#include "block_length.h"

TEST(BlockLengthSlow, Release06) {
  kesto::test::expectBlockEndInProgress("kesto06", {"c", "64", "255", "1", "255"});
}
