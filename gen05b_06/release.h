// The releases 0.5b and 0.6 for the run driver (core/run_driver.h):
//
//   kesto05b c [memsize][limit][lenght][enable lz] {[lz step]} in out    memsize in bytes
//   kesto06  c [memsize][limit][enable lz] {[lz step]} in out            memsize in millions
//   kesto05b d input output / kesto06 d input output
//
// Archive: see gen05b_06/codec.h. No stored name: the restore writes to its second argument. The
// session (two brains, the LZP table and the block buffer) codes the whole file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/byte_io.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen02_04/release.h"
#include "gen05b_06/codec.h"
#include "gen05b_06/settings.h"

namespace gen05b_06 {

template <class Gen>
struct TwoBrainRelease : gen02_04::FloatWholeFileRelease {
  static constexpr const Release& row() { return releaseRow(Gen::kRelease); }

  using Settings = Header;  // its filesize is the driver's

  static constexpr std::string_view kName = row().name;
  static constexpr std::string_view kBanner = row().banner;
  static constexpr bool kBannerBothModes = true;
  // A line on the standard output whenever the position checked passes the next 79th.
  static constexpr kesto::ProgressPolicy kProgress = {
      {79, kesto::ProgressLine::kNamesBytes, "pack %s %d bytes to %s %d bytes, ratio %f\r", false},
      {79, kesto::ProgressLine::kNamesWhere, "unpack %s to %s %d / %d bytes\r", false}};

  static std::string_view usage() { return row().usage; }

  // The words parseArgs takes: memsize, limit, [factor,] LZ switch and step.
  static std::vector<kesto::WordRange> wordRanges() {
    const kesto::WordRange byte{kesto::kMinByteSetting, kesto::kMaxByteSetting};
    std::vector<kesto::WordRange> w = {{0, kMaxMemsize}, byte};
    if constexpr (Gen::kFactor) w.push_back(byte);
    w.push_back({0, 1});
    w.push_back(byte);
    return w;
  }

  // Compression: c memsize limit [factor] lz [avan] in out. Decompression: d in out.
  static kesto::RunCommand<Settings> parseArgs(int argc, char** argv) {
    kesto::RunCommand<Settings> cmd;
    if (argc < 2) kesto::failUsage();
    const char mode = argv[1][0];
    if (mode == 'd') {
      if (argc != 4) kesto::failUsage();
      cmd.inArg = 2, cmd.outArg = 3, cmd.progressArg = 2;
      return cmd;
    }
    if (mode != 'c') kesto::failUsage();
    const int lzAt = Gen::kFactor ? 5 : 4;
    if (argc <= lzAt) kesto::failUsage();
    Header& h = cmd.settings;
    h.lz = number(argv[lzAt]);
    if (h.lz > 1) kesto::failUsage();
    // The count the LZ setting asks for; one short is a missing output name.
    if (argc != lzAt + 3 + static_cast<int>(h.lz)) kesto::failUsage();
    h.memsize = number(argv[2]);
    h.limit = number(argv[3]);
    if constexpr (Gen::kFactor) h.factor = number(argv[4]);
    if (h.lz == 1) h.avan = number(argv[lzAt + 1]);
    if (!usableMemsize<Gen>(h.memsize) || !inByteRange(h.limit) ||
        (Gen::kFactor && !inByteRange(h.factor)) || (h.lz == 1 && !inByteRange(h.avan)))
      kesto::failUsage();
    cmd.compress = true;
    cmd.inArg = argc - 2, cmd.outArg = argc - 1, cmd.progressArg = argc - 2;
    return cmd;
  }

  static void printSettings(const Header& h) {
    if constexpr (Gen::kMillions) {
      std::printf(" memory=%d MBytes", static_cast<int>(h.memsize));
      std::printf(" limit=%d", static_cast<int>(h.limit));
    } else {
      // Unsigned: the bound is 2^31, which a signed print shows negative.
      std::printf(" memory=%u", static_cast<unsigned>(h.memsize));
      std::printf(" limit=%d", static_cast<int>(h.limit));
      std::printf(" length=%d", static_cast<int>(h.factor));
    }
    if (h.lz == 1)
      std::printf(" LZ enabled step %d \n", static_cast<int>(h.avan));
    else
      std::printf(" LZ disabled\n");
  }

  static void writeFields(kesto::ByteWriter& out, const Header& h) {
    gen05b_06::writeFields<Gen>(out, h);
  }
  static Header readFields(kesto::ByteReader& in) { return gen05b_06::readFields<Gen>(in); }
  static uint64_t poolBytes(const Header& h) { return gen05b_06::poolBytes<Gen>(h.memsize); }

  // The session's models, table and block buffer over the whole file.
  struct Engine : kesto::WholeFileEngine<Header, Session<Gen>> {
    explicit Engine(const Header& h) : kesto::WholeFileEngine<Header, Session<Gen>>(h, h) {}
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

}  // namespace gen05b_06
