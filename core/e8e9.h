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

// The inverse of an n-byte buffer whose bytes arrive in order (a block being decoded), restored
// piece by piece into another buffer: the coded bytes stay as they are, since the decoder still
// reads them. next(avail, dst, cap), with the first `avail` coded bytes there, writes to dst the
// restored bytes that follow the last call's, at most cap of them, and returns how many. Whether
// a byte belongs to an operand follows from the scan from the buffer's start, and an operand's
// new value from all its four bytes, so a piece ends before an opcode whose operand is not all
// there: at most four bytes after it are held back. Together the pieces are e8e9transform's
// result.
class E8E9Inverse {
 public:
  E8E9Inverse(const uint8_t* coded, size_t n) : coded_(coded), n_(n) {}
  size_t next(size_t avail, uint8_t* dst, size_t cap);

 private:
  const uint8_t* coded_;
  size_t n_;
  size_t done_ = 0;  // bytes restored so far; the scan goes on there
};

}  // namespace kesto
