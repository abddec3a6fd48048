// The node of the floating-point brains (generations 0.2 to 0.9) and the order-1 initial graph.
//
// A node is one state of a binary DMC graph: two successor slots and two 32-bit float weights.
// Slots are 32-bit indices into the brain's node array, so a node is 16 bytes whatever the
// pointer size. Weights are stored as float and computed with in long double (80-bit x87) by
// the brains, which round to float only where a weight is stored.
#pragma once

#include <cstdint>

namespace kesto {

struct FloatNode {
  uint32_t ahead[2];  // successor slot after a 0 bit, after a 1 bit
  float cxt[2];       // weight of 0 bits, of 1 bits seen in this state
};
static_assert(sizeof(FloatNode) == 16, "a node is four 32-bit words");

// Order-1 grid of 255 rows × 256 columns: node (row j, column i) is slot base + j*256 + i.
// Column i is a binary tree over the eight bits of a byte (row 0 its root, bit b of row j leads
// to row 2j+1+b); the rows 127..254 hold the states after seven bits, whose eighth bit leads to
// the root of column v+128 (bit 0) or v (bit 1), v = j - 127 being the seven bits seen.
constexpr uint32_t kGridColumns = 256;
constexpr uint32_t kGridRows = 255;
constexpr uint32_t kGridNodes = kGridColumns * kGridRows;  // 65,280

inline void buildOrder1Grid(FloatNode* grid, uint32_t base, float count) {
  for (uint32_t j = 0; j < kGridRows; ++j) {
    for (uint32_t i = 0; i < kGridColumns; ++i) {
      FloatNode& n = grid[j * kGridColumns + i];
      if (j < 127) {
        n.ahead[0] = base + (2 * j + 1) * kGridColumns + i;
        n.ahead[1] = base + (2 * j + 2) * kGridColumns + i;
      } else {
        n.ahead[0] = base + (j + 1);  // root of column (j - 127) + 128
        n.ahead[1] = base + (j - 127);
      }
      n.cxt[0] = count;
      n.cxt[1] = count;
    }
  }
}

}  // namespace kesto
