// The integer DMC brains: two bit predictors (the literal brain and the match brain) sharing one
// pool of 12-byte nodes addressed by 32-bit slot numbers.
//
// A node predicts the next bit from its two counts and moves along ahead[bit]. The literal brain
// starts as an order-1 model (one 255-decision tree per preceding byte); the match brain is
// entered at a slot picked by the match stage's hash. When a node is reached often along one
// edge, the edge's target is cloned so that this path gets its own, longer context; clones are
// taken from the pool in order until it is full, after which counts keep adapting.
//
// What differs between the integer generations is a traits struct (see Brain10):
//   kFct        count unit: start value of every grid count and the step per observed bit
//   kProbScale  probability numerator: 4095 gives the coder's p12 form, 256 its p8 form
//   kLayout     the initial grids: a hash grid plus a byte grid, or two byte grids
// The learning step and prediction are inline members of BrainState, a small value that hot
// loops copy into a local and store back once per block.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/grid.h"
#include "core/large_area.h"

namespace kesto::integer_brain {

using Slot = uint32_t;

struct Node {
  Slot ahead[2];    // next node after a 0 bit / a 1 bit
  uint16_t cxt[2];  // counts of 0 / 1 bits seen here: ≤ 65,279, never both 0
};
static_assert(sizeof(Node) == 12, "the pool arithmetic counts 12-byte nodes");

enum class GridLayout {
  kHashAndByte,  // hash grid (2048 trees of 2048) for the match brain, byte grid after it
  kTwoByte,      // byte grid for the literal brain, a second byte grid for the match brain
};

// Slot ranges of each layout.
template <GridLayout L>
struct Grids;

template <>
struct Grids<GridLayout::kHashAndByte> {
  static constexpr Slot kMatchBase = 0;  // hash grid: slots 0 .. 4,194,303
  static constexpr Slot kLiteralBase = kesto::Grid<2048, 2048>::kNodes;  // byte grid after it
  static constexpr Slot kSlots = kLiteralBase + kesto::Grid<256, 256>::kNodes;
};

template <>
struct Grids<GridLayout::kTwoByte> {
  static constexpr Slot kLiteralBase = 0;
  static constexpr Slot kMatchBase = kesto::Grid<256, 256>::kNodes;
  static constexpr Slot kSlots = 2 * kesto::Grid<256, 256>::kNodes;
};

// Counts above this are halved (with the partner count) right after the increment.
constexpr uint32_t kCountLimit = 65279;
// Slots at the end of the pool that are never taken.
constexpr Slot kReservedSlots = 20;

// The pool size of a memory size in millions of bytes: a 32-bit byte count, so large sizes wrap.
constexpr uint32_t poolBytes(uint32_t memsize) {
  return static_cast<uint32_t>(static_cast<uint64_t>(memsize) * 1000000u);
}

// Figures derived from the pool size.
struct PoolFigures {
  uint32_t slots;      // N, whole nodes in the pool
  Slot maxbranch;      // cloning is allowed while addrb < maxbranch
  Slot limbra;         // first growth marker (three quarters of the pool)
  Slot addbra;         // marker step (about 1/64 of the pool)
};

constexpr PoolFigures poolFigures(uint32_t bytes) {
  uint32_t n = bytes / 12;
  return PoolFigures{n, n - kReservedSlots, 48 * (bytes / 768), (n - kReservedSlots - 1) >> 6};
}

// Brain ids: which clone threshold a learning step uses.
enum BrainId { kLiteral = 0, kMatch = 1 };

template <class Traits>
struct BrainState {
  using G = Grids<Traits::kLayout>;
  static constexpr uint32_t kFct = Traits::kFct;

  Node* base = nullptr;
  Slot addrb = 0;      // last slot in use; a clone takes addrb + 1
  Slot maxbranch = 0;
  Slot limbra = 0;
  Slot addbra = 0;
  int32_t twoT[2] = {0, 0};  // twice the clone threshold of the literal and the match brain
  Slot wizard = 0;           // current node of the literal brain
  Slot wizard2 = 0;          // current node of the match brain

  // Probability of a 1 at `cur`, on the coder's scale.
  uint32_t p(Slot cur) const {
    const Node& n = base[cur];
    return n.cxt[1] * Traits::kProbScale / (n.cxt[0] + n.cxt[1]);
  }

  // Learning step of brain B for bit y at node `cur` whose counts c0, c1 were read before the
  // bit was coded; returns the next node.
  template <int B>
  [[gnu::always_inline]] Slot learn(Node& node, uint32_t c0, uint32_t c1, int y) {
    int32_t t = static_cast<int32_t>(c0 + c1);
    Slot next = node.ahead[y];
    if (addrb < maxbranch && t >= twoT[B]) {
      const Node& nx = base[next];
      int32_t t2 = nx.cxt[0] + nx.cxt[1];
      if (t2 - t >= twoT[B]) {
        Slot nw = ++addrb;
        copyShare(base, next, nw, y ? c1 : c0, t2);
        node.ahead[y] = nw;
        if (nw == limbra) {
          twoT[kLiteral] += 2 * static_cast<int32_t>(kFct / 2);  // whichever brain cloned
          limbra += addbra;
        }
        next = nw;
      }
    }
    uint32_t cy = (y ? c1 : c0) + kFct;
    if (cy > kCountLimit) {
      node.cxt[y] = static_cast<uint16_t>(cy >> 1);
      node.cxt[1 - y] = static_cast<uint16_t>((y ? c0 : c1) >> 1);
    } else {
      node.cxt[y] = static_cast<uint16_t>(cy);
    }
    return next;
  }

  // Makes slot nw a copy of `next` holding a share cy/t2 of its counts. Out of line and given
  // only the pool base, so that the loops' state never escapes to memory: passing `this` made
  // the compiler reload addrb, maxbranch and twoT from the stack on every bit.
  [[gnu::noinline, gnu::cold]] static void copyShare(Node* base, Slot next, Slot nw, uint32_t cy,
                                                     int32_t t2) {
    const Node& src = base[next];
    uint32_t r = (cy * 1024) / static_cast<uint32_t>(t2);
    Node& dst = base[nw];
    dst.cxt[0] = static_cast<uint16_t>(((src.cxt[0] * r) >> 10) + 1);
    dst.cxt[1] = static_cast<uint16_t>(((src.cxt[1] * r) >> 10) + 1);
    dst.ahead[0] = src.ahead[0];
    dst.ahead[1] = src.ahead[1];
  }

  // Moves the literal brain through one byte, most significant bit first, without learning.
  Slot pupdate(Slot cur, uint32_t byte) const {
    for (int i = 7; i >= 0; --i) cur = base[cur].ahead[(byte >> i) & 1];
    return cur;
  }

  // Enters the match brain at slot h of its grid.
  void enterMatch(uint32_t h) { wizard2 = G::kMatchBase + h; }

  // The hash grid is 48 MB of which a file touches little, so it is built lazily: a slot still
  // zero (a built node never has both counts 0) is filled in when the match brain reaches it.
  // Nothing else can read such a slot first: the graphs of the two brains are disjoint, and a
  // clone's source has been visited already (an unvisited node never has the count surplus a
  // clone needs), so the walk and the clone test never see one.
  static constexpr bool kLazyMatchGrid = Traits::kLayout == GridLayout::kHashAndByte;

  [[gnu::always_inline]] void ensureBuilt(Slot s) {
    if constexpr (kLazyMatchGrid) {
      uint32_t counts;
      std::memcpy(&counts, base[s].cxt, sizeof counts);
      if (__builtin_expect(counts == 0, 0)) buildHashNode(s);
    }
  }

  // The hash grid: 2048 trees of 2048 rows at slots 0 .. 4,194,303 (only kHashAndByte has it).
  using HashGrid = kesto::Grid<2048, 2048>;
  static Node hashGridNode(Slot s) {
    return HashGrid::nodeAt<Node>(s - G::kMatchBase, G::kMatchBase, Traits::kFct);
  }

  [[gnu::noinline, gnu::cold]] void buildHashNode(Slot s) { base[s] = hashGridNode(s); }
};

// The pool and its state. One per run; built once and never rebuilt.
template <class Traits>
class Brain {
 public:
  using G = Grids<Traits::kLayout>;

  // True when a pool of `bytes` holds the initial grids and the reserved slots.
  static constexpr bool holdsGrids(uint32_t bytes) {
    return bytes / 12 >= G::kSlots + kReservedSlots;
  }

  // createbrain: allocates the pool (throws No Memory) and builds the grids. The caller checks
  // holdsGrids first.
  explicit Brain(uint32_t bytes) : pool_(bytes) {
    PoolFigures f = poolFigures(bytes);
    s_.base = pool_.as<Node>();
    s_.maxbranch = f.maxbranch;
    s_.limbra = f.limbra;
    s_.addbra = f.addbra;
    flush();
  }

  // Clone thresholds T of the literal and the match brain.
  void setThresholds(int32_t literal, int32_t match) {
    s_.twoT[kLiteral] = 2 * literal;
    s_.twoT[kMatch] = 2 * match;
  }
  int32_t threshold(int b) const { return s_.twoT[b] / 2; }

  BrainState<Traits>& state() { return s_; }
  const BrainState<Traits>& state() const { return s_; }
  // The node at slot s (a hash-grid node is built first if it was not yet).
  Node& at(Slot s) {
    s_.ensureBuilt(s);
    return s_.base[s];
  }
  bool full() const { return s_.addrb >= s_.maxbranch; }

 private:
  // Builds both initial grids and sets the start state.
  void flush() {
    Node* n = s_.base;
    // The hash grid is left zero; BrainState::ensureBuilt fills its nodes on first use.
    if constexpr (Traits::kLayout == GridLayout::kTwoByte) {
      buildByteGrid(n + G::kMatchBase, G::kMatchBase);
    }
    buildByteGrid(n + G::kLiteralBase, G::kLiteralBase);
    s_.wizard = G::kLiteralBase;
    s_.wizard2 = G::kMatchBase;
    s_.addrb = G::kSlots - 1;
  }

  // 256 trees of 256 rows at slot base + i + 256 k, so each tree stands for one preceding byte.
  using ByteGrid = kesto::Grid<256, 256>;
  static void buildByteGrid(Node* n, Slot base) {
    ByteGrid::build(n, base, Traits::kFct);
  }

  kesto::LargeArea pool_;
  BrainState<Traits> s_;
};

}  // namespace kesto::integer_brain
