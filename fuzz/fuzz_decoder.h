// Shared body of the decoder fuzz targets (fuzz/decode_*.cpp).
//
// A target lists the releases of one generation folder, one row each:
//   {"kesto03a", &gen02_04::decompressMemory<gen02_04::Gen03a>, 4, "c 0 1 0"},
//    program     in-memory decoder                          size field  compression arguments
// The size field is the width in bytes of the filesize at offset 0 of the archive. The compression
// arguments (before the input and output names) are what fuzz/run uses to make seed archives with
// the built program; it reads them from the rows, so a new release needs only its row.
//
// Input: with more than one row, the first byte picks the release (modulo the row count) and the
// archive follows; with one row, the input is the archive. Pools above kMaxPool and files above
// kMaxFile are not tried, so the fuzzer explores the coder and the models, not the allocator.
// A decode either fails as a damaged archive or succeeds with exactly the declared size; anything
// else (another failure, a wrong size, a sanitizer report) aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/failure.h"

namespace kesto::fuzz {

using DecodeFn = std::vector<uint8_t> (*)(const uint8_t* archive, size_t size, uint32_t maxPool);

struct Release {
  const char* program;
  DecodeFn decode;
  int sizeBytes;             // 4 or 8
  const char* compressArgs;  // for seeds
};

constexpr uint32_t kMaxPool = 64u << 20;
constexpr uint64_t kMaxFile = 1u << 20;

[[noreturn]] inline void fail(const Release& r, const char* what) {
  std::fprintf(stderr, "%s: %s\n", r.program, what);
  std::abort();
}

template <size_t N>
int decodeOne(const Release (&releases)[N], const uint8_t* data, size_t size) {
  const Release* r = &releases[0];
  if (N > 1) {
    if (size == 0) return 0;
    r = &releases[data[0] % N];
    ++data;
    --size;
  }
  uint64_t declared = 0;
  const bool known = size >= static_cast<size_t>(r->sizeBytes);
  for (int i = 0; known && i < r->sizeBytes; ++i) declared |= uint64_t{data[i]} << (8 * i);
  if (declared > kMaxFile) return -1;  // not worth keeping in the corpus
  try {
    const std::vector<uint8_t> out = r->decode(data, size, kMaxPool);
    if (!known || out.size() != declared) fail(*r, "restored size differs from the header");
  } catch (const Failure& f) {
    if (f.kind != Failure::Kind::kDamaged) fail(*r, "failure other than a damaged archive");
  }
  return 0;
}

}  // namespace kesto::fuzz
