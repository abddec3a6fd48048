// The x86 call-address transform: the 32-bit relative operand after every E8 (CALL) and E9 (JMP)
// byte is rewritten into a position-independent form, so that calls of one target become equal
// byte strings. It is a bijection on any buffer: the inverse restores every byte, whatever the
// data (stray E8/E9 bytes in non-code are transformed and restored like real instructions).
//
// Usage (every generation that has the transform uses this one function):
//   e8e9transform(block, blockLength, E8E9::kForward);  // after reading, before coding
//   e8e9transform(block, blockLength, E8E9::kInverse);  // after decoding, before writing
//
// Offsets are relative to the start of the buffer (a block, not the file). Lengths of 4 or less
// leave the buffer unchanged; lengths must stay below 2^31 (blocks are at most 100,000,000).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesto {

enum class E8E9 { kInverse = 0, kForward = 1 };

void e8e9transform(uint8_t* buf, size_t n, E8E9 direction);

// The inverse over an n-byte buffer whose bytes arrive in order (a block being decoded):
// advance(avail), with the first `avail` bytes there, rewrites every operand that lies inside
// them and returns how many leading bytes are final. Whether a byte belongs to an operand
// follows from the scan from the buffer's start, and an operand's new value from all its four
// bytes, so the scan stops before an opcode whose operand is not all there: the bytes before it
// are final, at most four after them are not yet. With avail = n the result is
// e8e9transform's.
class E8E9Inverse {
 public:
  E8E9Inverse(uint8_t* buf, size_t n) : buf_(buf), n_(n) {}
  size_t advance(size_t avail);

 private:
  uint8_t* buf_;
  size_t n_;
  size_t next_ = 0;  // where the scan goes on
};

}  // namespace kesto
