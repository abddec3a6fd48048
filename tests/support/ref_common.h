// Pieces that the plain models of the integer releases share because both releases follow the
// same rule word for word: the signature test on the first block, the extension of a stored name
// and the forward call-address transform. Written apart from core/ like the models themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kesto::refcommon {

// True when the block holds at least `at + len` bytes and they equal `sig`; a signature never
// matches on bytes the file does not have.
inline bool sigAt(const std::vector<uint8_t>& b, size_t at, const char* sig, size_t len) {
  if (b.size() < at + len) return false;
  return std::memcmp(b.data() + at, sig, len) == 0;
}

// The text after the first dot, or "" for a name without one.
inline std::string extensionOf(const std::string& name) {
  size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

inline int32_t getLE32(const std::vector<uint8_t>& b, size_t i) {
  uint32_t v = uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
               uint32_t(b[i + 3]) << 24;
  return int32_t(v);
}

inline void putLE32(std::vector<uint8_t>& b, size_t i, int32_t sv) {
  uint32_t v = uint32_t(sv);
  b[i] = uint8_t(v);
  b[i + 1] = uint8_t(v >> 8);
  b[i + 2] = uint8_t(v >> 16);
  b[i + 3] = uint8_t(v >> 24);
}

// Forward transform of the first n bytes of b (the models never decode). Returns how many
// operands changed value.
inline uint64_t e8e9forward(std::vector<uint8_t>& b, int64_t n) {
  uint64_t changed = 0;
  if (n - 4 <= 0) return 0;
  int64_t j = 0;
  do {
    uint8_t op = b[size_t(j)];
    j = j + 1;
    if (op == 0xE8 || op == 0xE9) {
      int64_t i = j;
      int64_t v = getLE32(b, size_t(i));
      int64_t before = v;
      if (-i <= v && v < n - i) {
        v = v + i;
      } else if (0 < v && v < n) {
        v = v - n;
      }
      if (v != before) changed++;
      putLE32(b, size_t(i), int32_t(v));
      j = j + 4;
    }
  } while (j < n - 4);
  return changed;
}

}  // namespace kesto::refcommon
