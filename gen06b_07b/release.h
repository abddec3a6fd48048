// The releases 0.6b, 0.6c, 0.7 and 0.7b for the run driver (core/run_driver.h):
//
//   kesto c memsize limit 0 in out          match stage off
//   kesto c memsize limit 1 step in out     match stage on, lengths in units of step
//   kesto d input output                    0.6b
//   kesto d input                           0.6c, 0.7, 0.7b: the output takes the stored name
//
// Archive: see gen06b_07b/codec.h. From 0.6c on the extension of the name picks the profile in
// both directions (nothing of it is stored).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/byte_io.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen06b_07b/codec.h"
#include "gen06b_07b/profiles.h"
#include "gen06b_07b/settings.h"

namespace gen06b_07b {

template <class Gen>
struct ReleaseBase {
  static constexpr const Release& row() { return releaseRow(Gen::kRelease); }

  using Settings = Header;  // its filesize is the driver's
  using Profile = gen06b_07b::Profile;

  static constexpr std::string_view kName = row().name;
  static constexpr std::string_view kBanner = row().banner;
  static constexpr bool kBannerBothModes = true;
  static constexpr int kSizeBytes = 8;
  static constexpr bool kStoresName = Gen::kStoresName;
  static constexpr bool kTypeByte = false;
  static constexpr uint32_t kBlockSize = 0;
  static constexpr kesto::ProgressPolicy kProgress = {
      {100, kesto::ProgressLine::kNamesBytes, "pack %s %d bytes to %s %d bytes, ratio %f\r", false},
      {79, kesto::ProgressLine::kNamesWhere, "unpack %s to %s %d / %d bytes\r", false}};
  static constexpr kesto::ClosingPolicy kClosing = {
      "%s (%ld bytes) compress to %s (%ld bytes) in %1.2f s.\n",
      "%s (%ld bytes) decompress to %s (%ld bytes) in %1.2f s.\n", false};

  static std::string_view usage() { return row().usage; }
  static double seconds(int64_t elapsedMs) { return static_cast<double>(elapsedMs) / 1000.0; }

  // A restore of 0.6b with the match stage reports every 1000th.
  static kesto::ProgressPolicy progress(const Header& h) {
    kesto::ProgressPolicy p = kProgress;
    if (h.lz == 1) p.unpack.divisor = Gen::kUnpackDivisorLz;
    return p;
  }

  // The words parseArgs takes: memsize, limit, LZ switch and step.
  static std::vector<kesto::WordRange> wordRanges() {
    const kesto::WordRange byte{kesto::kMinByteSetting, kesto::kMaxByteSetting};
    return {{0, kMaxMemsize}, byte, {0, 1}, byte};
  }

  // c memsize limit 0 in out, c memsize limit 1 step in out; d in out (0.6b) or d in.
  static kesto::RunCommand<Settings> parseArgs(int argc, char** argv) {
    const int given = argc - 1;
    const int restoreArgs = Gen::kStoresName ? 2 : 3;
    if (given < restoreArgs || given > 7) kesto::failUsage();
    const char mode = argv[1][0];
    kesto::RunCommand<Settings> cmd;
    if (mode == 'd') {
      if (given != restoreArgs) kesto::failUsage();
      cmd.inArg = 2, cmd.outArg = Gen::kStoresName ? 0 : 3, cmd.progressArg = 2;
      return cmd;
    }
    if (mode != 'c' || (given != 6 && given != 7)) kesto::failUsage();
    Header& h = cmd.settings;
    h.memsize = number(argv[2]);
    h.limit = number(argv[3]);
    h.lz = number(argv[4]);
    // Six arguments go with LZ 0, seven with LZ 1.
    if (h.lz != static_cast<uint32_t>(given - 6)) kesto::failUsage();
    if (h.lz == 1) h.avan = number(argv[5]);
    if (h.memsize > kMaxMemsize || !inByteRange(h.limit) || (h.lz == 1 && !inByteRange(h.avan)))
      kesto::failUsage();
    if (!usableMemsize<Gen>(h.memsize)) kesto::failUsage();  // a pool without room for a clone
    cmd.compress = true;
    cmd.inArg = argc - 2, cmd.outArg = argc - 1, cmd.progressArg = argc - 2;
    return cmd;
  }

  static void printSettings(const Header& h) {
    kesto::printSettingsLine({" memory=%d MBytes", " limit=%d", " LZ enabled step %d \n",
                              " LZ disabled\n"},
                             h.memsize, h.limit, h.lz == 1, h.avan);
  }

  static void writeFields(kesto::ByteWriter& out, const Header& h) {
    gen06b_07b::writeFields(out, h);
  }
  static Header readFields(kesto::ByteReader& in) { return gen06b_07b::readFields<Gen>(in); }
  static uint64_t poolBytes(const Header& h) { return gen06b_07b::poolBytes(h.memsize); }

  // The session's models, table and block buffer over the whole file; 0.6b's context is fixed.
  struct Engine : kesto::WholeFileEngine<Header, Session<Gen>> {
    explicit Engine(const Header& h) : Engine(h, kFixed06b) {}
    Engine(const Header& h, const Profile& tp)
        : kesto::WholeFileEngine<Header, Session<Gen>>(h, h, tp) {}
  };

 private:
  // A numeric argument: read as "%d" reads it when it starts with a digit, 0 otherwise.
  static uint32_t number(const char* arg) {
    return kesto::isDigit(arg[0]) ? static_cast<uint32_t>(kesto::scanDecimal(arg)) : 0;
  }
  static bool inByteRange(uint32_t v) {
    return v >= kesto::kMinByteSetting && v <= kesto::kMaxByteSetting;
  }
};

template <class Gen>
struct ReleaseOf : ReleaseBase<Gen> {};

// From 0.6c on: the profile of the name's extension.
template <class Gen>
struct NamedRelease : ReleaseBase<Gen> {
  static const Profile& profileOfName(std::string_view extension) {
    return profileOf(Gen::kProfiles == 1 ? kProfiles06c : kProfiles07, extension);
  }
};

using Release06b = ReleaseOf<Gen06b>;
using Release06c = NamedRelease<Gen06c>;
using Release07 = NamedRelease<Gen07>;
using Release07b = NamedRelease<Gen07b>;

}  // namespace gen06b_07b
