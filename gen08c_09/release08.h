// The kesto08c, kesto08d and kesto08e releases for the run driver (core/run_driver.h):
//
//   kesto08c c memsize limit 0 in out        compress without the LZP stage
//   kesto08c c memsize limit 1 step in out   compress with it, `step` bytes per LZ step
//   kesto08c d archive                       restore the file named inside `archive`
//
// memsize 2 … 65535 (millions of bytes of brain 1's pool), limit 1 … 255 (both brains' first
// clone margin), step 1 … 255.
//
// Archive: filesize (8 bytes LE), memsize, limit, LZ and (LZ 1 only) the step, 4 bytes LE each in
// 0.8c and 2, 1, 1, 1 bytes in 0.8d and 0.8e, then the NameRecord, the profile byte and one coder
// stream over all blocks of 67,108,864 bytes, ending with the coder's three bytes. Brain 2
// (33,554,432 bytes) has its own graph of 1024 ten-bit trees, entered at the profile's start
// node. A restore of 0.8c applies the extension rules to the stored name again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/arithmetic_coder.h"
#include "core/detect.h"
#include "core/float_node.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen08c_09/engine.h"
#include "gen08c_09/float_pair.h"
#include "gen08c_09/match08.h"
#include "gen08c_09/profiles08.h"
#include "gen08c_09/texts.h"

namespace gen08c_09 {

template <class P>
struct Brains08 {
  using Pool = P;
  using Coder = kesto::Coder24;
  using LiteralGrid = kesto::Order1Grid;
  static constexpr bool kMatchCopies = false;
  static constexpr uint32_t kMatchPoolBytes = 33554432;
};

// V: kName, kBanner, kUsage, Pool, MatchTraits, kWide (32-bit header fields), kProfileTable.
template <class V>
struct Release08 : FloatRelease<Brains08<typename V::Pool>, V::kWide> {
  using Base = FloatRelease<Brains08<typename V::Pool>, V::kWide>;
  using Settings = typename Base::Settings;
  using BrainTraits = Brains08<typename V::Pool>;
  using MatchTraits = typename V::MatchTraits;
  using Profile = TypeProfile08;
  using Engine = FloatEngine<Release08>;

  static constexpr std::string_view kName = V::kName;
  static constexpr uint32_t kBlockSize = 67108864;
  static constexpr std::string_view kBanner = V::kBanner;
  static std::string_view usage() { return V::kUsage; }

  // With LZ the line names the input only.
  static kesto::ProgressPolicy progress(const Settings& s) {
    const kesto::ProgressForm unpack{79, kesto::ProgressLine::kNamesWhere, texts::kUnpack, false};
    if (s.lz == 1)
      return {{100, kesto::ProgressLine::kNameBytes, texts::kPackMatches, false}, unpack};
    return {{100, kesto::ProgressLine::kNamesBytes, texts::kPackLiterals, false}, unpack};
  }
  static constexpr kesto::ClosingPolicy kClosing = {texts::kClosing08, texts::kClosing08, false};
  static double seconds(int64_t elapsedMs) { return static_cast<double>(elapsedMs) / 1000.0; }

  static constexpr const kesto::ProfileTable<Profile>& kProfileTable = V::kProfileTable;
  static bool callTransform(const Profile& tp) { return tp.exeat == kesto::kExeatCalls; }
  static int storedType(int code, std::string_view extension, const std::string& archiveName) {
    return V::storedType(code, extension, archiveName);
  }

  static MatchParams matchParams(const Profile& tp, const Settings& s) {
    auto m = kesto::baseMatchParams<MatchParams>(s.lz == 1, s.avan, tp);
    m.ri1 = tp.ri1, m.ri2 = tp.ri2, m.ri3 = tp.ri3;
    m.gsis1 = tp.gsis1, m.gsis2 = tp.gsis2, m.gsis3 = tp.gsis3;
    m.gl2 = tp.gl2, m.gl3 = tp.gl3;
    m.di1 = tp.di1, m.di2 = tp.di2, m.di3 = tp.di3;
    m.esis1 = tp.esis1, m.esis2 = tp.esis2;
    m.el2 = tp.el2, m.el3 = tp.el3;
    return m;
  }
};

// 0.8d and 0.8e restore the stored byte as it is.
struct StoredByte {
  static int storedType(int code, std::string_view, const std::string&) { return code; }
};

struct V08c {
  static constexpr std::string_view kName = "0.8c";
  static constexpr std::string_view kBanner = texts::kBanner08c;
  static constexpr std::string_view kUsage = texts::kUsage08c;
  using Pool = Pool08c;
  using MatchTraits = Match08c;
  static constexpr bool kWide = true;
  static constexpr const kesto::ProfileTable<TypeProfile08>& kProfileTable = kProfileTable08c;
  static int storedType(int code, std::string_view extension, const std::string& archiveName) {
    return restoredProfile08c(code, extension, archiveName);
  }
};

struct V08d : StoredByte {
  static constexpr std::string_view kName = "0.8d";
  static constexpr std::string_view kBanner = texts::kBanner08d;
  static constexpr std::string_view kUsage = texts::kUsage08d;
  using Pool = Pool08d;
  using MatchTraits = Match08d;
  static constexpr bool kWide = false;
  static constexpr const kesto::ProfileTable<TypeProfile08>& kProfileTable = kProfileTable08d;
};

struct V08e : StoredByte {
  static constexpr std::string_view kName = "0.8e";
  static constexpr std::string_view kBanner = texts::kBanner08e;
  static constexpr std::string_view kUsage = texts::kUsage08e;
  using Pool = Pool08e;
  using MatchTraits = Match08e;
  static constexpr bool kWide = false;
  static constexpr const kesto::ProfileTable<TypeProfile08>& kProfileTable = kProfileTable08e;
};

using Release08c = Release08<V08c>;
using Release08d = Release08<V08d>;
using Release08e = Release08<V08e>;

}  // namespace gen08c_09
