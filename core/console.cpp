/*
 * Escapes control bytes one at a time and reads a monotonic clock, with no shared state.
 */
#include "console.h"

#include <chrono>

namespace kesto {

std::string escapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, since a negative char from a UTF-8 name would fail the 0x20 test.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7f) {
      out.push_back(ch);
      continue;
    }
    static constexpr char kLetters[] = "abtnvfr";  // \a (7) to \r (13)
    if (c >= 7 && c <= 13) {
      out.push_back('\\');
      out.push_back(kLetters[c - 7]);
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    // Always two digits: 0x1b gives 1, then b.
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

int64_t clockMs() {
  using namespace std::chrono;
  // Setting the system time cannot make a difference negative.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kesto
