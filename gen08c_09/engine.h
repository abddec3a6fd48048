// The engine of kesto08c to kesto09 for the run driver (core/run_driver.h), the block engine over
// the float brain pair, and what the four releases' command lines and headers share. What differs
// comes from R:
//
//   BrainTraits, MatchTraits        the pair's limits and coder (gen08c_09/float_pair.h), the
//                                   stage's table, tests and decision code (gen08c_09/match08.h)
//   matchParams(profile, settings)  -> MatchTraits::Params
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/arithmetic_coder.h"
#include "core/block_engine.h"
#include "core/byte_io.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/match_stage.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen08c_09/float_pair.h"
#include "gen08c_09/match08.h"
#include "gen08c_09/texts.h"

namespace gen08c_09 {

// Brain 1's pool: memsize millions of bytes, a 32-bit product, so large sizes wrap.
constexpr uint32_t poolBytes(uint32_t memsize) {
  return static_cast<uint32_t>(uint64_t{memsize} * 1000000u);
}

struct Settings {
  uint32_t memsize = 0;  // millions of bytes of brain 1's pool
  uint32_t limit = 0;    // both brains' first clone margin
  uint32_t lz = 0;       // 1: the LZP stage runs
  uint32_t avan = 0;     // bytes per LZ step (LZ 1 only)
};

// The float brain pair of a run as the block engine's brains (core/block_engine.h).
template <class Traits>
class FloatRunBrains : public FloatBrains<Traits> {
 public:
  using Pair = FloatPair<Traits>;
  using CoderTraits = typename Traits::Coder;

  explicit FloatRunBrains(const Settings& s)
      : FloatBrains<Traits>(poolBytes(s.memsize), s.lz == 1, s.limit) {}

  // Brain 2 is made before the first block coded with the stage, which is the first block.
  template <class Profile, class Params>
  void setProfile(const Profile&, const Settings&, const Params& m) {
    if (m.lz) this->createMatch();
  }
};

template <class R>
struct WithFloatBrains : R {
  using Brains = FloatRunBrains<typename R::BrainTraits>;
};

template <class R>
using FloatEngine = kesto::BlockEngine<WithFloatBrains<R>>;

// What the four releases share: the command line, the settings line and the header fields, 32 bits
// wide each in 0.8c (kWide) and 16, 8, 8, 8 bits in the others. kWholeValues (0.8, 0.8b): the LZ
// switch keeps its whole value and the memory size may reach 2^31.
template <class Traits, bool kWide, bool kWholeValues = false>
struct FloatRelease {
  static constexpr int kSizeBytes = 8;
  static constexpr bool kStoresName = true;
  static constexpr bool kTypeByte = true;
  static constexpr bool kBannerBothModes = true;
  static constexpr uint32_t kMinMemsize = 2;
  static constexpr uint32_t kMaxMemsize = kWholeValues ? 2147483648u : 65535;

  using Settings = gen08c_09::Settings;

  // A pool size that wraps below brain 1's initial graph cannot be used.
  static bool usable(uint32_t memsize) {
    return FloatBrains<Traits>::usable(gen08c_09::poolBytes(memsize));
  }

  // The header keeps the switch's low byte (all of it in 0.8 and 0.8b); 0.9's progress lines
  // print argument 6, whichever name it is.
  static constexpr kesto::FourNumberRules kRules = {kMinMemsize, kMaxMemsize,
                                                    kWholeValues ? 0xFFFFFFFFu : 0xFFu};
  static kesto::RunCommand<Settings> parseArgs(int argc, char** argv) {
    return kesto::parseFourNumbers<Settings>(argc, argv, kRules, usable);
  }
  static std::vector<kesto::WordRange> wordRanges() { return kesto::fourNumberRanges(kRules); }

  static void printSettings(const Settings& s) {
    kesto::printSettingsLine({texts::kMemory, texts::kLimit, texts::kLzEnabled, texts::kLzDisabled},
                             s.memsize, s.limit, s.lz == 1, s.avan);
  }

  static void writeFields(kesto::ByteWriter& out, const Settings& s) {
    out.putLE(s.memsize, kWide ? 4 : 2);
    out.putLE(s.limit, kWide ? 4 : 1);
    out.putLE(s.lz, kWide ? 4 : 1);
    if (s.lz == 1) out.putLE(s.avan, kWide ? 4 : 1);
  }

  // The compressor writes LZ 0 or 1, a step of at least 1 with LZ 1 and a memory size whose pool
  // holds the graph; anything else cannot be coded (a step of 0 would never advance).
  static Settings readFields(kesto::ByteReader& in) {
    Settings s;
    s.memsize = static_cast<uint32_t>(kesto::getLE(in, kWide ? 4 : 2));
    s.limit = static_cast<uint32_t>(kesto::getLE(in, kWide ? 4 : 1));
    s.lz = static_cast<uint32_t>(kesto::getLE(in, kWide ? 4 : 1));
    if (s.lz > 1) kesto::failDamaged(in.name(), "its LZ switch is neither 0 nor 1");
    if (s.lz == 1) {
      s.avan = static_cast<uint32_t>(kesto::getLE(in, kWide ? 4 : 1));
      if (s.avan == 0) kesto::failDamaged(in.name(), "its LZ step is 0");
    }
    if (s.memsize < kMinMemsize || (kWholeValues && s.memsize > kMaxMemsize) ||
        !usable(s.memsize))
      kesto::failDamaged(in.name(), "its memory size cannot hold the brains");
    return s;
  }
  static uint64_t poolBytes(const Settings& s) { return gen08c_09::poolBytes(s.memsize); }
};

}  // namespace gen08c_09
