// The harness the byte-for-byte comparisons of a program with its plain model share: run the
// program, compare the archives and name the first differing byte; and the inputs both
// comparisons feed them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace kesto::test {

// Runs `program c <settings...> name out` on `data` stored as `name`; returns the archive.
Bytes programArchive(const std::string& program, const std::vector<std::string>& settings,
                     const Bytes& data, const std::string& name);

// Compares the model's archive with the program's and names the first differing byte.
void expectSameArchive(const Bytes& model, const Bytes& program);

// Sentences of common words.
Bytes text(size_t n, uint32_t seed);
// A few phrases repeated in random order.
Bytes phrases(size_t n);
// x86-like code: short instruction bytes with many CALLs and JMPs to a few targets, operands on
// both edges of each transform range, some far outside the buffer, and a chosen last few bytes
// (by default the last opcode that is still transformed).
Bytes code(size_t n, uint32_t seed, bool mzHeader, const Bytes& tail = {0xE8, 1, 0, 0, 0});
// Text, then zeros, then random bytes: every kind of unit in one file.
Bytes mixed(size_t n, uint32_t seed);
Bytes withPrefix(Bytes prefix, const Bytes& rest);
// The lower-case words of text(n, 11), one a line.
Bytes wordList(size_t n);
// Bytes spread over all values in pairs, so that every hash bit is exercised.
Bytes samples(size_t n);
// Text, copies of earlier stretches (overlapping ones included), runs of one byte, short
// periodic patterns and random bytes in a seeded order: matches of every length next to literals.
Bytes mixture(size_t n, uint32_t seed);
// Stretches of 31 to 130 bytes copied from earlier, between short random pieces: with an LZ step
// of 1 most matches are of 31 steps or more.
Bytes longRepeats(size_t n, uint32_t seed);

}  // namespace kesto::test
