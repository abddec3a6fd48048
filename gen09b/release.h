// The kesto09b release for the run driver (core/run_driver.h):
//
//   kesto09b c memsize limit 0 in out        compress without the match stage
//   kesto09b c memsize limit 1 step in out   compress with it, `step` bytes per length step
//   kesto09b d archive                       restore the file named inside `archive`
//
// memsize 3 … 65535 (millions of bytes of brain pool), limit 1 … 255 (the literal brain's clone
// threshold is limit · 256), step 1 … 255.
//
// Archive: filesize (8 bytes LE), memsize (2 bytes LE), limit (1), LZ (1), the step (1, only
// with LZ 1), NameRecord, type code (1), then one coder stream over all blocks of 57,000,000
// bytes, ending with the coder's three bytes. The type profile only sets the match hash, the
// context test and the call transform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/block_engine.h"
#include "core/byte_io.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen09b/profiles.h"
#include "gen09b/settings.h"
#include "gen09b/texts.h"

namespace gen09b {

struct Release09b : kesto::StoredTypeRelease {
  using BrainTraits = Brain09b;
  using MatchTraits = Match09b;
  using CoderTraits = Coder;
  using Profile = TypeProfile;

  static constexpr std::string_view kName = "0.9B";
  static constexpr uint32_t kBlockSize = 57000000;
  static constexpr std::string_view kBanner = texts::kBanner;
  // The lines of kesto10, every 50th of the file.
  static constexpr kesto::ProgressPolicy kProgress = {
      {50, kesto::ProgressLine::kSpeed64, texts::kPack, false},
      {50, kesto::ProgressLine::kNamesWhere64, texts::kUnpack, false}};
  static constexpr kesto::ClosingPolicy kClosing = {texts::kClosing, texts::kClosing, true};
  static constexpr uint32_t kMinMemsize = 3, kMaxMemsize = 65535;

  struct Settings {
    uint32_t memsize = 0;  // millions of bytes of brain pool
    uint32_t limit = 0;    // literal clone threshold in count units
    uint32_t lz = 0;       // 1: the match stage runs
    uint32_t avan = 0;     // bytes per match length step (LZ 1 only)
  };
  using Brains = kesto::IntegerBrains<Release09b>;
  using Engine = kesto::BlockEngine<Release09b>;

  static std::string_view usage() { return texts::kUsage; }

  static constexpr kesto::FourNumberRules kRules = {kMinMemsize, kMaxMemsize, 0xFFFFFFFFu};
  static kesto::RunCommand<Settings> parseArgs(int argc, char** argv) {
    return kesto::parseFourNumbers<Settings>(argc, argv, kRules, Brains::usable);
  }
  static std::vector<kesto::WordRange> wordRanges() { return kesto::fourNumberRanges(kRules); }

  static void printSettings(const Settings& s) {
    kesto::printSettingsLine({texts::kMemory, texts::kLimit, texts::kLzEnabled, texts::kLzDisabled},
                             s.memsize, s.limit, s.lz == 1, s.avan);
  }

  static void writeFields(kesto::ByteWriter& out, const Settings& s) {
    out.putLE(s.memsize, 2);
    out.put(s.limit);
    out.put(s.lz);
    if (s.lz == 1) out.put(s.avan);
  }

  // The compressor writes LZ 0 or 1 and, with 1, a step of at least 1; anything else has no
  // meaning (a step of 0 would never advance).
  static Settings readFields(kesto::ByteReader& in) {
    Settings s;
    s.memsize = static_cast<uint32_t>(kesto::getLE(in, 2));
    s.limit = static_cast<uint32_t>(in.get());
    s.lz = static_cast<uint32_t>(in.get());
    if (s.lz > 1) kesto::failDamaged(in.name(), "its LZ switch is neither 0 nor 1");
    if (s.lz == 1) {
      s.avan = static_cast<uint32_t>(in.get());
      if (s.avan == 0) kesto::failDamaged(in.name(), "its LZ step is 0");
    }
    if (!Brains::usable(s.memsize))
      kesto::failDamaged(in.name(), "its memory size cannot hold the brains");
    return s;
  }
  static uint64_t poolBytes(const Settings& s) { return kesto::integer_brain::poolBytes(s.memsize); }

  static constexpr const kesto::ProfileTable<Profile>& kProfileTable = gen09b::kProfileTable;
  static bool callTransform(const Profile& tp) { return tp.exeat == kesto::kExeatCalls; }

  static MatchParams matchParams(const Profile& tp, const Settings& s) {
    return gen08c_09::hash09Params(tp, s);
  }

  static kesto::Thresholds thresholds(const Profile&, const Settings& s) {
    constexpr int32_t kFct = Brain09b::kFct;
    return kesto::Thresholds{static_cast<int32_t>(s.limit) * kFct, kFct};
  }

  static double seconds(int64_t elapsedMs) { return static_cast<double>(elapsedMs) * 0.001; }
};

}  // namespace gen09b
