// The closing line of a run: names, positions, seconds and, in some releases, a speed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/console.h"

namespace kesto {

// The closing line of each direction; with `speed` its seconds are rounded to a float and a
// speed over filesize follows.
struct ClosingPolicy {
  const char* pack;
  const char* unpack;
  bool speed;
};

template <class R>
void printClosing(bool packing, const char* inName, uint64_t inPos, const char* outName,
                  uint64_t outPos, uint64_t filesize, int64_t startMs) {
  const char* format = packing ? R::kClosing.pack : R::kClosing.unpack;
  const double secs = R::seconds(clockMs() - startMs);
  if (R::kClosing.speed) {
    const float s = static_cast<float>(secs), fs = static_cast<float>(filesize);
    const int speed = s > 0 ? static_cast<int>(fs / s / 1024) : 0;
    std::printf(format, inName, static_cast<long>(inPos), outName, static_cast<long>(outPos),
                static_cast<double>(s), speed);
  } else {
    std::printf(format, inName, static_cast<long>(inPos), outName, static_cast<long>(outPos), secs);
  }
  std::fflush(stdout);
}

}  // namespace kesto
