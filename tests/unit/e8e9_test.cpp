#include "core/e8e9.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "test_support.h"

namespace {

using kesto::E8E9;
using kesto::e8e9transform;
using kesto::test::Bytes;

void putOperand(Bytes& b, size_t at, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(u >> (8 * k));
}

int32_t getOperand(const Bytes& b, size_t at) {
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(b[at + k]) << (8 * k);
  return static_cast<int32_t>(u);
}

// One opcode at `at` in an n-byte zero buffer, operand v.
Bytes oneCall(size_t n, size_t at, int32_t v, uint8_t opcode = 0xE8) {
  Bytes b(n, 0);
  b[at] = opcode;
  putOperand(b, at + 1, v);
  return b;
}

void expectRoundTrip(const Bytes& original) {
  Bytes b = original;
  e8e9transform(b.data(), b.size(), E8E9::kForward);
  e8e9transform(b.data(), b.size(), E8E9::kInverse);
  EXPECT_EQ(b, original);
}

TEST(E8E9, OperandRules) {
  struct Case {
    const char* what;
    size_t n, at;
    int32_t v, forward;
    uint8_t opcode;
  };
  const Case kCases[] = {
      {"zero operand becomes its offset", 100, 0, 0, 1, 0xE8},
      {"jumps are transformed too", 100, 0, 0, 1, 0xE9},
      {"beyond the buffer stays", 100, 0, 150, 150, 0xE8},
      {"just past the end moves below zero", 100, 0, 99, -1, 0xE8},
      {"last target inside", 100, 0, 98, 99, 0xE8},
      {"call back to the opcode", 100, 0, -1, 0, 0xE8},
      {"before the buffer stays", 100, 0, -2, -2, 0xE8},
      {"n itself stays", 100, 0, 100, 100, 0xE8},
      {"offset counts from the operand", 100, 10, -11, 0, 0xE8},
      {"second rule at an offset", 100, 10, 95, 95 - 100, 0xE8},
      {"largest operand", 100, 10, std::numeric_limits<int32_t>::max(),
       std::numeric_limits<int32_t>::max(), 0xE8},
      {"smallest operand", 100, 10, std::numeric_limits<int32_t>::min(),
       std::numeric_limits<int32_t>::min(), 0xE8},
      {"last examined opcode position n - 5", 100, 95, -96, 0, 0xE8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes b = oneCall(c.n, c.at, c.v, c.opcode);
    e8e9transform(b.data(), b.size(), E8E9::kForward);
    EXPECT_EQ(b[c.at], c.opcode);
    EXPECT_EQ(getOperand(b, c.at + 1), c.forward);
    e8e9transform(b.data(), b.size(), E8E9::kInverse);
    EXPECT_EQ(b, oneCall(c.n, c.at, c.v, c.opcode));
  }
}

TEST(E8E9, WorkedBytes) {
  Bytes b = oneCall(100, 0, 0);
  e8e9transform(b.data(), b.size(), E8E9::kForward);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), (Bytes{0xE8, 0x01, 0x00, 0x00, 0x00}));
  b = oneCall(100, 0, 99);
  e8e9transform(b.data(), b.size(), E8E9::kForward);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), (Bytes{0xE8, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(E8E9, OpcodesAtOrAfterNMinus4AreNotExamined) {
  for (size_t at = 96; at < 100; ++at) {
    SCOPED_TRACE(at);
    Bytes b(100, 0);
    b[at] = 0xE8;
    Bytes before = b;
    e8e9transform(b.data(), b.size(), E8E9::kForward);
    EXPECT_EQ(b, before);
    e8e9transform(b.data(), b.size(), E8E9::kInverse);
    EXPECT_EQ(b, before);
  }
}

TEST(E8E9, ShortBuffersAreLeftAlone) {
  for (size_t n = 0; n <= 4; ++n) {
    SCOPED_TRACE(n);
    Bytes b(n + 4, 0xE8);  // bytes past n must not be touched either
    Bytes before = b;
    e8e9transform(b.data(), n, E8E9::kForward);
    EXPECT_EQ(b, before);
    e8e9transform(b.data(), n, E8E9::kInverse);
    EXPECT_EQ(b, before);
  }
  // n = 5: the single possible opcode at 0 is transformed (operand 0 at i = 1 becomes 1).
  Bytes b = {0xE8, 0, 0, 0, 0};
  e8e9transform(b.data(), b.size(), E8E9::kForward);
  EXPECT_EQ(b, (Bytes{0xE8, 1, 0, 0, 0}));
}

TEST(E8E9, OperandBytesAreNeverOpcodes) {
  // E8 at 0 and a second E8 as operand byte k (1..4) of the first, zeros elsewhere, in a
  // 300-byte buffer. The second E8 is never an opcode: only the first operand may change, and
  // only for k = 1 (232 lies inside the buffer and becomes 233 = E9 00 00 00, an E9 that is not
  // an opcode either); the larger operands of k = 2..4 lie outside and stay.
  for (size_t k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    Bytes b(300, 0);
    b[0] = 0xE8;
    b[k] = 0xE8;
    Bytes original = b;
    e8e9transform(b.data(), b.size(), E8E9::kForward);
    Bytes expected = original;
    if (k == 1) expected[1] = 0xE9;
    EXPECT_EQ(b, expected);
    e8e9transform(b.data(), b.size(), E8E9::kInverse);
    EXPECT_EQ(b, original);
  }
}

TEST(E8E9, ScanResumesRightAfterAnOperand) {
  // Back-to-back calls: the byte after the four operand bytes is the next opcode.
  Bytes b(100, 0);
  b[0] = 0xE8;
  b[5] = 0xE9;
  e8e9transform(b.data(), b.size(), E8E9::kForward);
  EXPECT_EQ(getOperand(b, 1), 1);
  EXPECT_EQ(getOperand(b, 6), 6);
  e8e9transform(b.data(), b.size(), E8E9::kInverse);
  EXPECT_EQ(getOperand(b, 1), 0);
  EXPECT_EQ(getOperand(b, 6), 0);
}

TEST(E8E9, ForwardIsOneToOneOnEveryOperandClass) {
  // All operands of one call at i = 1 in a 10-byte buffer, around every rule boundary.
  const int64_t n = 10;
  std::set<int32_t> images;
  std::vector<int32_t> values;
  for (int64_t v = -3 * n; v <= 3 * n; ++v) values.push_back(static_cast<int32_t>(v));
  values.push_back(std::numeric_limits<int32_t>::min());
  values.push_back(std::numeric_limits<int32_t>::max());
  for (int32_t v : values) {
    SCOPED_TRACE(v);
    Bytes b = oneCall(n, 0, v);
    e8e9transform(b.data(), b.size(), E8E9::kForward);
    images.insert(getOperand(b, 1));
    e8e9transform(b.data(), b.size(), E8E9::kInverse);
    EXPECT_EQ(getOperand(b, 1), v);
  }
  EXPECT_EQ(images.size(), values.size());
}

TEST(E8E9, RandomBuffersRoundTrip) {
  const size_t kSizes[] = {5, 6, 9, 10, 100, 4096, 1 << 20};
  uint32_t seed = 1;
  for (size_t n : kSizes) {
    SCOPED_TRACE(n);
    expectRoundTrip(kesto::test::randomBytes(n, seed++));
    // Dense calls with operands near the buffer's range, where the rules change.
    Bytes b = kesto::test::randomBytes(n, seed++);
    Bytes r = kesto::test::randomBytes(n, seed++);
    for (size_t at = 0; at + 5 <= n; at += 5 + r[at] % 3) {
      b[at] = (r[at] & 1) ? 0xE8 : 0xE9;
      int64_t v = static_cast<int64_t>(r[at + 1] | (r[at + 2] << 8) | (r[at + 3] << 16)) %
                      (3 * static_cast<int64_t>(n)) -
                  static_cast<int64_t>(n);
      putOperand(b, at + 1, static_cast<int32_t>(v));
    }
    expectRoundTrip(b);
  }
}

// Machine code: the transform must restore it exactly and must make operands of calls to one
// target equal (fewer distinct E8 operands than before). Made-up programs of three sizes, so that
// the result does not depend on the programs this machine has.
size_t distinctCallOperands(const Bytes& b) {
  std::set<int32_t> seen;
  for (size_t j = 0; j + 4 < b.size();) {
    uint8_t op = b[j++];
    if (op != 0xE8 && op != 0xE9) continue;
    if (op == 0xE8) seen.insert(getOperand(b, j));
    j += 4;
  }
  return seen.size();
}

TEST(E8E9, ExecutablesRoundTripAndShareCallTargets) {
  for (size_t n : {size_t{5000}, size_t{150000}, size_t{1300000}}) {
    SCOPED_TRACE(n);
    const Bytes original = kesto::test::elfLike(n, static_cast<uint32_t>(n));
    ASSERT_EQ(original.size(), n);
    Bytes b = original;
    e8e9transform(b.data(), b.size(), E8E9::kForward);
    EXPECT_NE(b, original);
    // Calls to one function from everywhere: one absolute target instead of many offsets.
    EXPECT_LT(distinctCallOperands(b) * 4, distinctCallOperands(original));
    e8e9transform(b.data(), b.size(), E8E9::kInverse);
    EXPECT_EQ(b, original);
  }
}

}  // namespace
