// The inner-loop parameters of kesto09b: its brains, match stage and coder, as traits of the
// generation 1.0 components.
//
//   brains  count unit 256, 8-bit probabilities (cxt[1] · 256 / (cxt[0] + cxt[1]), 0 … 256),
//           two byte grids: the literal brain's in slots 0 … 65,535, the match brain's in
//           65,536 … 131,071
//   match   a 65,536-entry table indexed by two bytes at a per-type offset and shift; every unit
//           is entered, and a candidate needs only lzctx + 1
//   coder   24 bits, p8, one shift at most per bit, three flush bytes
#pragma once

#include <cstdint>

#include "core/arithmetic_coder.h"
#include "core/detect.h"
#include "gen08c_09/lzp_hash.h"
#include "gen10/brain.h"
#include "gen10/match.h"

namespace gen09b {

struct Brain09b {
  static constexpr uint16_t kFct = 256;
  static constexpr uint32_t kProbScale = 256;
  static constexpr gen10::GridLayout kLayout = gen10::GridLayout::kTwoByte;
};

struct Match09b {
  static constexpr int kTableBits = 16;
  static constexpr uint32_t kCandidateSlack = 1;
  static constexpr uint32_t kFirstEntered = 0;

  // 0.9's table index (gen08c_09/lzp_hash.h); bytes before the block start count as 0.
  static uint32_t hash(const uint8_t* b, uint32_t pos, const gen10::MatchParams& m) {
    return gen08c_09::hash09(b, pos, m.lzback, m.lzshift, m.exeat == kesto::kExeatDictionary);
  }
};

using Coder = kesto::Coder09b;

}  // namespace gen09b
