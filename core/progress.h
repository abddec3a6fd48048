// The progress meter of every release, and the console lines it prints.
//
// The coding loops call check(where, emitted) after each byte or unit (or at(pos, emitted),
// which adds the bytes of the finished blocks): when `where` passes step × lines, one report is
// made. Only the comparison is inline; the report is a cold call, so the loops pay one compare
// per unit. What a report prints is a release's ProgressPolicy: the divisor of each direction,
// '>' marks or lines, their formats and their stream.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "core/console.h"

namespace kesto {

struct Progress {
  using Report = void (*)(void* ctx, uint64_t where, uint64_t emitted);

  uint64_t step = 0;
  uint64_t count = 0;    // reports so far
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
    ++count;
    next_ = step * count;
    if (report != nullptr) report(ctx, where, emitted);
  }

  uint64_t next_ = 0;  // step × count
};

// What a progress line prints, in the order of its format's conversions. The 32-bit forms print
// the counters as "%d" of their low 32 bits; the 64-bit ones at full width.
enum class ProgressLine {
  kMark,         // '>' (no format)
  kNamesBytes,   // in name, where, out name, emitted, ratio        (32-bit)
  kNamesTotal,   // in name, where, out name, filesize              (32-bit)
  kNamesWhere,   // in name, out name, where, filesize              (32-bit)
  kSpeed64,      // progress name, where, emitted, speed, ratio     (64-bit)
  kNamesWhere64, // in name, out name, where, filesize              (64-bit)
};

// A release's progress output in one direction.
struct ProgressForm {
  uint32_t divisor;  // step = filesize / divisor
  ProgressLine line;
  const char* format;
  bool toStderr;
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

inline int speedKBs(double bytes, double seconds) {
  return seconds > 0 ? static_cast<int>(bytes / seconds / 1024) : 0;
}

// The report of a ProgressContext.
inline void printProgress(void* ctx, uint64_t where, uint64_t emitted) {
  const auto& c = *static_cast<const ProgressContext*>(ctx);
  const auto low = [](uint64_t v) { return static_cast<int>(static_cast<uint32_t>(v)); };
  const uint32_t tot = static_cast<uint32_t>(emitted);
  switch (c.line) {
    case ProgressLine::kMark:
      std::fputc('>', c.stream);
      break;
    case ProgressLine::kNamesBytes:
      std::fprintf(c.stream, c.format, c.inName, low(where), c.outName, low(tot),
                   static_cast<double>(tot) / static_cast<uint32_t>(where));
      break;
    case ProgressLine::kNamesTotal:
      std::fprintf(c.stream, c.format, c.inName, low(where), c.outName, low(c.filesize));
      break;
    case ProgressLine::kNamesWhere:
      std::fprintf(c.stream, c.format, c.inName, c.outName, low(where), low(c.filesize));
      break;
    case ProgressLine::kSpeed64: {
      const double secs = c.seconds(clockMs() - c.startMs);
      std::fprintf(c.stream, c.format, c.progressName, where, emitted,
                   speedKBs(static_cast<double>(where), secs),
                   static_cast<double>(emitted) / static_cast<double>(where));
      break;
    }
    case ProgressLine::kNamesWhere64:
      std::fprintf(c.stream, c.format, c.inName, c.outName, where, c.filesize);
      break;
  }
  std::fflush(c.stream);
}

}  // namespace kesto
