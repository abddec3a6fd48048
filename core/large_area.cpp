#include "large_area.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "failure.h"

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

#ifndef KESTO_AREA_FROM_HEAP
// Maps `bytes` starting on a huge-page boundary. Only some kernels align a large mapping, and
// only when its length is a multiple of a huge page: any other area begins with up to 2 MiB of
// small pages, and the grid a brain builds there at start-up costs a fault per 4 KiB page
// (about 2.4 us each here, 0.6 ms per MiB, against 0.1 ms for one 2 MiB page).
void* mapAligned(size_t bytes) {
  const int prot = PROT_READ | PROT_WRITE, flags = MAP_PRIVATE | MAP_ANONYMOUS;
  const size_t span = bytes + kHugePage;
  void* m = bytes < kHugePage || span < bytes ? MAP_FAILED
                                              : ::mmap(nullptr, span, prot, flags, -1, 0);
  if (m == MAP_FAILED) {  // too small for a huge page, or no room for the margin
    void* p = ::mmap(nullptr, bytes, prot, flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
  }
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(m);
  const uintptr_t start = (base + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  const uintptr_t end = (start + bytes + page - 1) & ~(page - 1);
  if (start > base) ::munmap(m, start - base);
  if (base + span > end) ::munmap(reinterpret_cast<void*>(end), base + span - end);
  return reinterpret_cast<void*>(start);
}
#endif

}  // namespace

LargeArea::LargeArea(size_t bytes) : size_(bytes) {
  if (bytes == 0) return;
#ifdef KESTO_AREA_FROM_HEAP
  void* p = std::calloc(bytes, 1);
  if (p == nullptr) failNoMemory();
#else
  void* p = mapAligned(bytes);
  if (p == nullptr) failNoMemory();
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
