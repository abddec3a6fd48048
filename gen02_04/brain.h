// The single floating-point DMC brain of releases 0.2 to 0.4.
//
// Node array: slots 0..65,535 are the static order-1 grid (`mbuf`; rows 0..254 of 256 nodes are
// used, the last 256 never), slots 65,536 + k are pool slot k. The pool holds memsize / 16 slots;
// clones take pool slots 1, 2, 3, … (slot 0 is never used) and the brain is rebuilt from the
// grid right after the update that fills pool slot memsize / 16 - 19. That timing is part of the
// archive format, so it follows the slot count, never the node's size in memory.
//
// Arithmetic: weights are floats; every intermediate (the ratio, the clone's share, sums and
// comparisons) is a long double with a 64-bit significand, rounded to float only where stored.
// The probability and the coder's split take shorter double steps where those provably give the
// same integer (near_split.h).
#pragma once

#include <cstdint>

#include "core/arithmetic_coder.h"
#include "core/float_node.h"
#include "core/large_area.h"
#include "gen02_04/near_split.h"

namespace gen02_04 {

using kesto::FloatNode;

constexpr uint32_t kGridSlots = 65536;  // mbuf, including its 256 unused entries
constexpr uint32_t kMinPoolSlots = 21;   // smaller pools could not clone even once

template <class Gen>
class Brain {
 public:
  // memsize: pool bytes. limit and factor: the clone thresholds as stored in the header.
  Brain(uint32_t memsize, int limit, int factor)
      : area_((size_t{kGridSlots} + memsize / 16) * sizeof(FloatNode)),
        node_(area_.as<FloatNode>()),
        maxbranch_(kGridSlots + memsize / 16 - 20),
        limit_(static_cast<float>(limit)),
        factor_(static_cast<float>(factor)) {
    flush();
  }

  // Rebuilds the initial graph; the pool's old clones are simply abandoned.
  void flush() {
    kesto::buildOrder1Grid(node_, 0, Gen::kInitCount);
    wizard_ = 0;
    addrb_ = kGridSlots;
    ++flushes_;
  }

  // Probability of a 1 in the current state: the ratio c1 / (c0 + c1), and for the integer
  // coder that ratio times 4095, truncated.
  typename Gen::Coder::Prob p() const {
    const FloatNode& s = node_[wizard_];
    if constexpr (Gen::Coder::kForm == kesto::ProbForm::kP12) {
      return p12(s.cxt[0], s.cxt[1]);
    } else {
      return exactRatio(s.cxt[0], s.cxt[1]);
    }
  }

  // coder.split(p()), by double steps where they decide (see near_split.h).
  template <class Coder>
  void split(Coder& coder) const {
    if constexpr (Gen::Coder::kForm == kesto::ProbForm::kReal) {
      const FloatNode& s = node_[wizard_];
      splitNear(coder, s.cxt[0], s.cxt[1]);
    } else {
      coder.split(p());
    }
  }

  // Learns bit y in the current state, clones its successor when the transition is busy, moves
  // on, and rebuilds when the pool is full. a and b are the coded-byte and whole-byte counts
  // that scale 0.4's clone.
  void update(int y, uint32_t a, uint32_t b) {
    FloatNode& s = node_[wizard_];
    const float c = s.cxt[y];
    if (c >= limit_) {
      FloatNode& t = node_[s.ahead[y]];
      long double total = static_cast<long double>(t.cxt[0]) + t.cxt[1];
      if (total >= busyTotal(s, c)) clone(s, t, y, c, total, a, b);
    }
    s.cxt[y] = static_cast<float>(static_cast<long double>(s.cxt[y]) + 1.0L);
    wizard_ = s.ahead[y];
    // The next node's successors are the next bit's candidates: start loading both now, so the
    // miss overlaps this bit's coding instead of following it.
    const FloatNode& next = node_[wizard_];
    __builtin_prefetch(&node_[next.ahead[0]]);
    __builtin_prefetch(&node_[next.ahead[1]]);
    if (addrb_ > maxbranch_) flush();
  }

  // The learning step of the brains whose clone rule reads no coder counts.
  void update(int y) { update(y, 0, 0); }

  // Places the brain on node `slot` without learning: a walk along known bits, or a start node
  // chosen by a match stage.
  void moveTo(uint32_t slot) { wizard_ = slot; }

  // Inspection, for tests.
  uint32_t wizard() const { return wizard_; }
  uint32_t addrb() const { return addrb_; }
  uint32_t maxbranch() const { return maxbranch_; }
  uint64_t flushes() const { return flushes_; }  // including the first build
  const FloatNode& node(uint32_t slot) const { return node_[slot]; }

 private:
  // The target total at which a transition counts as busy: the count plus the margin, or (with
  // kSourceTotalTest) the source state's own total before this step.
  long double busyTotal(const FloatNode& s, float c) const {
    if constexpr (Gen::kSourceTotalTest) {
      (void)c;
      return static_cast<long double>(s.cxt[0]) + s.cxt[1];
    } else {
      (void)s;
      return static_cast<long double>(c) + static_cast<long double>(factor_);
    }
  }

  void clone(FloatNode& s, FloatNode& t, int y, float c, long double total, uint32_t a,
             uint32_t b) {
    long double r = static_cast<long double>(c) / total;
    FloatNode& n = node_[++addrb_];
    n.ahead[0] = t.ahead[0];
    n.ahead[1] = t.ahead[1];
    s.ahead[y] = addrb_;
    long double share0 = static_cast<long double>(t.cxt[0]) * r;
    n.cxt[0] = static_cast<float>(share0);
    n.cxt[1] = static_cast<float>(r * t.cxt[1]);
    if constexpr (Gen::kTargetKeeps) {
      (void)a, (void)b;
    } else if constexpr (Gen::kScaledClone) {
      long double w = static_cast<long double>(a / (b + 1));
      t.cxt[0] = static_cast<float>(t.cxt[0] - share0 * w);
      t.cxt[1] = static_cast<float>(t.cxt[1] - w * n.cxt[1]);
    } else {
      (void)a, (void)b;
      t.cxt[0] = static_cast<float>(t.cxt[0] - share0);
      t.cxt[1] = static_cast<float>(static_cast<long double>(t.cxt[1]) - n.cxt[1]);
    }
  }

  kesto::LargeArea area_;
  FloatNode* node_;
  uint32_t wizard_ = 0;
  uint32_t addrb_ = kGridSlots;
  uint64_t flushes_ = 0;
  uint32_t maxbranch_;
  // Small integers, exact in any format; floats so that the per-bit tests load them with one
  // short instruction instead of an 80-bit load.
  float limit_;
  float factor_;
};

}  // namespace gen02_04
