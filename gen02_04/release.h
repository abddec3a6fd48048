// The releases 0.2 to 0.4 for the run driver (core/run_driver.h):
//
//   kestoNN c [memory][limit][lenght] input output     compress (only the first character of
//   kestoNN d input output                             each argument counts)
//
// Archive: filesize (4 bytes LE), memory exponent, limit, factor (1 byte each), then the coder's
// bytes. No stored name: the restore writes to its second argument. One brain codes the whole
// file (gen02_04/codec.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/byte_io.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/float_brain.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen02_04/codec.h"
#include "gen02_04/settings.h"

namespace gen02_04 {

// Progress of 0.2 to 0.3a: a '>' mark every 79th of the file; 0.4: status lines on the error
// stream every 500th.
inline constexpr kesto::ProgressPolicy kMarks = {{79, kesto::ProgressLine::kMark, nullptr, false},
                                                 {79, kesto::ProgressLine::kMark, nullptr, false}};
inline constexpr kesto::ProgressPolicy kStatusLines = {
    {500, kesto::ProgressLine::kNamesBytes, "pack %s %d bytes to %s %d bytes, ratio %f\r", true},
    {500, kesto::ProgressLine::kNamesTotal, "unpack %s %d bytes to %s %d bytes\r", true}};

// What 0.2 to 0.6 have in common: a 32-bit filesize, no stored name, no type, the whole file
// coded by the engine, and their closing line.
struct FloatWholeFileRelease {
  static constexpr int kSizeBytes = 4;
  static constexpr bool kStoresName = false;
  static constexpr bool kTypeByte = false;
  static constexpr uint32_t kBlockSize = 0;
  static constexpr kesto::ClosingPolicy kClosing = {
      "%s (%ld bytes) compress to %s (%ld bytes) in %1.2f s.\n",
      "%s (%ld bytes) decompress to %s (%ld bytes) in %1.2f s.\n", false};

  static double seconds(int64_t elapsedMs) { return static_cast<double>(elapsedMs) / 1000.0; }
};

template <class Gen>
struct SingleBrainRelease : FloatWholeFileRelease {
  static constexpr const Release& row() { return releaseRow(Gen::kRelease); }

  using Settings = Header;  // its filesize is the driver's

  static constexpr std::string_view kName = row().name;
  static constexpr std::string_view kBanner = row().banner;
  static constexpr bool kBannerBothModes = row().bannerBothModes;
  static constexpr kesto::ProgressPolicy kProgress = row().statusLines ? kStatusLines : kMarks;

  static std::string_view usage() { return usageText(Gen::kRelease); }

  // The digits parseArgs takes: memory, limit and lenght.
  static std::vector<kesto::WordRange> wordRanges() {
    const Release& r = row();
    return {{0, r.maxMemoryDigit}, {r.minLimitDigit, r.maxLimitDigit}, {0, r.maxLengthDigit}};
  }

  static kesto::RunCommand<Settings> parseArgs(int argc, char** argv) {
    const Release& r = row();
    kesto::RunCommand<Settings> cmd;
    if (argc < 2) kesto::failUsage();
    const char mode = argv[1][0];
    if (mode == 'c' && argc == 7) {
      Header& h = cmd.settings;
      cmd.compress = true;
      h.exponent = 23 + digitOf(argv[2], 0, r.maxMemoryDigit);
      h.limit = digitOf(argv[3], r.minLimitDigit, r.maxLimitDigit) + r.limitOffset;
      h.factor = factorOfDigit(digitOf(argv[4], 0, r.maxLengthDigit));
      cmd.inArg = 5, cmd.outArg = 6, cmd.progressArg = 5;
    } else if (mode == 'd' && argc == 4) {
      cmd.inArg = 2, cmd.outArg = 3, cmd.progressArg = 2;
    } else {
      kesto::failUsage();
    }
    return cmd;
  }

  static void printSettings(const Header& h) {
    const std::string_view mem = memoryLine(h.exponent - 23);
    std::printf("%.*s\n", static_cast<int>(mem.size()), mem.data());
    std::printf(" limit=%d \n", h.limit);
    std::printf(" factor=%d \n", h.factor);
  }

  static void writeFields(kesto::ByteWriter& out, const Header& h) {
    gen02_04::writeFields(out, h);
  }
  static Header readFields(kesto::ByteReader& in) { return gen02_04::readFields(in, row()); }
  static uint64_t poolBytes(const Header& h) { return gen02_04::poolBytes(h.exponent); }

  // One brain over the whole file.
  struct Engine : kesto::WholeFileEngine<Header, BrainOf<Gen>> {
    explicit Engine(const Header& h)
        : kesto::WholeFileEngine<Header, BrainOf<Gen>>(h, gen02_04::poolBytes(h.exponent), h.limit,
                                                     h.factor) {}
  };

 private:
  // A digit argument: only its first character counts.
  static int digitOf(const char* arg, int lo, int hi) {
    const char c = arg[0];
    if (!kesto::isDigit(c) || c - '0' < lo || c - '0' > hi) kesto::failUsage();
    return c - '0';
  }
};

}  // namespace gen02_04
