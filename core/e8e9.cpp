#include "core/e8e9.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace kesto {

namespace {

// One operand at offset i of an n-byte buffer. Values are 32-bit signed; the sums are formed in
// 64 bits so that no comparison can overflow (results always fit 32 bits: see the rules).
inline int32_t forwardOperand(int64_t v, int64_t i, int64_t n) {
  if (-i <= v && v < n - i) return static_cast<int32_t>(v + i);  // target inside: absolute
  if (0 < v && v < n) return static_cast<int32_t>(v - n);        // park the forward results' range
  return static_cast<int32_t>(v);
}

inline int32_t inverseOperand(int64_t v, int64_t i, int64_t n) {
  if (v >= 0) return static_cast<int32_t>(v < n ? v - i : v);
  return static_cast<int32_t>(v + i >= 0 ? v + n : v);
}

// The scan from position j over an n-byte buffer, examining opcodes below stop - 4 (stop <= n);
// returns where it stopped. `window` holds the bytes from position `origin` on.
template <E8E9 kDirection>
size_t transform(uint8_t* window, size_t origin, size_t n, size_t j, size_t stop) {
  const int64_t len = static_cast<int64_t>(n);
  // An opcode is examined only below n - 4, so its operand always lies inside the buffer; the
  // operand bytes are skipped, never taken as opcodes.
  while (j + 4 < stop) {
    uint8_t op = window[j++ - origin];
    if (op != 0xE8 && op != 0xE9) continue;
    uint32_t raw;
    uint8_t* operand = window + (j - origin);
    std::memcpy(&raw, operand, 4);  // little-endian host
    int64_t v = static_cast<int32_t>(raw);
    int64_t i = static_cast<int64_t>(j);
    int32_t w = kDirection == E8E9::kForward ? forwardOperand(v, i, len)
                                             : inverseOperand(v, i, len);
    raw = static_cast<uint32_t>(w);
    std::memcpy(operand, &raw, 4);
    j += 4;
  }
  return j;
}

}  // namespace

void e8e9transform(uint8_t* buf, size_t n, E8E9 direction) {
  assert(n < (size_t{1} << 31));
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "operands are read in host order");
  if (direction == E8E9::kForward)
    (void)transform<E8E9::kForward>(buf, 0, n, 0, n);
  else
    (void)transform<E8E9::kInverse>(buf, 0, n, 0, n);
}

size_t E8E9Inverse::next(size_t avail, uint8_t* dst, size_t cap) {
  const size_t from = done_, upto = std::min({avail, n_, from + cap});
  if (upto <= from) return 0;
  std::memcpy(dst, coded_ + from, upto - from);
  // Once the buffer's end is there every byte is final; before, the scan stops where an
  // operand would reach past the copy.
  const size_t end = transform<E8E9::kInverse>(dst, from, n_, from, upto);
  done_ = upto == n_ ? n_ : end;
  return done_ - from;
}

}  // namespace kesto
