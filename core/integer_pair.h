// The integer brains as the brain pair that the match stage drives (core/match_stage.h).
//
// A pair is a small value: the block loops copy the run's BrainState into one, keep it in
// registers while coding and store it back once per block. Its models read a node's two counts
// once, split the coder's interval with them and learn from the same values.
#pragma once

#include <cstdint>

#include "core/integer_brain.h"

namespace kesto::integer_brain {

// Brain B from the node `cur` on, as a model of core/bit_coding.h. Store is where it learns:
// by default a copy of the pair's state that BrainPair::keep takes back, or (State&) the pair's
// state itself. A unit loop's models copy: referring to the pair's state made that state
// addressable, so it stayed in memory and the unit loops reloaded addrb with an extra
// instruction on every bit. A model for a whole block refers: over that one long loop the
// state's fields are compared in memory directly, fewer instructions than spilled copies cost.
// The decoder learns its bit only after the split, so it fetches both possible next nodes
// meanwhile; the encoder knows the bit and loads the next node at once, in the clone test.
template <class Traits, int B, bool kDecoder, class Store = BrainState<Traits>>
class IntegerModel {
 public:
  IntegerModel(Store s, Slot cur) : s_(s), cur_(cur) {}
  Slot node() const { return cur_; }
  const BrainState<Traits>& state() const { return s_; }

  template <class Coder>
  [[gnu::always_inline]] void split(Coder& coder) {
    if constexpr (B == kMatch) s_.ensureBuilt(cur_);
    Node* base = s_.base;
    node_ = base + cur_;
    if constexpr (kDecoder) {
      __builtin_prefetch(base + node_->ahead[0]);
      __builtin_prefetch(base + node_->ahead[1]);
    }
    c0_ = node_->cxt[0], c1_ = node_->cxt[1];
    coder.split(c1_ * Traits::kProbScale / (c0_ + c1_));
  }

  [[gnu::always_inline]] void update(int y) { cur_ = s_.template learn<B>(*node_, c0_, c1_, y); }

 private:
  Store s_;
  Slot cur_;
  Node* node_ = nullptr;
  uint32_t c0_ = 0, c1_ = 0;
};

template <class Traits>
class BrainPair {
 public:
  using State = BrainState<Traits>;
  template <bool kDecoder>
  using Literal = IntegerModel<Traits, kLiteral, kDecoder>;
  template <bool kDecoder>
  using Match = IntegerModel<Traits, kMatch, kDecoder>;
  template <bool kDecoder>
  using BlockLiteral = IntegerModel<Traits, kLiteral, kDecoder, State&>;

  explicit BrainPair(const State& s) : s_(s) {}
  void store(State& s) const { s = s_; }

  // The literal brain and the match brain from their current nodes on, for one unit;
  // blockLiteral() is the literal brain for a whole block with the match stage off. keep() takes
  // back what a model learned, and the node it reached becomes the brain's current node.
  template <bool kDecoder>
  Literal<kDecoder> literal() {
    return Literal<kDecoder>(s_, s_.wizard);
  }
  template <bool kDecoder>
  Match<kDecoder> match() {
    return Match<kDecoder>(s_, s_.wizard2);
  }
  template <bool kDecoder>
  BlockLiteral<kDecoder> blockLiteral() {
    return BlockLiteral<kDecoder>(s_, s_.wizard);
  }
  template <bool kDecoder>
  void keep(const Literal<kDecoder>& m) {
    s_ = m.state();
    s_.wizard = m.node();
  }
  template <bool kDecoder>
  void keep(const Match<kDecoder>& m) {
    s_ = m.state();
    s_.wizard2 = m.node();
  }
  template <bool kDecoder>
  void keep(const BlockLiteral<kDecoder>& m) {  // it learned in place
    s_.wizard = m.node();
  }

  // Places the match brain on node `entry` of its grid.
  void enter(uint32_t entry) { s_.enterMatch(entry); }

  // Moves the literal brain along n bytes without learning.
  void walk(const uint8_t* p, uint32_t n) {
    Slot cur = s_.wizard;
    for (uint32_t k = 0; k < n; ++k) cur = s_.pupdate(cur, p[k]);
    s_.wizard = cur;
  }

  // Start loading the entry node of a coming unit, and (once it has arrived) its successors.
  void prefetchEntry(uint32_t entry) const {
    __builtin_prefetch(s_.base + State::G::kMatchBase + entry);
  }
  void prefetchEntryNext(uint32_t entry) const {
    const Node& e = s_.base[State::G::kMatchBase + entry];
    __builtin_prefetch(s_.base + e.ahead[0]);
    __builtin_prefetch(s_.base + e.ahead[1]);
  }

 private:
  State s_;
};

}  // namespace kesto::integer_brain
