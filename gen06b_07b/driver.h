// Entry point of the releases 0.6b, 0.6c, 0.7 and 0.7b (gen06b_07b/release.h), and engine-level
// round trips for tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gen06b_07b/codec.h"
#include "gen06b_07b/settings.h"

namespace gen06b_07b {

// Returns the process exit status.
template <class Gen>
int run(int argc, char** argv);

// The coded stream of `data` (no header) with the settings of `h` and the profile of
// `extension` (0.6b: its fixed context); blockBytes below the format's 64 MiB exercises block
// boundaries on small inputs (both sides must use the same value); stats, when given, receives
// the brains' build counts. decodeMemory restores `size` bytes from a coded stream and throws
// kesto::Failure on damage.
template <class Gen>
std::vector<uint8_t> encodeMemory(const std::vector<uint8_t>& data, const Header& h,
                                  std::string_view extension, uint32_t blockBytes = kBlockBytes,
                                  RunStats* stats = nullptr);
template <class Gen>
std::vector<uint8_t> decodeMemory(const std::vector<uint8_t>& coded, uint64_t size,
                                  const Header& h, std::string_view extension,
                                  uint32_t blockBytes = kBlockBytes);

}  // namespace gen06b_07b
