// The pieces a streamed restore is made of: the call transform's inverse applied as a block's
// bytes arrive, the block written out as it becomes final, and the front end's meter that
// checks inside long units and hands every check to the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/byte_io.h"
#include "core/e8e9.h"
#include "core/progress.h"
#include "test_support.h"

namespace {

using kesto::BlockStream;
using kesto::ByteWriter;
using kesto::E8E9;
using kesto::E8E9Inverse;
using kesto::FineProgress;
using kesto::Progress;
using kesto::test::Bytes;
using kesto::test::Reports;

// Opcodes packed closely, operands that point inside and outside the buffer, and opcodes in the
// last five bytes, where they take no operand.
Bytes denseCalls(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = gen();
    b[i] = r % 3 == 0 ? static_cast<uint8_t>(0xE8 + (r >> 8) % 2) : static_cast<uint8_t>(r >> 16);
    if (r % 7 == 0) b[i] = static_cast<uint8_t>(n >> (8 * (r % 3)));  // near-range operands
  }
  return b;
}

TEST(E8E9Inverse, InPiecesAsWhole) {
  for (size_t n : {size_t{0}, size_t{3}, size_t{5}, size_t{6}, size_t{64}, size_t{4099}}) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " seed=" << seed);
      const Bytes coded = denseCalls(n, seed);
      Bytes whole = coded;
      kesto::e8e9transform(whole.data(), whole.size(), E8E9::kInverse);
      E8E9Inverse inverse(coded.data(), coded.size());
      std::mt19937 gen(seed);
      Bytes restored;
      size_t avail = 0;
      while (avail < n) {
        avail = std::min(n, avail + gen() % 9);
        const size_t cap = 5 + gen() % 20;  // pieces cut short by the room as well
        uint8_t dst[32];
        for (size_t k; (k = inverse.next(avail, dst, cap)) > 0;) {
          ASSERT_LE(k, cap);
          restored.insert(restored.end(), dst, dst + k);
        }
        ASSERT_LE(restored.size(), avail);
        // Only the bytes an operand not yet whole may still take are held back.
        ASSERT_GE(restored.size() + 4, avail);
        if (avail == n) {
          ASSERT_EQ(restored.size(), n);
        }
        for (size_t k = 0; k < restored.size(); ++k) ASSERT_EQ(restored[k], whole[k]) << k;
      }
      uint8_t dst[8];
      EXPECT_EQ(inverse.next(n, dst, sizeof dst), 0u);
      EXPECT_EQ(restored, whole);
      EXPECT_EQ(coded, denseCalls(n, seed));  // the decoder's bytes are left alone
    }
  }
}

// The bytes a BlockStream has handed to its writer, against what the engine has decoded.
TEST(BlockStream, WritesWhatIsFinal) {
  const size_t n = 70000;
  const uint64_t base = 1000000;  // the block's place in the file
  for (bool calls : {false, true}) {
    SCOPED_TRACE(calls);
    const Bytes coded = denseCalls(n, 5);
    Bytes expected = coded;
    if (calls) kesto::e8e9transform(expected.data(), n, E8E9::kInverse);
    Bytes block = coded;
    std::vector<uint8_t> sink;
    ByteWriter out(&sink);
    BlockStream stream(block.data(), static_cast<uint32_t>(n), base, calls, out);
    stream.advance(base - 10);  // before the block: nothing
    EXPECT_EQ(out.position(), 0u);
    for (uint64_t decoded : {uint64_t{1}, uint64_t{7}, uint64_t{4096}, uint64_t{65537}}) {
      stream.advance(base + decoded);
      if (calls) {
        EXPECT_LE(out.position(), decoded);
        EXPECT_GE(out.position() + 4, decoded);
      } else {
        EXPECT_EQ(out.position(), decoded);
      }
    }
    stream.advance(base + 100);  // an older position writes nothing again
    stream.finish();
    out.finish();
    EXPECT_EQ(sink, expected);
    EXPECT_EQ(block, coded);
  }
}

TEST(FineProgress, RelaysItsChecks) {
  // The outer meter is told as its own steps say, however often the loops check.
  Reports outer;
  const Progress bar = outer.meter(1000);
  FineProgress fine(&bar);
  for (uint64_t where = 1; where <= 5000; ++where) fine.check(where, 0);
  EXPECT_EQ(outer.where, (std::vector<uint64_t>{1, 1001, 2001, 3001, 4001}));
  // A step longer than a piece: the fine meter goes on every piece, the outer one as before.
  Reports far;
  const Progress wide = far.meter(3 * FineProgress::kPiece);
  FineProgress coarse(&wide);
  EXPECT_EQ(coarse.step, FineProgress::kPiece);
  for (uint64_t where = 1; where <= 7 * FineProgress::kPiece; where += 7) coarse.check(where, 0);
  EXPECT_EQ(far.where.size(), 3u);
  // Without an outer meter nothing is told, and the checks still come every piece.
  FineProgress quiet(nullptr);
  EXPECT_EQ(quiet.step, FineProgress::kPiece);
  quiet.check(1, 0);
}

// A block restored through the fine meter is written while decode() runs, from its checks.
TEST(FineProgress, RestoreBlockStreams) {
  const uint32_t n = 200000;
  const Bytes data = kesto::test::randomBytes(n, 3);
  Bytes block(n, 0);
  std::vector<uint8_t> sink;
  ByteWriter out(&sink);
  FineProgress fine(nullptr);
  std::vector<uint64_t> writtenAt;
  fine.restoreBlock(block.data(), n, 0, false, out, [&] {
    for (uint32_t k = 0; k < n; ++k) {
      block[k] = data[k];
      fine.check(k + 1, 0);
      if ((k + 1) % 50000 == 0) writtenAt.push_back(out.position());
    }
  });
  out.finish();
  EXPECT_EQ(sink, data);
  ASSERT_EQ(writtenAt.size(), 4u);
  for (size_t k = 0; k < writtenAt.size(); ++k) {
    EXPECT_GT(writtenAt[k] + FineProgress::kPiece, (k + 1) * 50000) << k;
  }

  // The program's meter writes the block once it is whole, after the inverse.
  Bytes coded = denseCalls(n, 9), expected = coded;
  kesto::e8e9transform(expected.data(), n, E8E9::kInverse);
  std::vector<uint8_t> plain;
  ByteWriter plainOut(&plain);
  Progress p = Progress::quiet();
  p.restoreBlock(coded.data(), n, 0, true, plainOut, [&] { EXPECT_EQ(plainOut.position(), 0u); });
  plainOut.finish();
  EXPECT_EQ(plain, expected);
}

}  // namespace
