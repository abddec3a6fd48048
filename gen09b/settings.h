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
#include "core/integer_brain.h"
#include "core/match_stage.h"
#include "gen08c_09/lzp_hash.h"

namespace gen09b {

struct Brain09b {
  static constexpr uint16_t kFct = 256;
  static constexpr uint32_t kProbScale = 256;
  static constexpr kesto::integer_brain::GridLayout kLayout = kesto::integer_brain::GridLayout::kTwoByte;
};

// The match stage values of a 0.9B run: 1.0's and the two-byte hash's offset and shift.
struct MatchParams : kesto::MatchParams {
  // The bytes at pos - lzback (low) and pos - lzback + 1 (high), shifted right by lzshift.
  // lzback >= 2, so both lie before pos.
  uint32_t lzback = 0, lzshift = 0;
};

struct Match09b : kesto::ContextTest<1>, kesto::GammaLength {
  using Params = MatchParams;
  static constexpr int kTableBits = 16;
  static constexpr uint32_t kFirstTried = 0;
  static constexpr uint32_t kFirstEntered = 0;

  // 0.9's table index (gen08c_09/lzp_hash.h); bytes before the block start count as 0.
  static uint32_t hash(const uint8_t* b, uint32_t pos, const MatchParams& m) {
    return gen08c_09::hash09(b, pos, m.lzback, m.lzshift, m.exeat == kesto::kExeatDictionary);
  }
  // The match brain starts at the hash's slot of its grid.
  static uint32_t entry(const uint8_t*, uint32_t, const MatchParams&, uint32_t h) { return h; }
};

using Coder = kesto::Coder09b;

}  // namespace gen09b
