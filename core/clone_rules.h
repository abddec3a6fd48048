// The clone rules of the floating-point brains: when a transition is busy enough for its target
// to be cloned, and what the target keeps of its counts.
//
// With s the current node, c = s.cxt[y] before the step, t = s.ahead[y], T = t.cxt[0] + t.cxt[1],
// r = c / T and W = s.cxt[0] + s.cxt[1], each step in the brain's working precision Real:
//
//   rule              busy when                                     target          releases
//   CloneMargin       c >= limit, T >= c + factor                   loses the share 0.2 to 0.3a
//   CloneScaled       as CloneMargin                                loses w × share 0.4
//   CloneMarginKeeps  as CloneMargin                                keeps           0.5b
//   CloneSourceTotal  c >= limit, T >= W                            keeps           0.6
//   CloneRuleA        c >= limit, T >= (c × r) × W                  keeps           0.6b
//   CloneRuleB        c >= limit + (c × r) / T, T >= (c × r) × W    keeps           0.6c to 0.7b
//
// Every rule asks c >= limit (rule B's margin only adds to it: with c >= 1 the quotient
// (c × r) / T is never negative, and infinite or undefined when T is 0), so the brain tests
// that first, in float, before it loads the target; busy() is the rest of the test. limit and
// factor are small integers, exact in any format.
#pragma once

#include <type_traits>

#include "core/float_node.h"

namespace kesto::float_brain {

enum class TargetShare {
  kLoses,        // the target loses the clone's counts
  kLosesScaled,  // the target loses w = A / (B + 1) times the clone's counts
  kKeeps,        // the target keeps its counts
};

// A node's count in precision Real. In long double it is read from the node again (a volatile
// read) rather than taken from where an earlier step left it: the split holds the counts in SSE
// registers, and the x87 steps would otherwise take them from there through a store and a reload
// each, or keep them on the x87 stack to be popped unused on every step that does not clone.
template <class Real>
inline Real storedCount(const float& count) {
  if constexpr (std::is_same<Real, long double>::value) {
    return static_cast<Real>(*static_cast<const volatile float*>(&count));
  } else {
    return static_cast<Real>(count);
  }
}

template <class Real>
inline Real sourceTotal(const kesto::FloatNode& s) {
  return storedCount<Real>(s.cxt[0]) + storedCount<Real>(s.cxt[1]);
}

struct CloneMargin {
  static constexpr TargetShare kShare = TargetShare::kLoses;
  template <class Real>
  static bool busy(const kesto::FloatNode&, Real c, Real total, Real /*limit*/, Real factor) {
    return total >= c + factor;
  }
};

struct CloneScaled : CloneMargin {
  static constexpr TargetShare kShare = TargetShare::kLosesScaled;
};

struct CloneMarginKeeps : CloneMargin {
  static constexpr TargetShare kShare = TargetShare::kKeeps;
};

struct CloneSourceTotal {
  static constexpr TargetShare kShare = TargetShare::kKeeps;
  template <class Real>
  static bool busy(const kesto::FloatNode& s, Real, Real total, Real, Real) {
    return total >= sourceTotal<Real>(s);
  }
};

struct CloneRuleA {
  static constexpr TargetShare kShare = TargetShare::kKeeps;
  template <class Real>
  static bool busy(const kesto::FloatNode& s, Real c, Real total, Real, Real) {
    const Real r = c / total;
    return total >= (c * r) * sourceTotal<Real>(s);
  }
};

struct CloneRuleB {
  static constexpr TargetShare kShare = TargetShare::kKeeps;
  template <class Real>
  static bool busy(const kesto::FloatNode& s, Real c, Real total, Real limit, Real) {
    const Real r = c / total;
    const Real cr = c * r;
    return c >= limit + cr / total && total >= cr * sourceTotal<Real>(s);
  }
};

}  // namespace kesto::float_brain
