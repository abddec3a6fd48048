// The engine of the integer releases (kesto09b, kesto10) for the run driver (core/run_driver.h):
// the brain pool, the match stage and the coder of one run, coding block by block. What differs
// between the releases comes from R:
//
//   BrainTraits, MatchTraits, CoderTraits  inner-loop parameters (core/integer_brain.h,
//                                          core/match_stage.h, core/arithmetic_coder.h)
//   Settings with `memsize`                millions of bytes of pool
//   matchParams(profile, settings)         -> MatchTraits::Params
//   thresholds(profile, settings)          -> Thresholds
#pragma once

#include <cstdint>

#include "core/arithmetic_coder.h"
#include "core/byte_io.h"
#include "core/failure.h"
#include "core/integer_brain.h"
#include "core/integer_pair.h"
#include "core/match_stage.h"
#include "core/progress.h"

namespace kesto {

// What 0.9B and 1.0 have in common: a 64-bit filesize, the stored name, the stored type code and
// the banner in both directions.
struct StoredTypeRelease {
  static constexpr int kSizeBytes = 8;
  static constexpr bool kStoresName = true;
  static constexpr bool kTypeByte = true;
  static constexpr bool kBannerBothModes = true;
};

// Clone thresholds T of the literal and the match brain.
struct Thresholds {
  int32_t literal = 0;
  int32_t match = 0;
};

template <class R>
class IntegerEngine {
 public:
  using Pool = integer_brain::Brain<typename R::BrainTraits>;
  using Stage = MatchStage<integer_brain::BrainPair<typename R::BrainTraits>,
                           typename R::MatchTraits, typename R::CoderTraits>;

  // The pool size wraps modulo 2^32; a size that wraps below the grids cannot be used.
  static bool usable(uint32_t memsize) { return Pool::holdsGrids(integer_brain::poolBytes(memsize)); }

  explicit IntegerEngine(const typename R::Settings& s)
      : settings_(s), brain_(integer_brain::poolBytes(s.memsize)) {}

  void setProfile(const typename R::Profile& tp) {
    const Thresholds t = R::thresholds(tp, settings_);
    brain_.setThresholds(t.literal, t.match);
    params_ = R::matchParams(tp, settings_);
  }

  template <class Meter>
  void encodeBlock(const uint8_t* block, uint32_t n, ByteWriter& out, Meter& progress) {
    stage_.encodeBlock(brain_.state(), coder_, out, block, n, params_, progress);
  }
  void flush(ByteWriter& out) { coder_.flush(out); }

  void start(ByteReader& in) { coder_.start(in); }
  template <class Meter>
  void decodeBlock(uint8_t* block, uint32_t n, ByteReader& in, Meter& progress) {
    stage_.decodeBlock(brain_.state(), coder_, in, block, n, params_, progress);
  }

 private:
  typename R::Settings settings_;
  Pool brain_;
  Stage stage_;
  ArithmeticCoder<typename R::CoderTraits> coder_;
  typename R::MatchTraits::Params params_;
};

}  // namespace kesto
