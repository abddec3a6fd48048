// The floating-point DMC brain of releases 0.2 to 0.7b: one node array holding the initial grid
// and the clone pool, a current state and a bump cursor.
//
// Node array: with the grid outside the pool, slots 0 .. C*C - 1 are the static grid area
// (`mbuf`; for the 256-column grid rows 0..254 are used, the last 256 slots never) and slot
// C*C + k is pool slot k; with the grid inside the pool (0.7b), slot k is pool slot k and the
// grid fills the first ones. A pool of S bytes holds S / 16 slots; the cursor (the slot taken
// last) starts at the grid placement's start slot, and maxbranch is pool slot S / 16 - 20. That
// timing is part of the archive format, so it follows the slot count, never the node's size in
// memory.
//
// Brain traits (each release derives from the one it amends):
//   Coder      coder width and probability form; a real form's precision must be Real
//   Real       working precision of every intermediate (the ratio, the clone test and shares,
//              sums and the count step): long double (64-bit significand) or double (53-bit);
//              values are rounded to float only where stored
//   kInitCount both counts of every node of a fresh grid
//   Clone      the clone rule (clone_rules.h)
//   Grid       the initial graph and where it lies (GridPlace)
//   kPoolFull  what a full pool does (PoolFull)
// With long double, the probability and the coder's split take shorter double steps where those
// provably give the same integer (near_split.h).
//
// Brain owns the pool; its BrainState base is everything else, a small value that a block loop
// may copy to a local and store back.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/arithmetic_coder.h"
#include "core/clone_rules.h"
#include "core/float_node.h"
#include "core/grid.h"
#include "core/large_area.h"
#include "core/near_split.h"

namespace kesto::float_brain {

using kesto::FloatNode;

constexpr uint32_t kMinPoolSlots = 21;  // smaller pools could not clone even once
constexpr uint32_t kReservedSlots = 20;  // slots beyond maxbranch

// Where a grid lies and where the cursor starts, in pool slots.
//   G            the grid (core/grid.h)
//   InPool       the grid occupies the pool's first slots instead of a static area of C × C
//                slots before the pool
//   StartCursor  the pool slot the cursor starts at: slot 0 (never used) before a static grid,
//                the slot after the grid in the pool
//   Lazy         a static grid too large to build at every rebuild (4096 columns, 256 MiB): its
//                nodes are built a page at a time when first reached, and a rebuild only
//                forgets which pages were built (LazyGrid)
template <class G, bool InPool, uint32_t StartCursor = InPool ? G::kNodes : 0, bool Lazy = false>
struct GridPlace {
  static_assert(!(Lazy && InPool), "only a static grid is built lazily");
  using Grid = G;
  static constexpr bool kInPool = InPool;
  static constexpr bool kLazy = Lazy;
  static constexpr uint32_t kStartCursor = StartCursor;
  // The node slot of pool slot 0.
  static constexpr uint32_t kPoolBase = InPool ? 0 : G::kColumns * G::kColumns;
};

using StaticOrder1 = GridPlace<kesto::Order1Grid, false>;  // 0.2 to 0.7 brain 1
using PooledOrder1 = GridPlace<kesto::Order1Grid, true>;   // 0.7b brain 1
using LazyMatch4096 = GridPlace<kesto::Grid<4096, 4096>, false, 0, true>;  // 0.7 brain 2

constexpr uint32_t kGridSlots = StaticOrder1::kPoolBase;  // mbuf, including its 256 unused slots

enum class PoolFull {
  kFlushAtOnce,     // rebuild right after the step that passes maxbranch
  kFlushAtByteEnd,  // keep cloning to the end of the byte, then rebuild and replay (0.7b)
};

// The defaults of every float brain.
struct FloatBrainTraits {
  using Real = long double;
  using Grid = StaticOrder1;
  static constexpr PoolFull kPoolFull = PoolFull::kFlushAtOnce;
};

// The replay of a rebuild at block position `pos` (0.7b): m is memsize × 20,000 taken modulo
// 2^32 as a signed number; the length is the first of m, m - 16, m - 32, … that is positive and
// below pos, else 0.
constexpr uint32_t replayLength(int32_t m, uint32_t pos) {
  if (m <= 0) return 0;
  if (static_cast<uint32_t>(m) < pos) return static_cast<uint32_t>(m);
  return pos > 16 ? (pos - 1) / 16 * 16 : 0;  // m is a multiple of 16
}
constexpr int32_t replayBase(uint32_t memsize) { return static_cast<int32_t>(memsize * 20000u); }

// Which pages of a lazily built grid the current build has filled: page k (nodes 256k ..
// 256k + 255, one 4 KiB memory page) is built when its mark equals the build's epoch. A rebuild
// takes the next epoch, which forgets every page at once without touching the grid, whose
// pages may hold a former build's nodes; a page is rebuilt whole when the brain first reaches
// a node of it. The marks take 4 bytes per 4 KiB page (256 KiB for 4096 columns).
template <class G, bool Lazy>
struct LazyGrid {
  static constexpr size_t markBytes() { return 0; }
  LazyGrid(uint32_t*) {}
  static void forget() {}
  template <class Node, class Count>
  static void ensureBuilt(Node*, uint32_t, Count) {}
};

template <class G>
struct LazyGrid<G, true> {
  static constexpr uint32_t kPageShift = 8;
  static constexpr uint32_t kPageNodes = 1u << kPageShift;
  static constexpr uint32_t kPages = G::kNodes / kPageNodes;
  static_assert(G::kNodes % kPageNodes == 0, "whole pages");
  static constexpr size_t markBytes() { return size_t{kPages} * sizeof(uint32_t); }

  // marks: kPages zeroed marks; epoch 0 is never a build's.
  explicit LazyGrid(uint32_t* marks) : marks_(marks) {}

  void forget() {
    if (__builtin_expect(++epoch_ == 0, 0)) {  // after 2^32 - 1 rebuilds, clear the marks
      for (uint32_t k = 0; k < kPages; ++k) marks_[k] = 0;
      epoch_ = 1;
    }
  }

  // Builds the page of grid node `slot` if the current build has not yet; pool slots
  // (slot >= kNodes) pass.
  template <class Node, class Count>
  [[gnu::always_inline]] void ensureBuilt(Node* node, uint32_t slot, Count count) const {
    if (slot < G::kNodes && __builtin_expect(marks_[slot >> kPageShift] != epoch_, 0))
      buildPage(node, slot >> kPageShift, count);
  }

 private:
  template <class Node, class Count>
  [[gnu::noinline, gnu::cold]] void buildPage(Node* node, uint32_t page, Count count) const {
    const uint32_t first = page << kPageShift;
    for (uint32_t k = first; k < first + kPageNodes; ++k)
      node[k] = G::template nodeAt<Node>(k, 0, count);
    marks_[page] = epoch_;
  }

  uint32_t* marks_;
  uint32_t epoch_ = 0;
};

// The brain's state and every step of it, the pool excepted: a small value that a coding loop
// can copy to a local, so that the cursor, the state and the limits stay in registers while the
// nodes are written, and store back once per block.
template <class Traits>
class BrainState : private LazyGrid<typename Traits::Grid::Grid, Traits::Grid::kLazy> {
  using Lazy = LazyGrid<typename Traits::Grid::Grid, Traits::Grid::kLazy>;

 public:
  using Real = typename Traits::Real;
  using Place = typename Traits::Grid;
  using Clone = typename Traits::Clone;
  using Prob = typename Traits::Coder::Prob;
  static constexpr kesto::ProbForm kForm = Traits::Coder::kForm;
  static constexpr bool kExtended = std::is_same<Real, long double>::value;
  static_assert(kExtended || std::is_same<Real, double>::value, "64- or 53-bit significand");
  static_assert(kForm == kesto::ProbForm::kP12 ? kExtended : std::is_same<Prob, Real>::value,
                "the coder narrows in the brain's precision");

  // True when a pool of `bytes` can hold the grid placed in it and one clone.
  static constexpr bool holds(uint32_t bytes) {
    return bytes / 16 >= Place::kStartCursor + kMinPoolSlots;
  }
  // The nodes of a pool of `bytes`, the static grid area included.
  static constexpr size_t areaNodes(uint32_t bytes) {
    return size_t{Place::kPoolBase} + bytes / 16;
  }

  // node: areaNodes(poolBytes) nodes. poolBytes: pool bytes (holds() must be true). limit and
  // factor: the clone thresholds as stored in the header. memsize: the replay base of the
  // byte-end rebuild (0.7b). marks: markBytes() zeroed bytes of a lazily built grid.
  BrainState(FloatNode* node, uint32_t poolBytes, int limit, int factor, uint32_t memsize,
             uint32_t* marks = nullptr)
      : Lazy(marks),
        node_(node),
        maxbranch_(Place::kPoolBase + poolBytes / 16 - kReservedSlots),
        limit_(static_cast<float>(limit)),
        factor_(static_cast<float>(factor)),
        replay_(replayBase(memsize)) {
    flush();
  }

  // Rebuilds the initial graph; the pool's old clones are simply abandoned. A lazy grid is
  // only forgotten, to be rebuilt where it is reached.
  void flush() {
    if constexpr (Place::kLazy) {
      Lazy::forget();
    } else {
      Place::Grid::build(node_, 0, Traits::kInitCount);
    }
    wizard_ = 0;
    addrb_ = kStartSlot;
    ++flushes_;
  }

  // Probability of a 1 in the current state: the ratio c1 / (c0 + c1), and for the integer
  // coder that ratio times 4095, truncated.
  Prob p() const {
    const FloatNode& s = current();
    if constexpr (kForm == kesto::ProbForm::kP12) {
      return p12(s.cxt[0], s.cxt[1]);
    } else if constexpr (kExtended) {
      return exactRatio(s.cxt[0], s.cxt[1]);
    } else {
      return nearRatio(s.cxt[0], s.cxt[1]);
    }
  }

  // coder.split(p()), by double steps where they decide (see near_split.h).
  template <class Coder>
  void split(Coder& coder) const {
    if constexpr (kForm == kesto::ProbForm::kReal && kExtended) {
      const FloatNode& s = current();
      splitNearFolded(coder, s.cxt[0], s.cxt[1]);
    } else {
      coder.split(p());
    }
  }

  // Learns bit y in the current state, clones its successor when the transition is busy, moves
  // on, and with kFlushAtOnce rebuilds when the pool is full. a and b are the coded-byte and
  // whole-byte counts that scale 0.4's clone.
  void update(int y, uint32_t a, uint32_t b) {
    learn<false>(y, a, b);
    if constexpr (Traits::kPoolFull == PoolFull::kFlushAtOnce) {
      if (addrb_ > maxbranch_) flush();
    }
  }

  // The learning step of the brains whose clone rule reads no coder counts.
  void update(int y) { update(y, 0, 0); }

  // kFlushAtByteEnd: called after the last bit (posbit 0) of every byte the brain codes or
  // learns. A pool filled during the byte is rebuilt and re-taught the bytes of `block` before
  // `pos` (the first position of the literal or match being handled), replayLength of them.
  void endOfByte(const uint8_t* block, uint32_t pos) {
    static_assert(Traits::kPoolFull == PoolFull::kFlushAtByteEnd, "a byte-end rebuild");
    if (__builtin_expect(addrb_ > maxbranch_, 0)) recover(block, pos);
  }

  // The end of a byte the brain coded or learned, at block position `pos`: the rebuild of
  // kFlushAtByteEnd, nothing otherwise.
  [[gnu::always_inline]] void byteDone(const uint8_t* block, uint32_t pos) {
    if constexpr (Traits::kPoolFull == PoolFull::kFlushAtByteEnd) endOfByte(block, pos);
  }

  // nupdate: the learning step of a replay, which clones only while the cursor is before
  // maxbranch and never rebuilds.
  void nupdate(int y) { learn<true>(y, 0, 0); }

  // Places the brain on node `slot` without learning: a walk along known bits, or a start node
  // chosen by a match stage.
  void moveTo(uint32_t slot) { wizard_ = slot; }

  // Inspection, for tests.
  uint32_t wizard() const { return wizard_; }
  uint32_t addrb() const { return addrb_; }
  uint32_t maxbranch() const { return maxbranch_; }
  uint64_t flushes() const { return flushes_; }  // including the first build
  const FloatNode& node(uint32_t slot) const { return node_[slot]; }  // as stored: see ensureBuilt
  // Builds the node at `slot` if it lies in a lazy grid page not yet built; a brain placed on a
  // grid node directly calls this before reading it.
  void ensureBuilt(uint32_t slot) const { Lazy::ensureBuilt(node_, slot, Traits::kInitCount); }
  static constexpr size_t markBytes() { return Lazy::markBytes(); }
  static constexpr uint32_t kStartSlot = Place::kPoolBase + Place::kStartCursor;

 private:
  // The node of the current state. With a lazy grid every node read goes through ensureBuilt:
  // the current state (reached by a link or placed directly) and the clone test's target, which
  // is also the clone's source; a clone's successors are links, checked when reached. Pool
  // slots are written by a clone before anything links to them.
  const FloatNode& current() const {
    ensureBuilt(wizard_);
    return node_[wizard_];
  }

  // The clone reads the target's counts from the node again (storedCount) rather than keeping
  // them from the busy test. The busy test of 0.2 to 0.4 reads the source count again too,
  // rather than storing and reloading the one the limit test took (the later rules' code is
  // left as it was).
  static constexpr bool kRereadCount = kExtended && Clone::kShare != TargetShare::kKeeps;

  // One learning step without the pool check; a replay step clones only while the cursor is
  // before maxbranch. Always inlined: left to itself the compiler made it a call per bit in
  // 0.7b's literal coder (+17% instructions compressing book1).
  template <bool Replay>
  [[gnu::always_inline]] void learn(int y, uint32_t a, uint32_t b) {
    ensureBuilt(wizard_);
    FloatNode& s = node_[wizard_];
    const float c = s.cxt[y];
    if (c >= limit_ && (!Replay || addrb_ < maxbranch_)) {
      ensureBuilt(s.ahead[y]);
      FloatNode& t = node_[s.ahead[y]];
      const Real total = static_cast<Real>(t.cxt[0]) + t.cxt[1];
      if (Clone::busy(s, kRereadCount ? storedCount<Real>(s.cxt[y]) : static_cast<Real>(c), total,
                      static_cast<Real>(limit_), static_cast<Real>(factor_)))
        clone(s, t, y, c, total, a, b);
    }
    s.cxt[y] = static_cast<float>(static_cast<Real>(s.cxt[y]) + Real{1});
    wizard_ = s.ahead[y];
    ensureBuilt(wizard_);
    // The next node's successors are the next bit's candidates: start loading both now, so the
    // miss overlaps this bit's coding instead of following it.
    const FloatNode& next = node_[wizard_];
    __builtin_prefetch(&node_[next.ahead[0]]);
    __builtin_prefetch(&node_[next.ahead[1]]);
  }

  void clone(FloatNode& s, FloatNode& t, int y, float c, Real total, uint32_t a, uint32_t b) {
    const Real r = static_cast<Real>(c) / total;
    FloatNode& n = node_[++addrb_];
    n.ahead[0] = t.ahead[0];
    n.ahead[1] = t.ahead[1];
    s.ahead[y] = addrb_;
    const Real share0 = storedCount<Real>(t.cxt[0]) * r;
    n.cxt[0] = static_cast<float>(share0);
    n.cxt[1] = static_cast<float>(r * storedCount<Real>(t.cxt[1]));
    if constexpr (Clone::kShare == TargetShare::kLosesScaled) {
      const Real w = static_cast<Real>(a / (b + 1));
      t.cxt[0] = static_cast<float>(t.cxt[0] - share0 * w);
      t.cxt[1] = static_cast<float>(t.cxt[1] - w * n.cxt[1]);
    } else if constexpr (Clone::kShare == TargetShare::kLoses) {
      (void)a, (void)b;
      t.cxt[0] = static_cast<float>(t.cxt[0] - share0);
      t.cxt[1] = static_cast<float>(static_cast<Real>(t.cxt[1]) - n.cxt[1]);
    } else {
      (void)a, (void)b;
    }
  }

  // dmcrecover: the rebuild of a full pool at a byte end and the replay after it.
  [[gnu::noinline, gnu::cold]] void recover(const uint8_t* block, uint32_t pos) {
    flush();
    for (uint32_t k = pos - replayLength(replay_, pos); k < pos; ++k) {
      for (int i = 7; i >= 0; --i) nupdate((block[k] >> i) & 1);
    }
  }

  FloatNode* node_;
  uint32_t wizard_ = 0;
  uint32_t addrb_ = kStartSlot;
  uint64_t flushes_ = 0;
  uint32_t maxbranch_;
  // Small integers, exact in any format; floats so that the per-bit tests load them with one
  // short instruction instead of an 80-bit load.
  float limit_;
  float factor_;
  int32_t replay_;  // memsize × 20,000 modulo 2^32, signed
};

// The pool of a brain, a base so that it is allocated before the state is built in it.
template <bool Lazy>
struct BrainArea {
  BrainArea(size_t nodes, size_t) : area(nodes * sizeof(FloatNode)) {}
  uint32_t* marks() const { return nullptr; }
  kesto::LargeArea area;
};

// With a lazy grid, the page marks as well.
template <>
struct BrainArea<true> {
  BrainArea(size_t nodes, size_t markBytes) : area(nodes * sizeof(FloatNode)), marks_(markBytes) {}
  uint32_t* marks() const { return marks_.as<uint32_t>(); }
  kesto::LargeArea area;
  kesto::LargeArea marks_;
};

// createbrain: the pool and the state built in it.
template <class Traits>
class Brain : private BrainArea<Traits::Grid::kLazy>, public BrainState<Traits> {
  using Area = BrainArea<Traits::Grid::kLazy>;

 public:
  using State = BrainState<Traits>;

  // poolBytes: pool bytes (holds() must be true). limit and factor: the clone thresholds as
  // stored in the header. memsize: the replay base of the byte-end rebuild (0.7b).
  Brain(uint32_t poolBytes, int limit, int factor, uint32_t memsize = 0)
      : Area(State::areaNodes(poolBytes), State::markBytes()),
        State(Area::area.template as<FloatNode>(), poolBytes, limit, factor, memsize,
              Area::marks()) {}
  Brain(const Brain&) = delete;
  Brain& operator=(const Brain&) = delete;

  State& state() { return *this; }
  const State& state() const { return *this; }
};

}  // namespace kesto::float_brain
