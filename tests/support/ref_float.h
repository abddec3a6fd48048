// Pieces the exact models of the floating-point releases (0.2 to 0.7b) share: the exact numbers
// of counts, the coder's split for a real probability and the 24-bit encoder around it, the grids
// of float nodes with their clones, the match-flag table entry, the archive comparison and the
// inputs the comparisons feed. Built on exact_real.h, apart from the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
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

// The coder's split for a real probability `q` (nullopt: not a finite number): the product of q
// and the range rounded to `bits` significant bits (64 extended, 53 double), truncated, kept in
// the range. `counts` may be null.
uint32_t splitReal(uint32_t x1, uint32_t x2, const std::optional<Dyadic>& q, SplitCounts* counts,
                   int bits = 64);

// The 24-bit carry-less encoder with a real probability: narrow, then shift out the bytes that
// have become fixed; three bytes of x2 at the end.
class Coder24 {
 public:
  Coder24(Bytes& out, int bits) : out_(out), bits_(bits) {}
  // Narrows for bit y with probability q of a 1; the caller lets its model learn, then shift().
  void narrow(const Dyadic& q, int y);
  void shift();
  void finish();
  SplitCounts splits;

 private:
  Bytes& out_;
  int bits_;
  uint32_t x1_ = 0, x2_ = 0xFFFFFFu;
};

// A match-flag table entry: two 8-bit counts, halved together when one reaches 255.
struct FlagCounts {
  uint8_t zeros = 0, ones = 0;
};
// ones / (zeros + ones + 0.1): the sum in double, the quotient in extended precision.
Dyadic flagRatio(FlagCounts e);
void flagLearn(FlagCounts& e, int y);

struct RefNode {
  uint32_t ahead[2];
  float cxt[2];
};

// A grid of trees, `columns` (a power of two) wide and `rows` deep (ids row * columns + column),
// and the clones above it, kept in a map. By default the order-1 grid of 255 rows of 256 nodes.
// Column i is a binary tree; its leaf rows, and a last row when there are `columns` rows, lead
// back to the roots the finished symbol selects. Grid nodes come into being at their initial
// counts when first touched after a clear; clones (ids from columns * rows on) must be written
// before they are read. Stale clones are unreachable once the grid is rebuilt and every slot is
// written whole before use, so forgetting them on a clear equals leaving the pool as it is.
class FloatGrid {
 public:
  static constexpr uint32_t kPoolBase = 65536;  // clone ids of the default grid: + 1, + 2, ...

  explicit FloatGrid(float init, uint32_t columns = 256, uint32_t rows = 255)
      : init_(init), columns_(columns), rows_(rows) {}
  RefNode& node(uint32_t id);
  void put(uint32_t id, const RefNode& n) { nodes_[id] = n; }
  void clear() { nodes_.clear(); }
  uint32_t size() const { return columns_ * rows_; }

 private:
  float init_;
  uint32_t columns_, rows_;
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
// Small alphabets, runs and copies of every length, drawn from `rng`.
Bytes mixedInput(std::mt19937& rng, size_t n);

}  // namespace kesto::reffloat
