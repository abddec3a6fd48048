// Large, long-lived memory areas (brain pools, block buffers, match tables).
//
// Areas come straight from the kernel: pages are zero until touched and cost nothing before that,
// so a large initial graph or pool adds little to start-up, and the kernel is asked to back them
// with huge pages, which shortens the page walks of the brains' random accesses.
#pragma once

#include <cstddef>
#include <cstdint>

// Under AddressSanitizer the areas come from its heap instead: a mapping of our own has no
// redzones, so a read or write past an area's end would go unseen into the next mapping.
#if defined(__SANITIZE_ADDRESS__)
#define KESTO_AREA_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTO_AREA_FROM_HEAP 1
#endif
#endif

namespace kesto {

#ifdef KESTO_AREA_FROM_HEAP
inline constexpr bool kAreasFromHeap = true;
#else
inline constexpr bool kAreasFromHeap = false;
#endif

// Areas of at least a huge page start on a huge-page boundary (not those from the heap).
inline constexpr size_t kHugePage = size_t{2} << 20;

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
