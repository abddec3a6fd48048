// Pieces the exact models of the floating-point releases (0.2 to 0.4, 0.5b and 0.6) share: the
// exact numbers of counts, the coder's split for a real probability, the order-1 grid of float
// nodes with its clones, the archive comparison and the inputs both comparisons feed. Built on
// exact_real.h, apart from the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "exact_real.h"
#include "test_support.h"

namespace kesto::reffloat {

using exact::Dyadic;
using test::Bytes;

inline Dyadic num(int64_t v) { return Dyadic::fromInt(v); }
inline Dyadic num(float f) { return Dyadic::fromFloat(f); }

// The float of an exact result, rounded once; throws when it overflows a float.
float toFloat(const Dyadic& v);
uint32_t floatBits(float f);
// A value of at most 64 significant bits, exactly.
long double toLongDouble(const Dyadic& v);
// The value nearest one tenth with `bits` significant bits (24: float, 53: double).
Dyadic nearestTenth(int bits);

// What the splits went through, to show that a case reaches the paths it is meant for.
struct SplitCounts {
  uint64_t unusable = 0;  // ratio not a number, or product outside 64 bits: the split at x1
  uint64_t clamped = 0;   // xmid moved into [x1, x2 - 1]
};

// The coder's split for a real probability `q` (nullopt: not a finite number): the truncated
// extended product of q and the range, kept in the range. `counts` may be null.
uint32_t splitReal(uint32_t x1, uint32_t x2, const std::optional<Dyadic>& q, SplitCounts* counts);

struct RefNode {
  uint32_t ahead[2];
  float cxt[2];
};

// The order-1 grid of trees (255 rows of 256 nodes, ids row * 256 + column) and the clones above
// it, kept in a map. Grid nodes come into being at their initial counts when first touched after
// a clear; clones must be written before they are read. Stale clones are unreachable once the
// grid is rebuilt and every slot is written whole before use, so forgetting them on a clear
// equals leaving the pool as it is.
class FloatGrid {
 public:
  static constexpr uint32_t kPoolBase = 65536;  // clone ids: kPoolBase + 1, + 2, ...

  explicit FloatGrid(float init) : init_(init) {}
  RefNode& node(uint32_t id);
  void put(uint32_t id, const RefNode& n) { nodes_[id] = n; }
  void clear() { nodes_.clear(); }

 private:
  float init_;
  std::unordered_map<uint32_t, RefNode> nodes_;
};

// Equal archives, or the first offset where they part.
::testing::AssertionResult sameArchive(const Bytes& want, const Bytes& got);

// Inputs.
// The opening sentence of a novel: about 350 bytes of prose.
Bytes textInput();
// Pseudo-random bytes of one fixed seed.
Bytes randomInput(size_t n);
// Prose-like text from a small vocabulary: many revisited contexts.
Bytes wordsInput(size_t n);

}  // namespace kesto::reffloat
