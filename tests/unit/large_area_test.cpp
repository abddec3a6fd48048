// Large areas: zeroed, usable to their last byte, and starting on a huge-page boundary when they
// can hold a huge page (the brains build their grids at the start of an area).
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "core/large_area.h"

namespace {

using kesto::kHugePage;
using kesto::LargeArea;

TEST(LargeArea, ZeroedWritableAndAligned) {
  const size_t sizes[] = {1, 4096, kHugePage - 1, kHugePage, kHugePage + 1, 3 * kHugePage + 4097,
                          257048576};
  for (size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    LargeArea a(bytes);
    ASSERT_NE(a.data(), nullptr);
    EXPECT_EQ(a.size(), bytes);
    auto* p = a.as<uint8_t>();
    const size_t probes[] = {0, bytes / 2, bytes - 1};
    for (size_t at : probes) EXPECT_EQ(p[at], 0u);
    for (size_t at : probes) p[at] = 0xA5;
    for (size_t at : probes) EXPECT_EQ(p[at], 0xA5);
    if (!kesto::kAreasFromHeap && bytes >= kHugePage) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(a.data()) % kHugePage, 0u);
    }
  }
}

TEST(LargeArea, MoveHandsOverTheMapping) {
  LargeArea a(3 * kHugePage);
  a.as<uint8_t>()[5] = 7;
  void* where = a.data();
  LargeArea b(std::move(a));
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.data(), where);
  EXPECT_EQ(b.as<uint8_t>()[5], 7);
  LargeArea c(4096);
  c = std::move(b);
  EXPECT_EQ(c.data(), where);
  EXPECT_EQ(c.size(), 3 * kHugePage);
  EXPECT_EQ(b.data(), nullptr);
}

}  // namespace
