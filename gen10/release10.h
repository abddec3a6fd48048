// The kesto10 release for the run driver (core/run_driver.h):
//
//   kesto10 c memsize in out    compress `in` into `out` with memsize million bytes of brains
//   kesto10 d archive           restore the file named inside `archive`
//
// Archive: filesize (8 bytes LE), memsize (2 bytes LE), NameRecord, type code (1 byte), then
// one coder stream over all blocks of 100,000,000 bytes, ending with the coder's four bytes.
// The type profile sets the clone multiplier and the whole match stage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/arithmetic_coder.h"
#include "core/block_engine.h"
#include "core/byte_io.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen10/profiles.h"
#include "gen10/texts.h"
#include "gen10/traits.h"

namespace gen10 {

struct Release10 : kesto::StoredTypeRelease {
  using BrainTraits = Brain10;
  using MatchTraits = Match10;
  using CoderTraits = kesto::Coder10;
  using Profile = TypeProfile;

  static constexpr std::string_view kName = "1.0";
  static constexpr uint32_t kBlockSize = 100000000;
  static constexpr std::string_view kBanner = texts::kBanner;
  static constexpr kesto::ProgressPolicy kProgress = {
      {25, kesto::ProgressLine::kSpeed64, texts::kPack, false},
      {25, kesto::ProgressLine::kNamesWhere64, texts::kUnpack, false}};
  static constexpr kesto::ClosingPolicy kClosing = {texts::kClosing, texts::kClosing, true};
  static constexpr int32_t kMinMemsize = 55, kMaxMemsize = 65535;

  struct Settings {
    uint32_t memsize = 0;  // millions of bytes of brain pool
  };
  using Brains = kesto::IntegerBrains<Release10>;
  using Engine = kesto::BlockEngine<Release10>;

  static std::string_view usage() { return texts::kUsage; }

  static std::vector<kesto::WordRange> wordRanges() { return {{kMinMemsize, kMaxMemsize}}; }

  static kesto::RunCommand<Settings> parseArgs(int argc, char** argv) {
    int32_t memsize = 0;
    if (argc > 3 && argv[1][0] == 'c' && kesto::isDigit(argv[2][0]))
      memsize = kesto::scanDecimal(argv[2]);
    if (argc < 3 || argc > 5) kesto::failUsage();
    const char mode = argv[1][0];
    if (mode != 'c' && mode != 'd') kesto::failUsage();
    kesto::RunCommand<Settings> cmd;
    if (mode == 'c') {
      if (memsize < kMinMemsize || memsize > kMaxMemsize) kesto::failUsage();
      if (argc != 5) kesto::failUsage();  // no output name
      if (!Brains::usable(static_cast<uint32_t>(memsize))) kesto::failUsage();
      cmd.compress = true;
      cmd.settings.memsize = static_cast<uint32_t>(memsize);
      cmd.inArg = 3, cmd.outArg = 4, cmd.progressArg = 4;
    } else if (argc != 3) {
      kesto::failUsage();
    }
    return cmd;
  }

  // Completed by the type name that detection prints.
  static void printSettings(const Settings& s) { std::printf(texts::kMemory, s.memsize); }

  static void writeFields(kesto::ByteWriter& out, const Settings& s) { out.putLE(s.memsize, 2); }

  static Settings readFields(kesto::ByteReader& in) {
    Settings s;
    s.memsize = static_cast<uint32_t>(kesto::getLE(in, 2));
    if (!Brains::usable(s.memsize))
      kesto::failDamaged(in.name(), "its memory size cannot hold the brains");
    return s;
  }
  static uint64_t poolBytes(const Settings& s) { return kesto::integer_brain::poolBytes(s.memsize); }

  static constexpr const kesto::ProfileTable<Profile>& kProfileTable = gen10::kProfileTable;
  static bool callTransform(const Profile& tp) { return tp.exeat == kExeatCalls; }

  static MatchParams matchParams(const Profile& tp, const Settings&) {
    return kesto::baseMatchParams(tp.lz == 1, tp.avan, tp);
  }

  static kesto::Thresholds thresholds(const Profile& tp, const Settings&) {
    return kesto::Thresholds{tp.multiplier * int32_t{Brain10::kFct}, int32_t{Brain10::kFct}};
  }

  static double seconds(int64_t elapsedMs) { return static_cast<double>(elapsedMs) / 1000.0; }
};

}  // namespace gen10
