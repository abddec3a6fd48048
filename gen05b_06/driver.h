// Entry point of the releases 0.5b and 0.6:
//   kesto05b c [memsize][limit][lenght][enable lz] {[lz step]} in out    memsize in bytes
//   kesto06  c [memsize][limit][enable lz] {[lz step]} in out            memsize in millions
//   kesto05b d input output / kesto06 d input output
// Returns the process exit status.
#pragma once

#include <cstdint>
#include <vector>

#include "gen05b_06/codec.h"
#include "gen05b_06/settings.h"

namespace gen05b_06 {

template <class Gen>
int run(int argc, char** argv);

// Engine-level round trip pieces for tests: compressMemory codes `data` with the settings of `h`
// (its filesize is taken from `data`); decompressMemory restores an archive and throws
// kesto::Failure on damage. blockBytes below the format's 64 MiB exercises block boundaries on
// small inputs (both sides must use the same value); stats, when given, receives the brains'
// build counts. The programs' own path in memory is kesto::compressInMemory / restoreInMemory.
template <class Gen>
std::vector<uint8_t> compressMemory(const std::vector<uint8_t>& data, Header h,
                                    uint32_t blockBytes = kBlockBytes, RunStats* stats = nullptr);
template <class Gen>
std::vector<uint8_t> decompressMemory(const uint8_t* archive, size_t size,
                                      uint32_t blockBytes = kBlockBytes, RunStats* stats = nullptr);

}  // namespace gen05b_06
