// The kesto09 release for the run driver (core/run_driver.h):
//
//   kesto09 c memsize limit 0 in out        compress without the LZP stage
//   kesto09 c memsize limit 1 step in out   compress with it, `step` bytes per LZ step
//   kesto09 d archive                       restore the file named inside `archive`
//
// memsize 2 … 65535 (millions of bytes of brain 1's pool), limit 1 … 255 (both brains' first clone
// margin), step 1 … 255.
//
// Archive: filesize (8 bytes LE), memsize (2 bytes LE), limit (1), LZ (1), the step (1, only with
// LZ 1), NameRecord, profile byte (1), then one coder stream over all blocks of 55,000,000 bytes,
// ending with the coder's three bytes. Brain 2 (4,194,304 bytes) starts as a copy of brain 1's
// first 65,536 nodes and is entered at the LZP hash's slot.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/arithmetic_coder.h"
#include "core/detect.h"
#include "core/grid.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen08c_09/engine.h"
#include "gen08c_09/float_pair.h"
#include "gen08c_09/match08.h"
#include "gen08c_09/profiles.h"
#include "gen08c_09/texts.h"

namespace gen08c_09 {

struct Brains09 {
  using Pool = Pool09;
  using Coder = kesto::Coder09;
  using LiteralGrid = kesto::Grid<256, 256>;
  static constexpr bool kMatchCopies = true;
  static constexpr uint32_t kMatchPoolBytes = 4194304;
};

// Elapsed seconds as 0.9 takes them: the milliseconds as a float, divided by 1000.
inline double seconds09(int64_t elapsedMs) {
  return static_cast<double>(static_cast<float>(elapsedMs) / 1000.0f);
}

struct Release09 : FloatRelease<Brains09, false> {
  using BrainTraits = Brains09;
  using MatchTraits = Match09;
  using Profile = TypeProfile09;
  using Engine = FloatEngine<Release09>;

  static constexpr std::string_view kName = "0.9";
  static constexpr uint32_t kBlockSize = 55000000;
  static constexpr std::string_view kBanner = texts::kBanner09;
  static std::string_view usage() { return texts::kUsage09; }

  // A restore's meter moves two steps a line.
  static constexpr kesto::ProgressPolicy kProgress = {
      {100, kesto::ProgressLine::kSpeed, texts::kPack09, false},
      {79, kesto::ProgressLine::kNamesWhere, texts::kUnpack, false, 2}};
  static constexpr kesto::ClosingPolicy kClosing = {texts::kClosing09, texts::kClosing09, true};
  static double seconds(int64_t elapsedMs) { return seconds09(elapsedMs); }

  static constexpr const kesto::ProfileTable<Profile>& kProfileTable = kProfileTable09;
  static bool callTransform(const Profile& tp) { return tp.exeat == kesto::kExeatCalls; }

  static Hash09Params matchParams(const Profile& tp, const Settings& s) {
    return hash09Params(tp, s);
  }
};

}  // namespace gen08c_09
