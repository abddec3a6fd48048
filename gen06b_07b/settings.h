// The four releases 0.6b, 0.6c, 0.7 and 0.7b: the traits of their brains, what their match
// stage and driver read (Gen), and their texts.
//
//   release  clone rule  precision  brain1 grid   brain2 grid            flag model   name  calls
//   0.6b     A           64 bits    256, static   256, static, 64 MiB    dct          no    no
//   0.6c     B           64 bits    256, static   256, static, 64 MiB    dct          yes   no
//   0.7      B           53 bits    256, static   4096, static, 16 MiB   brain2       yes   yes
//   0.7b     B           53 bits    256, in pool  1024, in pool, 32 MiB  brain2       yes   yes
//
// 0.7b's brain1 rebuilds at the end of the byte that fills its pool and re-teaches the bytes
// before the current position; every other brain rebuilds at once. 0.7 starts brain2 afresh at
// every block. From 0.6c on the extension of the stored name picks the match stage's context
// (profiles.h); from 0.7 on it also switches the call transform on for executables.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/arithmetic_coder.h"
#include "core/float_brain.h"

namespace gen06b_07b {

// Brain traits (the members are listed in core/float_brain.h).
struct Brain06b : kesto::float_brain::FloatBrainTraits {
  using Coder = kesto::Coder24;
  static constexpr float kInitCount = 1.0f;
  using Clone = kesto::float_brain::CloneRuleA;
};
struct Brain06c : Brain06b {
  using Clone = kesto::float_brain::CloneRuleB;
};
struct Brain07 : Brain06c {
  using Real = double;
  using Coder = kesto::Coder24d;
};
struct Match07 : Brain07 {
  using Grid = kesto::float_brain::LazyMatch4096;
};
struct Brain07b : Brain07 {
  using Grid = kesto::float_brain::PooledOrder1;
  static constexpr kesto::float_brain::PoolFull kPoolFull = kesto::float_brain::PoolFull::kFlushAtByteEnd;
};
struct Match07b : Brain07 {
  using Grid = kesto::float_brain::GridPlace<kesto::Grid<1024, 1024>, true>;
};

enum class FlagModel {
  kDct,        // the dct entry of the context
  kBrain2Rc1,  // brain2 placed on grid node rc1
  kBrain2Rcx,  // brain2 placed on grid node rcx (rc1 with the third byte's high half only)
};

// What the coding path and the driver read.
//   Brain1, Brain2     brain traits
//   kBrain2Pool        brain2's pool in bytes
//   kBrain2WithLz      brain2 exists only with the match stage (otherwise always, as dct)
//   kBrain2PerBlock    brain2 starts from its grid at every block
//   kFlag              the flag model
//   kStoresName        a NameRecord follows the fields; the extension picks the profile
//   kCallTransform     executables' blocks pass through the call transform
//   kProfiles          profile table (profiles.h): 0 none (0.6b's fixed context), 1 0.6c, 2 0.7
//   kUnpackDivisorLz   progress divisor of a restore with the match stage
//   kRelease           the release's row of kReleases
struct Gen06b {
  using Brain1 = Brain06b;
  using Brain2 = Brain06b;
  static constexpr uint32_t kBrain2Pool = 67108864;
  static constexpr bool kBrain2WithLz = false;
  static constexpr bool kBrain2PerBlock = false;
  static constexpr FlagModel kFlag = FlagModel::kDct;
  static constexpr bool kStoresName = false;
  static constexpr bool kCallTransform = false;
  static constexpr int kProfiles = 0;
  static constexpr uint32_t kUnpackDivisorLz = 1000;
  static constexpr int kRelease = 0;
};
struct Gen06c : Gen06b {
  using Brain1 = Brain06c;
  using Brain2 = Brain06c;
  static constexpr bool kStoresName = true;
  static constexpr int kProfiles = 1;
  static constexpr uint32_t kUnpackDivisorLz = 79;
  static constexpr int kRelease = 1;
};
struct Gen07 : Gen06c {
  using Brain1 = Brain07;
  using Brain2 = Match07;
  static constexpr uint32_t kBrain2Pool = 16777216;
  static constexpr bool kBrain2WithLz = true;
  static constexpr bool kBrain2PerBlock = true;
  static constexpr FlagModel kFlag = FlagModel::kBrain2Rc1;
  static constexpr bool kCallTransform = true;
  static constexpr int kProfiles = 2;
  static constexpr int kRelease = 2;
};
struct Gen07b : Gen07 {
  using Brain1 = Brain07b;
  using Brain2 = Match07b;
  static constexpr uint32_t kBrain2Pool = 33554432;
  static constexpr bool kBrain2PerBlock = false;
  static constexpr FlagModel kFlag = FlagModel::kBrain2Rcx;
  static constexpr int kRelease = 3;
};

constexpr uint32_t kBlockBytes = 67108864;
constexpr uint32_t kMaxMemsize = 2147483648u;  // the command line's bound

// Brain1's pool: memsize millions of bytes, the 32-bit product (it wraps above 4,294).
constexpr uint32_t poolBytes(uint32_t memsize) { return memsize * 1000000u; }

// True when a memsize is within the command line's bound and its pool holds brain1's grid (0.7b)
// and a clone; a wrapped product counts by its wrapped value.
template <class Gen>
constexpr bool usableMemsize(uint32_t memsize) {
  return memsize <= kMaxMemsize &&
         kesto::float_brain::BrainState<typename Gen::Brain1>::holds(poolBytes(memsize));
}

// Values read once per run.
struct Release {
  std::string_view name;    // as the banner prints it
  std::string_view banner;  // both banner lines
  std::string_view usage;   // the whole usage text
};

namespace texts {

#define KESTO_BANNER(v)                                                                  \
  "Kesto v " v " VELD+LZP file compressor/archiver, two DMC brains and an LZP stage\n" \
  "Dynamic Markov coding with a carry-less binary arithmetic coder\n"

// Trailing blanks are part of the lines.
constexpr std::string_view kUsage06b =
    "Kesto v 0.6b file compressor/archiver, \n"
    "                 it supports files until 1^64 Bytes;                      \n"
    "                              INSTRUCTION                                 \n"
    "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out \n"
    "To decompress: kesto d input output\n"
    " memsize        -> write MBytes for DMC buffer 1MB=1.000.000 Bytes\n"
    " Limit          -> write [1-255]                                  \n"
    " LZ compression -> write [0-1] 0=disable  1=enable                \n"
    " LZ step        -> write [1-255] (if enable LZ!)                  \n"
    " Example compress: Kesto c 256 2 0 in out     (LZ disabled) \n"
    " Example compress: Kesto c 256 2 1 255 in out (LZ enabled)\n";

#define KESTO_USAGE(v)                                                                   \
  "Kesto v " v " file compressor/archiver, \n"                                           \
  "                              INSTRUCTION                                 \n"         \
  "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out       \n"        \
  "To decompress: kesto d input                                               \n"        \
  " memsize        -> write MBytes for DMC buffer 1MB=1.000.000 Bytes        \n"         \
  " Limit          -> write [1-255]                                          \n"         \
  " LZ compression -> write [0-1] 0=disable  1=enable                        \n"         \
  " LZ step        -> write [1-255] (if enable LZ!)                          \n"         \
  " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)              \n"        \
  " Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)               \n"        \
  " Example decompress: Kesto d in \n"

}  // namespace texts

inline constexpr Release kReleases[] = {
    {"0.6b", KESTO_BANNER("0.6b"), texts::kUsage06b},
    {"0.6c", KESTO_BANNER("0.6c"), KESTO_USAGE("0.6c")},
    {"0.7", KESTO_BANNER("0.7"), KESTO_USAGE("0.7")},
    {"0.7b", KESTO_BANNER("0.7b"), KESTO_USAGE("0.7b")},
};
#undef KESTO_BANNER
#undef KESTO_USAGE

constexpr const Release& releaseRow(int release) { return kReleases[release]; }

}  // namespace gen06b_07b
