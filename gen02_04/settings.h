// The four single-brain releases 0.2, 0.3, 0.3a and 0.4.
//
// What the brain reads is a brain traits struct (each release derives from the one it amends);
// what the driver reads besides is a release traits struct; what a run reads once (option
// tables, texts) is a Release row.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/arithmetic_coder.h"
#include "core/float_brain.h"

namespace gen02_04 {

using kesto::float_brain::Brain;
using kesto::float_brain::CloneMargin;
using kesto::float_brain::CloneScaled;
using kesto::float_brain::FloatBrainTraits;

// Brain traits (the members are listed in core/float_brain.h).
struct Brain02 : FloatBrainTraits {
  using Coder = kesto::Coder02;
  static constexpr float kInitCount = 0.1f;
  using Clone = CloneMargin;
};
struct Brain03 : Brain02 {
  using Coder = kesto::Coder03;
};
struct Brain03a : Brain03 {
  using Coder = kesto::Coder24;
  static constexpr float kInitCount = 0.125f;
};
struct Brain04 : Brain03a {
  static constexpr float kInitCount = 1.0f;
  using Clone = CloneScaled;
};

// Release traits: what the coding loops read besides the brain.
//   BrainTraits  the brain's traits
//   Coder        the coder (the brain's)
//   kRelease     the release's row of the tables read once per run (kReleases)
template <class B, int Row>
struct ReleaseTraits {
  using BrainTraits = B;
  using Coder = typename B::Coder;
  static constexpr int kRelease = Row;
};
struct Gen02 : ReleaseTraits<Brain02, 0> {};
struct Gen03 : ReleaseTraits<Brain03, 1> {};
struct Gen03a : ReleaseTraits<Brain03a, 2> {};
struct Gen04 : ReleaseTraits<Brain04, 3> {};

// The brain of a release.
template <class Gen>
using BrainOf = Brain<typename Gen::BrainTraits>;

// Values read once per run.
struct Release {
  std::string_view name;         // as the banner prints it
  std::string_view banner;       // both banner lines
  std::string_view usageBanner;  // first line of the usage text
  int maxMemoryDigit;            // memory digits 0..max
  int minLimitDigit, maxLimitDigit;
  int limitOffset;               // limit = digit + offset
  int maxLengthDigit;            // lenght digits 0..max
  int minExponent, maxExponent;  // exponents a header may hold
  bool bannerBothModes;
  bool statusLines;              // progress as status lines on the error stream, not '>' marks
};

#define KESTO_BANNER(first) \
  first "\nDynamic Markov coding with a carry-less binary arithmetic coder\n"
inline constexpr Release kReleases[] = {
    {"0.2", KESTO_BANNER("Kesto v 0.2 file compressor/archiver, one order-1 DMC brain"),
     "Kesto v 0.2 file compressor/archiver, ", 7, 1, 8, 0, 7, 23, 30, false, false},
    {"0.3", KESTO_BANNER("Kesto v 0.3 file compressor/archiver, one order-1 DMC brain"),
     "Kesto v 0.3 file compressor/archiver, ", 9, 1, 8, 0, 7, 23, 32, false, false},
    {"0.3a", KESTO_BANNER("Kesto v 0.3a file compressor/archiver, one order-1 DMC brain"),
     "Kesto v 0.3a file compressor/archiver, ", 9, 1, 8, 0, 7, 23, 32, false, false},
    {"0.4", KESTO_BANNER("Kesto v 0.4 VELD file compressor/archiver, one order-1 DMC brain"),
     "Kesto v 0.4 file compressor/archiver, ", 9, 0, 9, 1, 9, 23, 32, true, true},
};
#undef KESTO_BANNER

constexpr const Release& releaseRow(int release) { return kReleases[release]; }

// The pool size of a memory exponent: 2^e up to 30, then 1.4 and 1.8 GB.
uint32_t poolBytes(int exponent);
// The factor of a lenght digit 0..9.
int factorOfDigit(int digit);
// True when `factor` is one a compressor of this release can store.
bool validFactor(const Release& r, int factor);
// The usage text of a release (printed followed by a line end).
std::string_view usageText(int release);
// The settings line for a memory digit (" Memory = 8 Mb").
std::string_view memoryLine(int digit);

}  // namespace gen02_04
