// What the plain models of the float brain pair (ref08_08b, ref08c_09) share word for word: the
// node space of both brains, the initial grids, the 24-bit coder's narrowing and flush, and the
// learning step with its clone. Each model supplies its release's rules as hooks (the first clone
// test, when a brain may clone, when the soft limit moves, and what it counts along the way).
// Written apart from gen08c_09/, gen08_08b/ and core/ like the models themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "exact_real.h"
#include "ref08c_09.h"
#include "ref_float.h"

namespace kesto::refpair {

using exact::Dyadic;
using exact::ext;
using reffloat::num;
using reffloat::RefNode;
using reffloat::toFloat;

inline const Dyadic& half() {
  static const Dyadic h(false, exact::Natural(1), -1);
  return h;
}

// The ratio r = c / n of a clone, leaving a node with counts s0, s1 by bit y towards a node with
// counts t0, t1, when the count tests hold: the second test n >= c r (s0 + s1) first, then the
// release's first test, firstTest(c, n, r, c r, flimit). nullopt when they refuse.
template <class FirstTest>
std::optional<Dyadic> busyRatio(float s0, float s1, int y, float t0, float t1, float flimit,
                                FirstTest firstTest) {
  const Dyadic c = num(y ? s1 : s0);
  const Dyadic n = ext(num(t0) + num(t1));
  if (n.isZero()) throw std::logic_error("target without weight");
  const Dyadic r = exact::roundQuotientToBits(c, n, 64);
  const Dyadic total = ext(num(s1) + num(s0));
  const Dyadic cr = ext(c * r);
  if (n >= ext(cr * total) && firstTest(c, n, r, cr, flimit)) return r;
  return std::nullopt;
}

// The clone's counts: the target's, each scaled by r.
inline std::pair<float, float> clonedCounts(float t0, float t1, const Dyadic& r) {
  return {toFloat(ext(num(t0) * r)), toFloat(ext(r * num(t1)))};
}

// One brain's bookkeeping; its nodes live in the shared node space from `base` on.
struct Brain {
  uint32_t base = 0;
  uint32_t addrb = 0;
  ref08c_09::PoolLimits lim{};
  float flimit = 0;
  uint32_t wizard = 0;
  bool second = false;
  ref08c_09::BrainStats* st = nullptr;
};

// The node space, the coder and the learning step. Model derives from it and supplies
// firstTest(c, n, r, cr, flimit), cloningAllowed(brain), softLimitMoves(brain), and the
// counters onStep(brain, node) and onClone(brain, node), which count nothing unless it hides them.
template <class Model>
class PairModel {
 public:
  void setBrain2(uint32_t slot) { b2_.wizard = b2_.base + slot; }

  void encode(int ubi, int y) {
    Brain& b = ubi == 0 ? b1_ : b2_;
    const RefNode& n = node(b.wizard);
    const uint32_t xmid = ref08c_09::split(coder_, x1_, x2_, n.cxt[0], n.cxt[1]);
    if (y) {
      x2_ = xmid;
    } else {
      x1_ = xmid + 1;
    }
    learn(b, y);
    while (((x1_ ^ x2_) & 0xFF0000u) == 0) {
      out_.push_back(uint8_t(x2_ >> 16));
      x1_ <<= 8;
      x2_ = (x2_ << 8) + 255;
    }
  }

  void literal(uint8_t c) {
    for (int bit = 7; bit >= 0; --bit) encode(0, (c >> bit) & 1);
  }

  void finish() {
    out_.push_back(uint8_t(x2_ >> 16));
    out_.push_back(uint8_t(x2_ >> 8));
    out_.push_back(uint8_t(x2_));
    for (Brain* b : {&b1_, &b2_}) {
      b->st->flimit = b->flimit;
      b->st->addrb = b->addrb;
      b->st->limbra = b->lim.limbra;
    }
  }

 protected:
  // Brain 1 over `rows` rows of the 256-column grid in a pool of S bytes; its split, pool
  // limits and decision code those of `coder`.
  PairModel(ref08c_09::Release coder, std::vector<uint8_t>& out, uint32_t S, uint32_t rows,
            ref08c_09::PoolLimits lim1, float flimit, ref08c_09::BrainStats& st1,
            ref08c_09::BrainStats& st2)
      : coder_(coder), out_(out) {
    n1_ = S / 16;
    if (n1_ < rows * 256 + 21) throw std::logic_error("pool below the initial graph");
    b1_.lim = lim1;
    b1_.flimit = flimit;
    b1_.addrb = rows * 256 - 1;
    b1_.st = &st1;
    b2_.flimit = flimit;
    b2_.second = true;
    b2_.st = &st2;
    initialGraph(0, 256, rows, 127);
  }

  // Brain 2 as a grid of its own after brain 1's pool, in a pool of 32 MiB.
  void createGridBrain2() {
    b2_.base = n1_;
    b2_.lim = ref08c_09::poolLimits(coder_, 33554432u);
    initialGraph(n1_, 1024, 1024, 511);
    b2_.addrb = 1048576;
  }

  // C columns of a binary tree each, in heap order, node(j, i) at slot j * C + i; rows from
  // `inner` on link to the roots of columns: after a 0 to slot j + 1, after a 1 to slot j - inner.
  void initialGraph(uint32_t base, uint32_t C, uint32_t rows, uint32_t inner) {
    node(base + rows * C - 1);  // the whole graph at once
    for (uint32_t j = 0; j < rows; ++j) {
      for (uint32_t i = 0; i < C; ++i) {
        RefNode& n = node(base + j * C + i);
        if (j < inner) {
          n.ahead[0] = base + (2 * j + 1) * C + i;
          n.ahead[1] = base + (2 * j + 2) * C + i;
        } else {
          n.ahead[0] = base + j + 1;
          n.ahead[1] = base + j - inner;
        }
        n.cxt[0] = n.cxt[1] = 1.0f;
      }
    }
  }

  void onStep(const Brain&, uint32_t) {}
  void onClone(const Brain&, uint32_t) {}

  void learn(Brain& b, int y) {
    Model& m = static_cast<Model&>(*this);
    const uint32_t s = b.wizard;
    m.onStep(b, s);
    const RefNode src = node(s);
    const RefNode target = node(src.ahead[y]);
    const auto firstTest = [&m](const Dyadic& c, const Dyadic& n, const Dyadic& r,
                                const Dyadic& cr, float flimit) {
      return m.firstTest(c, n, r, cr, flimit);
    };
    const std::optional<Dyadic> r = busyRatio(src.cxt[0], src.cxt[1], y, target.cxt[0],
                                              target.cxt[1], b.flimit, firstTest);
    if (r && !m.cloningAllowed(b)) b.st->refused++;
    if (r && m.cloningAllowed(b)) {
      b.addrb++;
      const uint32_t v = b.base + b.addrb;
      RefNode& clone = node(v);
      std::tie(clone.cxt[0], clone.cxt[1]) = clonedCounts(target.cxt[0], target.cxt[1], *r);
      clone.ahead[0] = target.ahead[0];
      clone.ahead[1] = target.ahead[1];
      node(s).ahead[y] = v;
      b.st->clones++;
      m.onClone(b, s);
    }
    if (b.addrb == b.lim.limbra && m.softLimitMoves(b)) {
      b.lim.limbra += b.lim.addbra;
      b.flimit = toFloat(ext(num(b.flimit) + half()));
      b.st->softMoves.push_back(b.lim.limbra);
    }
    RefNode& sn = node(s);
    sn.cxt[y] = toFloat(ext(num(sn.cxt[y]) + num(int64_t{1})));
    b.wizard = sn.ahead[y];
  }

  // The node space: index i < n1_ is brain 1's slot i, n1_ + k brain 2's slot k. Each pool is
  // stored up to its highest slot touched so far (slots are taken in rising order).
  RefNode& node(uint32_t i) {
    std::vector<RefNode>& pool = i < n1_ ? pool1_ : pool2_;
    const size_t k = i < n1_ ? i : i - n1_;
    if (k >= pool.size()) pool.resize(k + 1);
    return pool[k];
  }

  const ref08c_09::Release coder_;
  std::vector<uint8_t>& out_;
  std::vector<RefNode> pool1_, pool2_;
  uint32_t n1_ = 0;
  Brain b1_, b2_;
  uint32_t x1_ = 0, x2_ = 16777215;
};

}  // namespace kesto::refpair
