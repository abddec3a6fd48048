// The initial grids of every brain shape, from the one formula of core/grid.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "core/float_node.h"
#include "core/grid.h"

namespace {

using kesto::FloatNode;
using kesto::Grid;

// The integer brains' node shape: 16-bit counts.
struct IntNode {
  // Links are node indexes with the grid's base already added; the subscript is the bit that
  // follows the link.
  uint32_t ahead[2];
  uint16_t cxt[2];
};

// A grid has columns times rows nodes: 256 * 255 = 65280. The inner parentheses keep the comma
// between template arguments from splitting the macro's arguments.
TEST(Grid, NodeCounts) {
  EXPECT_EQ((Grid<256, 255>::kNodes), 65280u);
  EXPECT_EQ((Grid<256, 256>::kNodes), 65536u);
  EXPECT_EQ((Grid<1024, 1024>::kNodes), 1048576u);
  EXPECT_EQ((Grid<2048, 2048>::kNodes), 4194304u);
  EXPECT_EQ((Grid<4096, 4096>::kNodes), 16777216u);
  EXPECT_EQ(kesto::Order1Grid::kNodes, 65280u);
}

struct Link {
  const char* what;
  uint32_t row, col, zero, one;  // zero, one: the links, base 0
};

// Checks each link through both forms, by row and column with float counts and by flat index with
// 16-bit counts. The base must shift the links and leave the counts alone.
template <class G>
void checkLinks(const Link* links, size_t n, uint32_t base) {
  for (size_t k = 0; k < n; ++k) {
    const Link& l = links[k];
    SCOPED_TRACE(l.what);
    const FloatNode f = G::template node<FloatNode>(l.row, l.col, base, 1.0f);
    EXPECT_EQ(f.ahead[0], base + l.zero);
    EXPECT_EQ(f.ahead[1], base + l.one);
    EXPECT_EQ(f.cxt[0], 1.0f);
    EXPECT_EQ(f.cxt[1], 1.0f);
    const IntNode i = G::template nodeAt<IntNode>(l.row * G::kColumns + l.col, base, uint16_t{64});
    EXPECT_EQ(i.ahead[0], base + l.zero);
    EXPECT_EQ(i.ahead[1], base + l.one);
    EXPECT_EQ(i.cxt[0], 64);
  }
}

// Each column is a binary tree laid out by rows: inner row r links to rows 2r + 1 and 2r + 2, so
// 126 gives 253 and 254. With 256 columns, leaf row 127 + j links to the roots of columns 128 + j
// and j; the extra row follows the same rule at j = 128, giving 256 and 128.
TEST(Grid, LinksOfTheFirstAndLastRows) {
  const Link k256[] = {
      {"root of column 0", 0, 0, 256, 512},
      {"root of column 255", 0, 255, 256 + 255, 512 + 255},
      {"last inner row", 126, 7, 253 * 256 + 7, 254 * 256 + 7},
      {"first leaf row: columns 128 and 0", 127, 5, 128, 0},
      {"last leaf row: columns 255 and 127", 254, 3, 255, 127},
      {"extra row: node(1, 0) and node(0, 128)", 255, 9, 256, 128},
  };
  checkLinks<Grid<256, 256>>(k256, std::size(k256), 0);
  // The 255-row grid has no extra row, so that case, the last in the list, is left out.
  checkLinks<Grid<256, 255>>(k256, std::size(k256) - 1, 0);
  checkLinks<Grid<256, 256>>(k256, std::size(k256), 4194304);  // gen10's byte grid

  const Link k1024[] = {
      {"root of column 3", 0, 3, 1024 + 3, 2048 + 3},
      {"last inner row", 510, 1023, 1021 * 1024 + 1023, 1022 * 1024 + 1023},
      {"first leaf row: columns 512 and 0", 511, 0, 512, 0},
      {"last leaf row: columns 1023 and 511", 1022, 1023, 1023, 511},
      {"extra row: node(1, 0) and node(0, 512)", 1023, 1023, 1024, 512},
  };
  checkLinks<Grid<1024, 1024>>(k1024, std::size(k1024), 0);

  const Link k4096[] = {
      {"root of column 0", 0, 0, 4096, 8192},
      {"last inner row", 2046, 4095, 4093 * 4096 + 4095, 4094 * 4096 + 4095},
      {"first leaf row: columns 2048 and 0", 2047, 17, 2048, 0},
      {"last leaf row: columns 4095 and 2047", 4094, 0, 4095, 2047},
      {"extra row: node(1, 0) and node(0, 2048)", 4095, 4095, 4096, 2048},
  };
  checkLinks<Grid<4096, 4096>>(k4096, std::size(k4096), 0);
}

// build() writes what node() gives, node by node and in place.
template <class G>
void checkBuild(uint32_t base) {
  // One node more than the grid holds, filled with 7s to show a write past the end.
  std::vector<IntNode> grid(G::kNodes + 1);
  grid.back() = IntNode{{7, 7}, {7, 7}};
  G::build(grid.data(), base, uint16_t{1});
  for (uint32_t k = 0; k < G::kNodes; ++k) {
    const IntNode want = G::template nodeAt<IntNode>(k, base, uint16_t{1});
    ASSERT_EQ(grid[k].ahead[0], want.ahead[0]) << k;
    ASSERT_EQ(grid[k].ahead[1], want.ahead[1]) << k;
    ASSERT_EQ(grid[k].cxt[0], 1) << k;
    ASSERT_EQ(grid[k].cxt[1], 1) << k;
  }
  EXPECT_EQ(grid.back().ahead[0], 7u) << "wrote past the grid";
}

TEST(Grid, BuildAgreesWithTheSingleNodeForm) {
  checkBuild<Grid<256, 255>>(0);
  checkBuild<Grid<256, 256>>(65536);
  checkBuild<Grid<1024, 1024>>(0);
  checkBuild<Grid<2048, 2048>>(0);
}

// A b-bit symbol v walked from any root ends at the root of column v/2 + C/2 (v even) or
// (v - 1)/2 (v odd), whatever column it started in.
template <class G>
void checkWalk(int bits) {
  for (uint32_t start : {0u, 1u, G::kColumns - 1}) {
    // The odd step of 37 visits even and odd symbols in turn, so both forms of the result are
    // tested.
    for (uint32_t v = 0; v < G::kColumns; v += 37) {
      uint32_t cur = start;
      for (int i = bits - 1; i >= 0; --i)
        cur = G::template nodeAt<FloatNode>(cur, 0, 1.0f).ahead[(v >> i) & 1];
      // For v = 74 in 8 bits, the first seven bits, worth 37, lead to row 127 + 37 = 164; the last
      // bit, 0, then links to column 128 + 37 = 165, which is 74 / 2 + 128.
      EXPECT_EQ(cur, v % 2 == 0 ? v / 2 + G::kColumns / 2 : (v - 1) / 2) << v;
    }
  }
}

// Two to the power of the bit count must equal the number of columns, or the walk would not end at
// a root.
TEST(Grid, SymbolSelectsItsColumn) {
  checkWalk<Grid<256, 255>>(8);
  checkWalk<Grid<1024, 1024>>(10);
  checkWalk<Grid<4096, 4096>>(12);
}

}  // namespace
