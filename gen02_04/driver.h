// Entry point of the releases 0.2 to 0.4:
//   kestoNN c [memory][limit][lenght] input output     compress (only the first character of each
//   kestoNN d input output                             argument counts)
// Returns the process exit status.
#pragma once

#include <cstdint>
#include <vector>

#include "gen02_04/settings.h"

namespace gen02_04 {

template <class Gen>
int run(int argc, char** argv);

// In-memory round trip pieces, for tests and fuzzing: compress `data` with the given header
// settings, and restore an archive (throws kesto::Failure on damage). maxPool caps the pool a
// header may ask for (0: no cap).
template <class Gen>
std::vector<uint8_t> compressMemory(const std::vector<uint8_t>& data, int exponent, int limit,
                                    int factor);
template <class Gen>
std::vector<uint8_t> decompressMemory(const uint8_t* archive, size_t size, uint32_t maxPool = 0);

}  // namespace gen02_04
