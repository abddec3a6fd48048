// The single brain of 0.2 to 0.4 as a model of core/bit_coding.h. Its learning step also takes
// the coder's shifted-byte count and the whole bytes coded so far, which scale 0.4's clone; it
// reads them when the step runs, between narrowing and shift.
#pragma once

#include <cstdint>

#include "core/float_brain.h"

namespace gen02_04 {

using kesto::float_brain::BrainState;

template <class Gen, class Coder>
struct CountedBrain {
  BrainState<Gen>& brain;
  const Coder& coder;
  const uint32_t& done;

  void split(Coder& c) const { brain.split(c); }
  void update(int y) { brain.update(y, static_cast<uint32_t>(coder.shifted), done); }
};

}  // namespace gen02_04
