// The exact model of 0.6b, 0.6c, 0.7 and 0.7b (tests/support/ref06b_07b) on the figures of the
// format worked out by hand, and compared archive for archive with the programs kesto06b,
// kesto06c, kesto07 and kesto07b. The model shares no code with the programs, so a rule read
// wrongly on both their encoding and their decoding side shows up as the first differing byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ref06b_07b.h"
#include "ref_float.h"
#include "ref_harness.h"

namespace {

using kesto::ref06b07b::Release;
using kesto::ref06b07b::Settings;
using kesto::ref06b07b::Stats;
using kesto::reffloat::FloatGrid;
using kesto::test::Bytes;

Settings off(uint32_t memsize, uint32_t limit) { return {memsize, limit, 0, 0}; }
Settings on(uint32_t memsize, uint32_t limit, uint32_t step) { return {memsize, limit, 1, step}; }

Bytes model(Release rel, const Bytes& data, const std::string& name, const Settings& s,
            Stats* st = nullptr) {
  return kesto::ref06b07b::compress(rel, data, name, s, st);
}

// ---------------------------------------------------------------------------------------------
// The model on figures of the format.

// Header, the name from 0.6c on, and FF FF FF.
TEST(Gen06b07bReference, EmptyArchives) {
  const Bytes kSizes = {0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes kOff = {3, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
  const Bytes kOn = {3, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 255, 0, 0, 0};
  const Bytes kName = {5, 'e', '.', 't', 'x', 't'};
  const Bytes kEnd = {0xFF, 0xFF, 0xFF};
  for (Release rel : {Release::k06b, Release::k06c, Release::k07, Release::k07b}) {
    SCOPED_TRACE(kesto::ref06b07b::releaseName(rel));
    const bool named = rel != Release::k06b;
    for (bool lz : {false, true}) {
      Bytes want = kSizes;
      want.insert(want.end(), (lz ? kOn : kOff).begin(), (lz ? kOn : kOff).end());
      if (named) want.insert(want.end(), kName.begin(), kName.end());
      want.insert(want.end(), kEnd.begin(), kEnd.end());
      EXPECT_EQ(model(rel, {}, "e.txt", lz ? on(3, 7, 255) : off(3, 7)), want);
    }
  }
  EXPECT_EQ(model(Release::k06b, {}, "e", off(3, 7)).size(), 23u);
  EXPECT_EQ(model(Release::k07b, {}, "e", on(3, 7, 1)).size(), 29u);
}

// At limit 1 a fresh node's transition (c 1, target total 2, own total 2) clones under rule A
// but fails rule B's first test, 1 >= 1 + 1/4. So the first byte of a file clones under rule A at
// every other bit (a clone starts at counts 1/2, below the limit, and leads back to fresh grid
// nodes): four clones; rule B holds back all eight.
TEST(Gen06b07bReference, CloneRulesOnAFreshNode) {
  const struct {
    Release rel;
    uint64_t clones, held;
  } kRows[] = {{Release::k06b, 4, 0}, {Release::k06c, 0, 8}, {Release::k07, 0, 8},
               {Release::k07b, 0, 8}};
  for (const auto& r : kRows) {
    SCOPED_TRACE(kesto::ref06b07b::releaseName(r.rel));
    Stats st;
    model(r.rel, {'A'}, "a", off(3, 1), &st);
    EXPECT_EQ(st.clones1, r.clones);
    EXPECT_EQ(st.ruleBHeld, r.held);
  }
}

// A fresh node predicts one half: the first bit of a file splits the range in the middle. A
// fresh flag entry predicts 0: a first flag of 1 leaves the range a single value.
TEST(Gen06b07bReference, FreshPredictions) {
  const exact::Dyadic half = exact::roundQuotientToBits(exact::Dyadic::fromInt(1),
                                                 exact::Dyadic::fromInt(2), 64);
  EXPECT_EQ(kesto::reffloat::splitReal(0, 0xFFFFFF, half, nullptr, 53), 0x7FFFFFu);
  EXPECT_TRUE(kesto::reffloat::flagRatio({}).isZero());
}

// The grid links at the tree boundaries and on the extra row of the square grids.
TEST(Gen06b07bReference, GridLinks) {
  const struct {
    uint32_t columns, rows, row, column, zero, one;
  } kLinks[] = {
      // Last inner row of a tree, then the first leaf row, then the last leaf row.
      {1024, 1024, 510, 7, 1021 * 1024 + 7, 1022 * 1024 + 7},
      {1024, 1024, 511, 7, 512, 0},
      {1024, 1024, 1022, 0, 1023, 511},
      {1024, 1024, 1023, 5, 1024, 512},  // extra row: node(1, 0) and node(0, 512)
      {4096, 4096, 2046, 4095, 4093 * 4096 + 4095, 4094 * 4096 + 4095},
      {4096, 4096, 2047, 3, 2048, 0},
      {4096, 4096, 4094, 9, 4095, 2047},
      {4096, 4096, 4095, 4095, 4096, 2048},  // extra row: node(1, 0) and node(0, 2048)
      {256, 255, 126, 1, 253 * 256 + 1, 254 * 256 + 1},
      {256, 255, 127, 1, 128, 0},
      {256, 255, 254, 255, 255, 127},
  };
  for (const auto& l : kLinks) {
    SCOPED_TRACE(std::to_string(l.columns) + " columns, node(" + std::to_string(l.row) + ", " +
                 std::to_string(l.column) + ")");
    FloatGrid g(1.0f, l.columns, l.rows);
    const kesto::reffloat::RefNode& n = g.node(l.row * l.columns + l.column);
    EXPECT_EQ(n.ahead[0], l.zero);
    EXPECT_EQ(n.ahead[1], l.one);
    EXPECT_EQ(n.cxt[0], 1.0f);
    EXPECT_EQ(n.cxt[1], 1.0f);
  }
  // The 256-column grid has no extra row.
  FloatGrid g(1.0f);
  EXPECT_THROW(g.node(255 * 256), std::logic_error);
}

// The replay length after a flush at `pos`: memsize * 20,000 when below pos, else the largest
// multiple of 16 below pos, and nothing in the first 16 positions or when the product wraps
// negative.
TEST(Gen06b07bReference, ReplayLengths) {
  const struct {
    uint32_t memsize, pos, R;
  } kRows[] = {{2, 100000, 40000}, {2, 40001, 40000}, {2, 40000, 39984}, {2, 17, 16},
               {2, 16, 0},         {2, 1, 0},         {2, 0, 0},         {256, 33, 32},
               {0, 500, 0},        {200000, 9000000, 0}, {107374, 2147480001u, 2147480000u}};
  for (const auto& r : kRows) {
    EXPECT_EQ(kesto::ref06b07b::replayLength(r.memsize, r.pos), r.R)
        << "memsize " << r.memsize << " pos " << r.pos;
  }
}

}  // namespace
