/*
 * Turns one report of the progress meter into console output. The meter passes back the
 * ProgressContext it was given, whose line form picks the values and their order. Nothing checks
 * the format against that order, so the two must change together.
 */
#include "core/progress.h"

#include "core/console.h"

namespace kesto {

namespace {

// Whole KB per second, truncated: 1048576 bytes in 2 s give 512. Zero elapsed time gives 0 instead
// of a division by zero.
int speedKBs(double bytes, double seconds) {
  return seconds > 0 ? static_cast<int>(bytes / seconds / 1024) : 0;
}

}  // namespace

void printProgress(void* ctx, uint64_t where, uint64_t emitted) {
  const auto& c = *static_cast<const ProgressContext*>(ctx);
  // Varargs do not convert, so "%d" needs a real int; 3221225472 prints as -1073741824.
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
    case ProgressLine::kNameBytes:
      std::fprintf(c.stream, c.format, c.inName, low(where), low(tot),
                   static_cast<double>(tot) / static_cast<uint32_t>(where));
      break;
    case ProgressLine::kSpeed: {
      const double secs = c.seconds(clockMs() - c.startMs);
      std::fprintf(c.stream, c.format, c.progressName, low(where), low(tot),
                   speedKBs(static_cast<uint32_t>(where), secs),
                   static_cast<double>(tot) / static_cast<uint32_t>(where));
      break;
    }
    case ProgressLine::kNamesTotal:
      std::fprintf(c.stream, c.format, c.inName, low(where), c.outName, low(c.filesize));
      break;
    case ProgressLine::kNamesWhere:
      std::fprintf(c.stream, c.format, c.inName, c.outName, low(where), low(c.filesize));
      break;
    case ProgressLine::kSpeed64: {
      const double secs = c.seconds(clockMs() - c.startMs);
      // The counters go in as uint64_t, so this format needs 64-bit conversions.
      std::fprintf(c.stream, c.format, c.progressName, where, emitted,
                   speedKBs(static_cast<double>(where), secs),
                   static_cast<double>(emitted) / static_cast<double>(where));
      break;
    }
    case ProgressLine::kNamesWhere64:
      std::fprintf(c.stream, c.format, c.inName, c.outName, where, c.filesize);
      break;
  }
  // A '>' ends no line, so a buffered stream could hold it back.
  std::fflush(c.stream);
}

}  // namespace kesto
