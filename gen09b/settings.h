// The inner-loop parameters of kesto09b: its brains, match stage and coder, as traits of the
// integer brain and the match stage in core/.
//
//   brains  count unit 256, 8-bit probabilities (cxt[1] · 256 / (cxt[0] + cxt[1]), 0 … 256),
//           two byte grids: the literal brain's in slots 0 … 65,535, the match brain's in
//           65,536 … 131,071
//   match   0.9's: a 65,536-entry table indexed by two bytes at a per-type offset and shift;
//           every unit is entered, and a candidate needs only lzctx + 1
//   coder   24 bits, p8, one shift at most per bit, three flush bytes
#pragma once

#include <cstdint>

#include "core/arithmetic_coder.h"
#include "core/detect.h"
#include "core/integer_brain.h"
#include "core/match_stage.h"
#include "gen08c_09/match08.h"

namespace gen09b {

struct Brain09b {
  static constexpr uint16_t kFct = 256;
  static constexpr uint32_t kProbScale = 256;
  static constexpr kesto::integer_brain::GridLayout kLayout = kesto::integer_brain::GridLayout::kTwoByte;
};

// The match stage of 0.9 (gen08c_09/match08.h) over the integer brains.
using MatchParams = gen08c_09::Hash09Params;
using Match09b = gen08c_09::Match09;

using Coder = kesto::Coder09b;

}  // namespace gen09b
