// `dct`: the match-flag model of the two-brain releases. One pair of 8-bit counts (zeros, ones)
// per 24-bit context, 16,777,216 pairs (32 MiB), zero at start and never cleared, so it learns
// across blocks.
//
// dp() is ones / (zeros + ones + 0.1): the sum is formed in double (0.1 being the double nearest
// to one tenth), the quotient in long double. A pair never touched predicts 0, so a first flag of
// 1 pins the coder's interval to one value and a first flag of 0 costs almost nothing.
#pragma once

#include <cstdint>

#include "core/large_area.h"

namespace gen05b_06 {

class Dct {
 public:
  static constexpr uint32_t kContexts = 1u << 24;

  Dct() : area_(size_t{kContexts} * sizeof(Pair)), pair_(area_.as<Pair>()) {}

  // Probability that the flag of context `cxt` (0 .. 2^24 - 1) is 1.
  long double dp(uint32_t cxt) const {
    const Pair& e = pair_[cxt];
    const double sum = static_cast<double>(e.count[0]) + static_cast<double>(e.count[1]) + 0.1;
    return static_cast<long double>(e.count[1]) / static_cast<long double>(sum);
  }

  // Counts flag y; a count reaching 255 halves both, so neither ever passes 255.
  void dupdate(uint32_t cxt, int y) {
    Pair& e = pair_[cxt];
    if (++e.count[y] == 255) {
      e.count[0] >>= 1;
      e.count[1] >>= 1;
    }
  }

  // Starts loading the pair of a context that is about to be used.
  void prefetch(uint32_t cxt) const { __builtin_prefetch(&pair_[cxt]); }

  uint8_t zeros(uint32_t cxt) const { return pair_[cxt].count[0]; }
  uint8_t ones(uint32_t cxt) const { return pair_[cxt].count[1]; }

 private:
  struct Pair {
    uint8_t count[2];  // flags 0 (a match followed) and 1 (a literal followed)
  };
  static_assert(sizeof(Pair) == 2, "a context is two bytes");

  kesto::LargeArea area_;
  Pair* pair_;
};

}  // namespace gen05b_06
