// The node of the floating-point brains (generations 0.2 to 0.9) and the order-1 initial graph.
//
// A node is one state of a binary DMC graph: two successor slots and two 32-bit float weights.
// Slots are 32-bit indices into the brain's node array, so a node is 16 bytes whatever the
// pointer size. Weights are stored as float and computed with in the brain's working precision
// (long double, 80-bit x87, or double from 0.7 on), rounded to float only where a weight is
// stored.
#pragma once

#include <cstdint>

#include "core/grid.h"

namespace kesto {

struct FloatNode {
  uint32_t ahead[2];  // successor slot after a 0 bit, after a 1 bit
  float cxt[2];       // weight of 0 bits, of 1 bits seen in this state
};
static_assert(sizeof(FloatNode) == 16, "a node is four 32-bit words");

// The order-1 initial graph: 256 columns (one per preceding byte) of 255 rows.
using Order1Grid = Grid<256, 255>;  // 65,280 nodes

}  // namespace kesto
