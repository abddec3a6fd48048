// Shared body of the decoder fuzz targets (fuzz/decode_*.cpp).
//
// A target lists what it covers as registry rows (registry/registry.h) and one of their seed
// argument sets each:
//   const kesto::fuzz::Entry kEntries[] = {{"kesto05b", 0}, {"kesto05b", 1}, {"kesto06", 0}};
// fuzz/run makes the seed archives of entry i with the built program and that seed's arguments
// (it takes them from fuzz/list_releases), so a new release needs only its row and an entry.
//
// Input: with more than one entry, the first byte picks one (modulo the count) and the archive
// follows; with one, the input is the archive. Pools above kMaxPool and files above kMaxFile are
// not tried, so the fuzzer explores the coder and the models, not the allocator. A decode either
// fails as a damaged archive or succeeds with exactly the size its header declares, from a header
// the release's probe finds plausible; anything else (another failure, a wrong size, a sanitizer
// report) aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/failure.h"
#include "registry/registry.h"

namespace kesto::fuzz {

constexpr uint64_t kMaxPool = 64u << 20;
constexpr uint64_t kMaxFile = 1u << 20;

[[noreturn]] inline void fail(const ReleaseRow& r, const char* what) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(r.program.size()), r.program.data(), what);
  std::abort();
}

struct Entry {
  const char* program;
  int seed;  // index into the row's seeds
};

template <size_t N>
int decodeOne(const Entry (&entries)[N], const uint8_t* data, size_t size) {
  const Entry* e = &entries[0];
  if (N > 1) {
    if (size == 0) return 0;
    e = &entries[data[0] % N];
    ++data;
    --size;
  }
  const ReleaseRow* r = findRelease(e->program);
  if (r == nullptr) {
    std::fprintf(stderr, "%s: not in the registry\n", e->program);
    std::abort();
  }
  const HeaderProbe probe = r->probe(data, size);
  if (probe.filesize > kMaxFile) return -1;  // not worth keeping in the corpus
  try {
    const std::vector<uint8_t> out = r->restore(data, size, Limits{kMaxPool, kMaxFile});
    if (!probe.plausible) fail(*r, "restored an archive its probe refuses");
    if (out.size() != probe.filesize) fail(*r, "restored size differs from the header");
  } catch (const Failure& f) {
    if (f.kind != Failure::Kind::kDamaged) fail(*r, "failure other than a damaged archive");
  }
  return 0;
}

}  // namespace kesto::fuzz
