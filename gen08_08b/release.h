// The kesto08 and kesto08b releases for the run driver (core/run_driver.h), as settings of the
// kesto08c components (gen08c_09/):
//
//   kesto08 c memsize limit 0 in out        compress without the LZP stage
//   kesto08 c memsize limit 1 step in out   compress with it, `step` bytes per LZ step
//   kesto08 d archive                       restore the file named inside `archive`
//
// memsize 2 … 2,147,483,648 (millions of bytes of brain 1's pool, the product wrapping in 32
// bits; a pool too small for the initial graph is refused), limit 1 … 255, step 1 … 255; the
// whole values are checked and stored.
//
// Archive: filesize (8 bytes LE), memsize, limit, LZ and (LZ 1 only) the step, 4 bytes LE each,
// then the NameRecord and one coder stream over all blocks of 67,108,864 bytes, ending with the
// coder's three bytes. No profile is stored: both directions choose it from the name's extension
// alone, so every archive restores (kesto08b's content rules are left out for that reason).
//
// Where they differ from kesto08c: the first clone test forms (c r) / n in 0.8 and r r in 0.8b;
// 0.8's brain 1 learns along a match's bytes, 0.8b's only walks them; a block's bytes 0, 1 and 2
// are always literals, with no table entry and no progress check; 0.8 chooses its profile before
// brain 1 is built, 0.8b at the first block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/arithmetic_coder.h"
#include "core/detect.h"
#include "core/grid.h"
#include "core/progress.h"
#include "gen08_08b/texts.h"
#include "gen08c_09/engine.h"
#include "gen08c_09/float_pair.h"
#include "gen08c_09/match08.h"
#include "gen08c_09/profiles08.h"
#include "gen08c_09/release08.h"
#include "gen08c_09/texts.h"

namespace gen08_08b {

using gen08c_09::TypeProfile08;

// 0.8c's pair with the release's first clone test and walk.
template <bool kOverN, bool kLearnsAlong>
struct Brains {
  using Pool = gen08c_09::Pool08c;
  using Coder = kesto::Coder24;
  using LiteralGrid = kesto::Order1Grid;
  static constexpr bool kMatchCopies = false;
  static constexpr uint32_t kMatchPoolBytes = 33554432;
  static constexpr bool kFirstTestOverN = kOverN;
  static constexpr bool kWalkLearns = kLearnsAlong;
};

// 0.8c's table, candidate test and decision code; the first three bytes of a block are literals.
struct Match : gen08c_09::Match08c {
  static constexpr uint32_t kFirstTried = 3;
};

// V: kName, kBanner, kUsage, kOverN, kLearnsAlong, kTypeBeforeBrains, kLzDisabled,
// kMatchProgress (divisor, line, format with LZ), kUnpackClosing.
template <class V>
struct Release : gen08c_09::FloatRelease<Brains<V::kOverN, V::kLearnsAlong>, true, true> {
  using Base = gen08c_09::FloatRelease<Brains<V::kOverN, V::kLearnsAlong>, true, true>;
  using Settings = typename Base::Settings;
  using BrainTraits = Brains<V::kOverN, V::kLearnsAlong>;
  using MatchTraits = Match;
  using Profile = TypeProfile08;
  using Engine = gen08c_09::FloatEngine<Release>;

  static constexpr bool kTypeByte = false;
  static constexpr bool kTypeBeforeBrains = V::kTypeBeforeBrains;
  static constexpr std::string_view kName = V::kName;
  static constexpr uint32_t kBlockSize = 67108864;
  static constexpr std::string_view kBanner = V::kBanner;
  static std::string_view usage() { return V::kUsage; }

  static void printSettings(const Settings& s) {
    kesto::printSettingsLine({texts::kMemory, texts::kLimit, texts::kLzEnabled, V::kLzDisabled},
                             s.memsize, s.limit, s.lz == 1, s.avan);
  }

  static kesto::ProgressPolicy progress(const Settings& s) {
    namespace t = gen08c_09::texts;
    const kesto::ProgressForm unpack{79, kesto::ProgressLine::kNamesWhere, t::kUnpack, false};
    if (s.lz == 1) return {V::kMatchProgress, unpack};
    return {{100, kesto::ProgressLine::kNamesBytes, t::kPackLiterals, false}, unpack};
  }
  static constexpr kesto::ClosingPolicy kClosing = {texts::kCompressed, V::kUnpackClosing, false};
  static double seconds(int64_t elapsedMs) { return static_cast<double>(elapsedMs) / 1000.0; }

  // Whole names only: no content rules, nothing stored.
  static constexpr const kesto::ProfileTable<Profile>& kProfileTable =
      gen08c_09::kProfileTable08;
  // In 0.8 the driver's own test, the extension being exe, EXE, dll or DLL, picks exactly the
  // rows that carry exeat; 0.8b asks the profile.
  static bool callTransform(const Profile& tp) { return tp.exeat == kesto::kExeatCalls; }

  static gen08c_09::MatchParams matchParams(const Profile& tp, const Settings& s) {
    return gen08c_09::Release08c::matchParams(tp, s);
  }
};

struct V08 {
  static constexpr std::string_view kName = "0.8";
  static constexpr std::string_view kBanner = texts::kBanner08;
  static constexpr std::string_view kUsage = texts::kUsage08;
  static constexpr bool kOverN = true, kLearnsAlong = true, kTypeBeforeBrains = true;
  static constexpr const char* kLzDisabled = texts::kLzDisabled08;
  // With LZ a line at every 1/1000, in the literal line's form.
  static constexpr kesto::ProgressForm kMatchProgress = {
      1000, kesto::ProgressLine::kNamesBytes, gen08c_09::texts::kPackLiterals, false};
  static constexpr const char* kUnpackClosing = texts::kDecompressed;
};

struct V08b {
  static constexpr std::string_view kName = "0.8b";
  static constexpr std::string_view kBanner = texts::kBanner08b;
  static constexpr std::string_view kUsage = texts::kUsage08b;
  static constexpr bool kOverN = false, kLearnsAlong = false, kTypeBeforeBrains = false;
  static constexpr const char* kLzDisabled = texts::kLzDisabled08b;
  static constexpr kesto::ProgressForm kMatchProgress = {
      100, kesto::ProgressLine::kNameBytes, gen08c_09::texts::kPackMatches, false};
  static constexpr const char* kUnpackClosing = texts::kCompressed;
};

using Release08 = Release<V08>;
using Release08b = Release<V08b>;

}  // namespace gen08_08b
