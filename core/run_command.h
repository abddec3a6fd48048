// The accepted command line of a run, and the parser of the releases whose settings are four
// numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "core/console.h"
#include "core/failure.h"

namespace kesto {

// An accepted command line.
template <class Settings>
struct RunCommand {
  bool compress = false;
  Settings settings{};
  int inArg = 2;        // argument numbers: the input (the archive when restoring),
  int outArg = 0;       // the output (unused when a restore takes the stored name),
  int progressArg = 0;  // and the name a one-name progress line prints
};

// The values a release's parser takes for one word after "c", in the order of the words (a
// step is a word only with the match stage on). The pool check may refuse more (a pool too small
// to code, a wrapped product); compressAccepts says what is taken.
struct WordRange {
  int64_t min, max;
};

// The bounds of a limit, a margin and a match step.
constexpr int32_t kMinByteSetting = 1, kMaxByteSetting = 255;

// The command line of the releases whose settings are four numbers (memory, limit, LZ switch
// and, with LZ 1, a step): "c memsize limit 0 in out", "c memsize limit 1 step in out" or
// "d in". A number is read as "%d" reads it, a word that does not start with a digit as 0. The
// memory size is compared unsigned (a negative one is out of range), the limit and the step with
// 1..255; lzMask keeps the bits of the switch that the header stores, and the switch is checked
// after it. usable(memsize): whether a pool of that size can code at all. Progress lines print
// argument 6, whichever name it is. Settings: an aggregate {memsize, limit, lz, step}.
struct FourNumberRules {
  uint32_t minMemsize;
  uint32_t maxMemsize;
  uint32_t lzMask;
};

template <class Settings, class Usable>
RunCommand<Settings> parseFourNumbers(int argc, char** argv, const FourNumberRules& rules,
                                      Usable usable) {
  int32_t memsize = 0, limit = 0, enable = 0, step = 0;
  if ((argc == 7 || argc == 8) && argv[1][0] == 'c') {
    auto number = [&](int k, int32_t& v) {
      if (isDigit(argv[k][0])) v = scanDecimal(argv[k]);
    };
    number(2, memsize);
    number(3, limit);
    number(4, enable);
    if (argc == 8 && enable == 1) number(5, step);
  }
  if (argc < 3 || argc > 8) failUsage();
  const char mode = argv[1][0];
  RunCommand<Settings> cmd;
  if (mode == 'c') {
    const uint32_t lz = static_cast<uint32_t>(enable) & rules.lzMask;
    const uint32_t mem = static_cast<uint32_t>(memsize);
    if (!((argc == 7 && lz == 0) || (argc == 8 && lz == 1))) failUsage();
    if (mem < rules.minMemsize || mem > rules.maxMemsize) failUsage();
    if (limit < kMinByteSetting || limit > kMaxByteSetting) failUsage();
    if (lz == 1 && (step < kMinByteSetting || step > kMaxByteSetting)) failUsage();
    if (!usable(mem)) failUsage();
    cmd.compress = true;
    cmd.settings = Settings{mem, static_cast<uint32_t>(limit), lz,
                            lz == 1 ? static_cast<uint32_t>(step) : 0};
    // The names follow the numbers.
    cmd.inArg = static_cast<int>(lz) + 5, cmd.outArg = static_cast<int>(lz) + 6;
    cmd.progressArg = 6;
  } else if (mode != 'd' || argc != 3) {
    failUsage();
  }
  return cmd;
}

// The words parseFourNumbers takes: memory, limit, LZ switch and step.
inline std::vector<WordRange> fourNumberRanges(const FourNumberRules& rules) {
  return {{rules.minMemsize, rules.maxMemsize},
          {kMinByteSetting, kMaxByteSetting},
          {0, 1},
          {kMinByteSetting, kMaxByteSetting}};
}

}  // namespace kesto
