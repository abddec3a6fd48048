// The LZP table index of kesto09, which kesto09b reuses: a 16-bit little-endian word of two
// bytes before the unit, shifted right, or for dictionaries the top two bits of the two bytes
// just before it. With b1, b2, b3 the bytes at pos - 1, pos - 2, pos - 3:
//
//   dictionary             (b1 >> 6) + 4 · (b2 >> 6)                     0 … 15
//   lzback 2               (b2 + 256 · b1) >> lzshift                    0 … 65,535
//   lzback 3               (b3 + 256 · b2) >> lzshift
//
// Bytes before the block start count as 0, on both sides.
#pragma once

#include <cstdint>

namespace gen08c_09 {

constexpr uint32_t hash09(const uint8_t* block, uint32_t pos, uint32_t lzback, uint32_t lzshift,
                          bool dictionary) {
  auto back = [&](uint32_t k) -> uint32_t { return pos >= k ? block[pos - k] : 0; };
  if (dictionary) return 4 * (back(2) >> 6) + (back(1) >> 6);
  return (back(lzback) + 256 * back(lzback - 1)) >> lzshift;
}

}  // namespace gen08c_09
