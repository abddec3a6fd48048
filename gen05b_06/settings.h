// The two releases 0.5b and 0.6: what the coding path reads (brain traits) and what a run reads
// once (header layout, units, texts).
//
//   Brain        traits of both brains (see gen02_04/settings.h): 24-bit coder with a real
//                probability, counts starting at 1.0, a clone's target keeps its counts;
//                0.5b clones when the target's total reaches c + factor, 0.6 when it reaches
//                the source state's own total
//   kFactor      the command line and the header carry the clone margin (0.5b)
//   kMillions    memsize counts units of 1,000,000 bytes (0.6) instead of bytes
#pragma once

#include <cstdint>
#include <string_view>

#include "core/arithmetic_coder.h"
#include "gen02_04/settings.h"

namespace gen05b_06 {

struct Brain05b : gen02_04::Brain02 {
  using Coder = kesto::Coder24;
  static constexpr float kInitCount = 1.0f;
  using Clone = kesto::float_brain::CloneMarginKeeps;
};
struct Brain06 : Brain05b {
  using Clone = kesto::float_brain::CloneSourceTotal;
};

struct Gen05b {
  using Brain = Brain05b;
  static constexpr bool kFactor = true;
  static constexpr bool kMillions = false;
  static constexpr int kRelease = 0;
};
struct Gen06 {
  using Brain = Brain06;
  static constexpr bool kFactor = false;
  static constexpr bool kMillions = true;
  static constexpr int kRelease = 1;
};

// Values read once per run.
struct Release {
  std::string_view name;    // as the banner prints it
  std::string_view banner;  // both banner lines
  std::string_view usage;   // the whole usage text
};

namespace texts {

constexpr std::string_view kBanner05b =
    "Kesto v 0.5b VELD+LZP file compressor/archiver, two DMC brains and an LZP stage\n"
    "Dynamic Markov coding with a carry-less binary arithmetic coder\n";

constexpr std::string_view kBanner06 =
    "Kesto v 0.6 VELD+LZP file compressor/archiver, two DMC brains and an LZP stage\n"
    "Dynamic Markov coding with a carry-less binary arithmetic coder\n";

// Trailing blanks are part of the lines.
constexpr std::string_view kUsage05b =
    "Kesto v 0.5b file compressor/archiver, \n"
    "                              INSTRUCTION                                       \n"
    "To compress:   kesto c [memsize][limit][lenght][enable lz] {[lz step]} in out \n"
    "To decompress: kesto d input output\n"
    " memsize = digit Bytes for DMC buffer                          \n"
    " Limit   = digit [1-255]                                       \n"
    " Length  = digit [1-255]                                       \n"
    " LZ compression  = digit [0-1] 0=disable  1=enable             \n"
    " LZ step = digit [1-255] (if enable LZ!)                       \n"
    " Example compress: Kesto c 100000000 1 7 0 in out     (LZ disabled) \n"
    " Example compress: Kesto c 100000000 1 7 1 255 in out (LZ enabled)\n";

constexpr std::string_view kUsage06 =
    "Kesto v 0.6 file compressor/archiver, \n"
    "                              INSTRUCTION                                       \n"
    "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out \n"
    "To decompress: kesto d input output\n"
    " memsize        -> write MBytes for DMC buffer 1MB=1.000.000 Bytes\n"
    " Limit          -> write [1-255]                                  \n"
    " LZ compression -> write [0-1] 0=disable  1=enable                \n"
    " LZ step        -> write [1-255] (if enable LZ!)                  \n"
    " Example compress: Kesto c 256 2 0 in out     (LZ disabled) \n"
    " Example compress: Kesto c 256 2 1 255 in out (LZ enabled)\n";

}  // namespace texts

inline constexpr Release kReleases[] = {
    {"0.5b", texts::kBanner05b, texts::kUsage05b},
    {"0.6", texts::kBanner06, texts::kUsage06},
};
constexpr const Release& releaseRow(int release) { return kReleases[release]; }

constexpr uint32_t kMaxMemsize = 2147483648u;  // the command line's bound, in its own unit
constexpr uint32_t kMinPool = 21 * 16;         // fewer slots could not hold one clone and a flush

// Brain1's pool in bytes for a memsize as given (0.6: the 32-bit product with 1,000,000, which
// wraps for sizes above 4,294).
template <class Gen>
constexpr uint32_t poolBytes(uint32_t memsize) {
  return Gen::kMillions ? memsize * 1000000u : memsize;
}

// True when a memsize can be used: within the command line's bound and giving a pool that can
// hold a clone (a wrapped product counts by its wrapped value).
template <class Gen>
constexpr bool usableMemsize(uint32_t memsize) {
  return memsize <= kMaxMemsize && poolBytes<Gen>(memsize) >= kMinPool;
}

}  // namespace gen05b_06
