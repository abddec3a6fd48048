// Entry point of the releases 0.2 to 0.4 (see gen02_04/release.h for the command line and the
// archive). Returns the process exit status.
#pragma once

#include <cstdint>
#include <vector>

#include "gen02_04/settings.h"

namespace gen02_04 {

template <class Gen>
int run(int argc, char** argv);

// Codes `data` with header values as given, also ones no command line can name (the reference
// tests' settings). The programs' own path in memory is kesto::compressInMemory.
template <class Gen>
std::vector<uint8_t> compressMemory(const std::vector<uint8_t>& data, int exponent, int limit,
                                    int factor);

}  // namespace gen02_04
