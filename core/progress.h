// The progress meter of every release, and the console lines it prints.
//
// The coding loops call check(where, emitted) after each byte or unit (or at(pos, emitted),
// which adds the bytes of the finished blocks): when `where` passes step × lines, one report is
// made. Only the comparison is inline; the report is a cold call, so the loops pay one compare
// per unit. What a report prints is a release's ProgressPolicy: the divisor of each direction,
// '>' marks or lines, their formats and their stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>

namespace kesto {

struct Progress {
  using Report = void (*)(void* ctx, uint64_t where, uint64_t emitted);

  uint64_t step = 0;
  uint64_t count = 0;    // reports so far, times stride
  uint64_t stride = 1;   // what a report adds to count
  uint64_t scanned = 0;  // bytes of the blocks already finished (for at())
  Report report = nullptr;
  void* ctx = nullptr;

  // A meter that never reports (in-memory runs).
  static Progress quiet() {
    Progress p;
    p.next_ = std::numeric_limits<uint64_t>::max();
    return p;
  }

  // where: the position checked; emitted: coder bytes so far.
  void check(uint64_t where, uint64_t emitted) {
    if (where > next_) fire(where, emitted);
  }
  void at(uint32_t pos, uint64_t emitted) { check(scanned + pos, emitted); }

 private:
  [[gnu::noinline, gnu::cold]] void fire(uint64_t where, uint64_t emitted) {
    count += stride;
    next_ = step * count;
    if (report != nullptr) report(ctx, where, emitted);
  }

  uint64_t next_ = 0;  // step × count
};

// What a progress line prints, in the order of its format's conversions. The 32-bit forms print
// the counters as "%d" of their low 32 bits; the 64-bit ones at full width.
enum class ProgressLine {
  kMark,          // '>' (no format)
  kNamesBytes,    // in name, where, out name, emitted, ratio        (32-bit)
  kNamesTotal,    // in name, where, out name, filesize              (32-bit)
  kNamesWhere,    // in name, out name, where, filesize              (32-bit)
  kNameBytes,     // in name, where, emitted, ratio                  (32-bit)
  kSpeed,         // progress name, where, emitted, speed, ratio     (32-bit)
  kSpeed64,       // progress name, where, emitted, speed, ratio     (64-bit)
  kNamesWhere64,  // in name, out name, where, filesize              (64-bit)
};

// A release's progress output in one direction.
struct ProgressForm {
  uint32_t divisor;  // step = filesize / divisor
  ProgressLine line;
  const char* format;
  bool toStderr;
  uint32_t stride = 1;  // a report advances the meter by this many steps
};

struct ProgressPolicy {
  ProgressForm pack, unpack;
};

// The values a line may print; `seconds` gives the elapsed seconds of a speed.
struct ProgressContext {
  ProgressLine line;
  const char* format;
  FILE* stream;
  const char* inName;
  const char* outName;
  const char* progressName;
  uint64_t filesize;
  int64_t startMs;
  double (*seconds)(int64_t elapsedMs);
};

// The report of a ProgressContext: one line or mark, flushed.
void printProgress(void* ctx, uint64_t where, uint64_t emitted);

}  // namespace kesto
