/*
 * Turns the small numbers a run is set up with (release row, option digit, memory exponent) into
 * sizes, factors and the texts shown to the user. The fixed tables are indexed by digit, and the
 * usage text is put together once per release, then handed out as views. None of the lookups
 * checks its index, so digits and rows must be in range before they get here.
 */
#include "gen02_04/settings.h"

#include <string>

namespace gen02_04 {

namespace {

// Indexed by length digit. Releases whose maxLengthDigit is 7 stop at 64; 128 and 255 are
// reachable only with digits 8 and 9.
constexpr int kFactors[10] = {1, 2, 3, 4, 8, 16, 32, 64, 128, 255};

// Entry d matches exponent 23 + d in poolBytes: digit 0 is 2^23 bytes, digit 7 is 2^30, and digit
// 9 is exponent 32, 1.8 GB.
constexpr std::string_view kMemoryLines[10] = {
    " Memory = 8 Mb",   " Memory = 16 Mb",  " Memory = 32 Mb",  " Memory = 64 Mb",
    " Memory = 128 Mb", " Memory = 256 Mb", " Memory = 512 Mb", " Memory = 1 Gb",
    " Memory = 1.4 Gb", " Memory = 1.8 Gb",
};

// The instruction lines; the releases differ in a few of them.
std::string buildUsage(int release) {
  const bool later = release > 0, v04 = release == 3;
  std::string u;
  auto line = [&u](std::string_view s) {
    u += s;
    u += '\n';
  };
  line(kReleases[release].usageBanner);
  // These differ only in trailing blanks, which are part of each release's text, so trimming them
  // changes the output.
  const std::string_view instruction[] = {
      "                              INSTRUCTION                                   ",
      "                              INSTRUCTION                                    ",
      "                              INSTRUCTION                                      ",
      "                              INSTRUCTION                                       ",
  };
  line(instruction[release]);
  line("To compress:   kesto c [memory][limit][lenght] input output ");
  line("To decompress: kesto d input output");
  line("Compression option  Memory needed to compress/decompress");
  line("------------------  ------------------------------------");
  line(" 0                    8 MB (fastest)");
  line(" 1                   16 MB");
  line(" 2                   32 MB");
  line(" 3                   64 MB");
  line(" 4                  128 MB");
  line(" 5                  256 MB");
  line(" 6                  512 GB");
  if (later) {
    line(" 7                    1 GB");
    line(" 8                  1.4 GB");
    line(" 9                  1.8 GB (slowest)");
  } else {
    line(" 7                    1 GB (slowest)");
  }
  line(v04 ? " Limit =             [0-9]" : " Limit =             [1-8]");
  line(" Length option      factor                              ");
  line("------------------  ------------------------------------");
  line(" 0                  1  (for small file)                 ");
  line(" 1                  2                                   ");
  line(" 2                  3                                   ");
  line(" 3                  4                                   ");
  line(" 4                  8                                   ");
  line(" 5                  16                                  ");
  line(" 6                  32                                  ");
  if (v04) {
    line(" 7                  64                                  ");
    line(" 8                  128                                  ");
    line(" 9                  255  (for big file)                  ");
    line(" Example compress: Kesto c 1 1 7 in out                  ");
  } else {
    line(" 7                  64  (for big file)                  ");
    line(" Example compress: Kesto c 1 1 7 in out                   ");
  }
  return u;
}

}  // namespace

uint32_t poolBytes(int exponent) {
  // Both special sizes must be handled before the shift: exponent 31 would give 2^31, and shifting
  // a 32-bit value by 32 is undefined.
  if (exponent == 31) return 1400000000u;
  if (exponent == 32) return 1800000000u;
  return uint32_t{1} << exponent;
}

int factorOfDigit(int digit) { return kFactors[digit]; }

// Searches only the digits this release accepts, so 128 passes for 0.4 (digits to 9) but fails for
// 0.3 (digits to 7).
bool validFactor(const Release& r, int factor) {
  for (int d = 0; d <= r.maxLengthDigit; ++d)
    if (kFactors[d] == factor) return true;
  return false;
}

std::string_view usageText(int release) {
  // All four texts are built on the first call and stay alive in the static array, which keeps the
  // returned views valid; a view of a local string would dangle.
  static const std::string texts[4] = {buildUsage(0), buildUsage(1), buildUsage(2), buildUsage(3)};
  return texts[release];
}

std::string_view memoryLine(int digit) { return kMemoryLines[digit]; }

}  // namespace gen02_04
