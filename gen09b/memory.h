// In-memory restore of a kesto09b archive, for tests and fuzzing: the decompression steps of the
// program (header, NameRecord checks, type code, brains, blocks, exact end) with the restored
// bytes kept in memory. Nothing is created on disk and nothing is printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gen09b {

// Restores `archive`; throws kesto::Failure on damage exactly where the program reports it.
// maxPool caps the pool a header may ask for, in bytes (0: no cap); a larger one is refused as
// damage.
std::vector<uint8_t> decompressMemory(const uint8_t* archive, size_t size, uint32_t maxPool = 0);

}  // namespace gen09b
