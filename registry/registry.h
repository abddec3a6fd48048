// Every release in one table, for the code that handles archives of any generation: tests,
// fuzz targets, benchmarks and front ends. No program links it; each links only its own release.
//
//   for (const kesto::ReleaseRow& r : kesto::releases()) ...
//   const kesto::ReleaseRow* r = kesto::findRelease("kesto06");   // or "0.6"
//   Bytes arc = r->compress(data, size, "book1", kesto::splitArgs(r->seeds[0]));
//   Bytes back = r->restore(arc.data(), arc.size(), kesto::Limits{});
//   kesto::HeaderProbe p = r->probe(arc.data(), arc.size());   // p.plausible, p.filesize
//   r->restoreStream(in, open, &progress, kesto::NameCheck::kSafe, kesto::Limits{});
//
// The compression arguments are the program's own words before the input and output names,
// e.g. {"c", "256"}; refused ones throw the usage failure. The table is constant data: nothing
// is allocated or built before a row is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_driver.h"

namespace kesto {

using CompressFn = std::vector<uint8_t> (*)(const uint8_t* data, size_t size,
                                            const std::string& name,
                                            const std::vector<std::string>& args);
using RestoreFn = std::vector<uint8_t> (*)(const uint8_t* archive, size_t size,
                                           const Limits& limits);
using ProbeFn = HeaderProbe (*)(const uint8_t* archive, size_t size);
using CompressStreamFn = void (*)(ByteReader& in, ByteWriter& out, const std::string& name,
                                  const std::vector<std::string>& args, const Progress* progress);
using RestoreStreamFn = void (*)(ByteReader& in, const OpenOutput& open, const Progress* progress,
                                 NameCheck check, const Limits& limits);
using PoolFn = uint64_t (*)(const std::vector<std::string>& args);
using AcceptFn = bool (*)(const std::vector<std::string>& args);
using WordRangesFn = std::vector<WordRange> (*)();

struct ReleaseRow {
  std::string_view release;  // as the program prints it: "0.2", "0.3a", "0.9B", "1.0"
  std::string_view program;  // "kesto02"
  CompressFn compress;
  RestoreFn restore;
  ProbeFn probe;
  // Compression arguments as typed (space-separated): the default first, then others worth
  // seeding a fuzzer with (the match stage's other setting); empty when there are none.
  std::string_view seeds[2];
  // The settings of everyday use, which the benchmark times and a front end starts from:
  // pools of a few hundred MB.
  std::string_view standard;
  int sizeBytes;  // width of the filesize field at offset 0
  // The same runs between streams (core/run_driver.h's compressStream and restoreStream), and
  // the pool bytes of compression arguments.
  CompressStreamFn compressStream;
  RestoreStreamFn restoreStream;
  PoolFn pool;
  bool storesName;
  // The bounds the program's parser puts on each word after "c" (run_driver.h's WordRange),
  // and whether it takes a whole set of compression arguments.
  WordRangesFn wordRanges;
  AcceptFn accepts;
};

struct ReleaseTable {
  const ReleaseRow* first;
  const ReleaseRow* last;
  const ReleaseRow* begin() const { return first; }
  const ReleaseRow* end() const { return last; }
  size_t size() const { return static_cast<size_t>(last - first); }
};

ReleaseTable releases();
// The row of a program or release name; null when there is none.
const ReleaseRow* findRelease(std::string_view programOrRelease);
// The values of each word after "c" that the program takes, from its own parser: the parser's
// bounds, with the memory word's ends moved in to the first sizes its pool check takes (the
// other words at their standard values). Sizes between the ends may still be refused where a
// pool's byte count wraps.
std::vector<WordRange> acceptedRanges(const ReleaseRow& row);
// "c 256 2 0" -> {"c", "256", "2", "0"}.
std::vector<std::string> splitArgs(std::string_view args);

}  // namespace kesto
