// The in-memory restore of each program of the program table: the entry point its decoder fuzz
// target drives. Apart from programs.h so that only the tests calling it link the generation
// libraries ("// links: kesto_gen05b_06 kesto_gen09b" brings all four).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kesto::test {

// Restores an archive; throws kesto::Failure on damage. maxPool caps the pool a header may ask
// for, in bytes: a larger one is refused as damage.
using MemoryRestore = std::vector<uint8_t> (*)(const uint8_t* archive, size_t size,
                                               uint32_t maxPool);

// nullptr for a program without one.
MemoryRestore memoryRestore(const std::string& program);

}  // namespace kesto::test
