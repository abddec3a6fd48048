/*
 * Reads the steady clock, so wall-clock adjustments cannot distort elapsed times.
 */
#include "console.h"

#include <chrono>

namespace kesto {

int64_t clockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kesto
