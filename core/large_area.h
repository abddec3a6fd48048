// Large, long-lived memory areas (brain pools, block buffers, match tables).
//
// Areas come straight from the kernel: pages are zero until touched and cost nothing before that,
// so a large initial graph or pool adds little to start-up, and the kernel is asked to back them
// with huge pages, which shortens the page walks of the brains' random accesses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesto {

class LargeArea {
 public:
  LargeArea() = default;
  // Maps `bytes` zeroed bytes; on failure prints nothing and throws the "No Memory!" failure.
  explicit LargeArea(size_t bytes);
  LargeArea(LargeArea&& o) noexcept;
  LargeArea& operator=(LargeArea&& o) noexcept;
  LargeArea(const LargeArea&) = delete;
  LargeArea& operator=(const LargeArea&) = delete;
  ~LargeArea();

  void* data() const { return data_; }
  size_t size() const { return size_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(data_);
  }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kesto
