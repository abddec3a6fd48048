// The engine of the releases 0.8 to 1.0 for the run driver (core/run_driver.h): the run's brains,
// the match stage and the coder, coding block by block. What differs between the releases comes
// from R:
//
//   Settings, Profile               the command line's or header's values, the type profile
//   MatchTraits                     the stage's table, tests and length code (core/match_stage.h)
//   matchParams(profile, settings)  -> MatchTraits::Params
//   Brains                          the run's brains (IntegerBrains below, or the float pair's):
//     Brains(settings)              built once the header is written or read
//     Pair, CoderTraits             the brain pair the stage drives over state(), and its coder
//     setProfile(profile, settings, params)
//                                   the one hook: what the profile sets in the brains before
//                                   the first block (the integer clone thresholds; the float
//                                   match brain, made when the stage runs)
#pragma once

#include <cstdint>

#include "core/arithmetic_coder.h"
#include "core/byte_io.h"
#include "core/integer_brain.h"
#include "core/integer_pair.h"
#include "core/match_stage.h"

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

// The integer brain pool of 0.9B and 1.0 as an engine's brains. R gives BrainTraits, CoderTraits,
// Settings with `memsize` (millions of bytes of pool) and thresholds(profile, settings).
template <class R>
class IntegerBrains : public integer_brain::Brain<typename R::BrainTraits> {
 public:
  using Pool = integer_brain::Brain<typename R::BrainTraits>;
  using Pair = integer_brain::BrainPair<typename R::BrainTraits>;
  using CoderTraits = typename R::CoderTraits;

  // The pool size wraps modulo 2^32; a size that wraps below the grids cannot be used.
  static bool usable(uint32_t memsize) {
    return Pool::holdsGrids(integer_brain::poolBytes(memsize));
  }

  explicit IntegerBrains(const typename R::Settings& s)
      : Pool(integer_brain::poolBytes(s.memsize)) {}

  template <class Params>
  void setProfile(const typename R::Profile& tp, const typename R::Settings& s, const Params&) {
    const Thresholds t = R::thresholds(tp, s);
    this->setThresholds(t.literal, t.match);
  }
};

template <class R>
class BlockEngine {
 public:
  using Brains = typename R::Brains;
  using Stage = MatchStage<typename Brains::Pair, typename R::MatchTraits,
                           typename Brains::CoderTraits>;

  explicit BlockEngine(const typename R::Settings& s) : settings_(s), brains_(s) {}

  void setProfile(const typename R::Profile& tp) {
    params_ = R::matchParams(tp, settings_);
    brains_.setProfile(tp, settings_, params_);
  }

  template <class Meter>
  void encodeBlock(const uint8_t* block, uint32_t n, ByteWriter& out, Meter& progress) {
    stage_.encodeBlock(brains_.state(), coder_, out, block, n, params_, progress);
  }
  void flush(ByteWriter& out) { coder_.flush(out); }

  void start(ByteReader& in) { coder_.start(in); }
  template <class Meter>
  void decodeBlock(uint8_t* block, uint32_t n, ByteReader& in, Meter& progress) {
    stage_.decodeBlock(brains_.state(), coder_, in, block, n, params_, progress);
  }

 private:
  typename R::Settings settings_;
  Brains brains_;
  Stage stage_;
  ArithmeticCoder<typename Brains::CoderTraits> coder_;
  typename R::MatchTraits::Params params_;
};

}  // namespace kesto
