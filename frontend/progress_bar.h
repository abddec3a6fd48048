// What `kesto` shows of a job while it runs and, with -v, once it is done.
//
// A Bar is the report of the meter a job hands to its run (core/progress.h): one line of the
// error stream rewritten in place with the name, the percentage, the rate and the time left.
// The meter reports every 1/200 of the file and, through the run's FineProgress, inside long
// matches too; the bar redraws at most every kRedrawMs of its clock, so a fast stretch draws no
// burst of lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "core/progress.h"
#include "frontend/commands.h"

namespace kesto::frontend {

struct Bar {
  static constexpr int64_t kRedrawMs = 100;

  std::string name;
  uint64_t total = 0;
  int64_t startMs = 0;
  int64_t drawnMs = 0;  // of the last redraw
  bool shown = false;
  int64_t (*now)() = nullptr;  // milliseconds; null: the monotonic clock
  FILE* stream = stderr;

  static void report(void* ctx, uint64_t where, uint64_t emitted);
  // The text of a redraw at `where`, elapsedMs after the start.
  std::string line(uint64_t where, int64_t elapsedMs) const;
  void clear() const;
};

// The meter of a job: the bar when the job asks for one, else none.
std::optional<Progress> meterFor(const Job& job, Bar& bar, const std::string& name,
                                 uint64_t total);

// The line -v prints for a file: "NAME: 768771 -> 215643 bytes, 28.05%, 2.244 bits per byte,
// 1.23 s, 0.62 MB/s". `original` is the uncompressed size in either direction, and the speed
// is over it.
std::string summaryLine(const std::string& name, uint64_t from, uint64_t to, uint64_t original,
                        uint64_t archive, int64_t elapsedMs);

}  // namespace kesto::frontend
