// The initial graphs of every DMC brain: grids of C columns (C = 2^b) and C - 1 or C rows.
//
// Column i is a binary tree in heap order over the b bits of a symbol, most significant first:
// node (row j, column i) lies at index base + j*C + i, and the inner rows j <= C/2 - 2 lead to
// rows 2j+1 (bit 0) and 2j+2 (bit 1) of the same column. The rows j >= C/2 - 1 lead to the
// indices j + 1 and j - (C/2 - 1): for the leaf rows (j <= C - 2) the roots of columns j + 1 and
// j - C/2 + 1, so symbol v selects column v/2 + C/2 (v even) or (v - 1)/2 (v odd); in the extra
// row C - 1 of a C-row grid they are node(1, 0) and node(0, C/2). No walk from a root reaches
// that row; only a brain placed on a node directly can.
//
// Every count starts at one value. The same formula serves the float brains (256, 1024 and 4096
// columns), the integer brains' byte grids (256 × 256) and their hash grid (2048 × 2048);
// node() gives one node, so that a grid too large to build up front can be built as it is
// reached.
#pragma once

#include <cstdint>

namespace kesto {

template <uint32_t Columns, uint32_t Rows = Columns - 1>
struct Grid {
  static_assert(Columns >= 4 && (Columns & (Columns - 1)) == 0, "a power of two of columns");
  static_assert(Rows == Columns - 1 || Rows == Columns, "C - 1 or C rows");
  static constexpr uint32_t kColumns = Columns;
  static constexpr uint32_t kRows = Rows;
  static constexpr uint32_t kNodes = Columns * Rows;
  static constexpr uint32_t kInnerRows = Columns / 2 - 1;  // rows that lead to children

  // Node (row j, column i) of a grid whose node(0, 0) lies at index `base`.
  template <class Node, class Count>
  static constexpr Node node(uint32_t j, uint32_t i, uint32_t base, Count count) {
    Node n{};
    set(n, j, i, base, count);
    return n;
  }

  // The node at index base + k, k < kNodes.
  template <class Node, class Count>
  static constexpr Node nodeAt(uint32_t k, uint32_t base, Count count) {
    return node<Node>(k / Columns, k % Columns, base, count);
  }

  // Writes all kNodes nodes to grid[0 .. kNodes - 1], grid[0] being the node at index `base`.
  template <class Node, class Count>
  static void build(Node* grid, uint32_t base, Count count) {
    for (uint32_t j = 0; j < Rows; ++j) {
      for (uint32_t i = 0; i < Columns; ++i) set(grid[j * Columns + i], j, i, base, count);
    }
  }

 private:
  template <class Node, class Count>
  static constexpr void set(Node& n, uint32_t j, uint32_t i, uint32_t base, Count count) {
    if (j < kInnerRows) {
      n.ahead[0] = base + (2 * j + 1) * Columns + i;
      n.ahead[1] = base + (2 * j + 2) * Columns + i;
    } else {
      n.ahead[0] = base + j + 1;
      n.ahead[1] = base + j - kInnerRows;
    }
    n.cxt[0] = count;
    n.cxt[1] = count;
  }
};

}  // namespace kesto
