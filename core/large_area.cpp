#include "large_area.h"

#include <sys/mman.h>

#include <utility>

#include "failure.h"

namespace kesto {

LargeArea::LargeArea(size_t bytes) : size_(bytes) {
  if (bytes == 0) return;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) failNoMemory();
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  data_ = p;
}

LargeArea::LargeArea(LargeArea&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

LargeArea& LargeArea::operator=(LargeArea&& o) noexcept {
  if (this != &o) {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
  }
  return *this;
}

LargeArea::~LargeArea() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace kesto
