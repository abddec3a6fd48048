// Console and command-line helpers shared by every driver.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kesto {

// A numeric argument read as glibc's "%d" reads it: the leading digits as a long (saturating),
// then its low 32 bits.
inline int32_t scanDecimal(const char* s) {
  long v = std::strtol(s, nullptr, 10);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The settings line of the generations with a match switch: memory and limit, then the ending
// that says whether the match stage is on (with its step) or off. Each release has its spellings.
struct SettingsTexts {
  const char* memory;      // one %d: the memory size
  const char* limit;       // one %d
  const char* lzEnabled;   // one %d: the step; ends the line
  const char* lzDisabled;  // ends the line
};

inline void printSettingsLine(const SettingsTexts& t, uint32_t memsize, uint32_t limit, bool lz,
                              uint32_t step) {
  std::printf(t.memory, static_cast<int>(memsize));
  std::printf(t.limit, static_cast<int>(limit));
  if (lz) {
    std::printf(t.lzEnabled, static_cast<int>(step));
  } else {
    std::fputs(t.lzDisabled, stdout);
  }
}

// `text` with its control bytes (below 0x20, and 0x7f) written as escapes, so that a name read
// from an archive cannot move the cursor, clear the screen or cut a line: "\n", "\t", "\r",
// "\a", "\b", "\f", "\v", else "\x1b"-style. Every other byte, the backslash included, is kept,
// so a printable name prints as it always has.
std::string escapedText(std::string_view text);

// The run clock: milliseconds of elapsed time since an arbitrary origin.
int64_t clockMs();

}  // namespace kesto
