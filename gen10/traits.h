// The inner-loop traits of kesto10: its brains' count unit, probability form and grids, and its
// match stage's table, hash and tests (core/integer_brain.h, core/match_stage.h).
#pragma once

#include <cstdint>

#include "core/detect.h"
#include "core/integer_brain.h"
#include "core/match_stage.h"

namespace gen10 {

using kesto::integer_brain::GridLayout;
using kesto::ContextTest;
using kesto::GammaLength;
using kesto::MatchParams;

struct Brain10 {
  static constexpr uint16_t kFct = 64;
  static constexpr uint32_t kProbScale = 4095;
  static constexpr GridLayout kLayout = GridLayout::kHashAndByte;
};

struct Match10 : ContextTest<3>, GammaLength {
  using Params = MatchParams;
  static constexpr int kTableBits = 22;
  static constexpr uint32_t kFirstTried = 0;
  static constexpr uint32_t kFirstEntered = 4;

  static uint32_t hash(const uint8_t* b, uint32_t pos, const MatchParams& m) {
    if (m.exeat == kesto::kExeatDictionary && pos >= 3)
      return 4 * (b[pos - 2] >> 6) + (b[pos - 1] >> 6);
    if (pos < 3) return 170;
    // ((170·32 + b3)·32 + b2)·32 + b1 mod 2^22: overlapping terms, added.
    return (((170u * 32 + b[pos - 3]) * 32 + b[pos - 2]) * 32 + b[pos - 1]) &
           ((1u << kTableBits) - 1);
  }
  // The match brain starts at the hash's slot of its grid.
  static uint32_t entry(const uint8_t*, uint32_t, const MatchParams&, uint32_t h) { return h; }
};

}  // namespace gen10
