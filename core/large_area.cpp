#include "large_area.h"

#include <sys/mman.h>

#include <cstdlib>
#include <utility>

#include "failure.h"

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

namespace {

void release(void* p, size_t bytes) {
#ifdef KESTO_AREA_FROM_HEAP
  (void)bytes;
  std::free(p);
#else
  ::munmap(p, bytes);
#endif
}

}  // namespace

LargeArea::LargeArea(size_t bytes) : size_(bytes) {
  if (bytes == 0) return;
#ifdef KESTO_AREA_FROM_HEAP
  void* p = std::calloc(bytes, 1);
  if (p == nullptr) failNoMemory();
#else
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) failNoMemory();
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
#endif
  data_ = p;
}

LargeArea::LargeArea(LargeArea&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

LargeArea& LargeArea::operator=(LargeArea&& o) noexcept {
  if (this != &o) {
    if (data_ != nullptr) release(data_, size_);
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
  }
  return *this;
}

LargeArea::~LargeArea() {
  if (data_ != nullptr) release(data_, size_);
}

}  // namespace kesto
