// The table of a match stage: 2^kBits 32-bit entries, each 0 or 1 + the position that followed
// the last unit with that index, emptied for every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/large_area.h"

namespace kesto {

template <int kBits>
class MatchTable {
 public:
  static constexpr uint32_t kEntries = 1u << kBits;

  MatchTable() : area_(size_t{kEntries} * sizeof(uint32_t)), entry_(area_.as<uint32_t>()) {}

  // Empties the table for a new block. A fresh mapping is already zero; clearing it would only
  // fault in all its pages.
  void clear() {
    if (used_) std::memset(entry_, 0, size_t{kEntries} * sizeof(uint32_t));
    used_ = false;
  }
  uint32_t* entries() {
    used_ = true;
    return entry_;
  }
  uint32_t at(uint32_t index) const { return entry_[index]; }

 private:
  LargeArea area_;
  uint32_t* entry_;
  bool used_ = false;
};

}  // namespace kesto
