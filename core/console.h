// Console and command-line helpers shared by every driver.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace kesto {

// A numeric argument read as glibc's "%d" reads it: the leading digits as a long (saturating),
// then its low 32 bits.
inline int32_t scanDecimal(const char* s) {
  long v = std::strtol(s, nullptr, 10);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The run clock: milliseconds of elapsed time since an arbitrary origin.
int64_t clockMs();

}  // namespace kesto
