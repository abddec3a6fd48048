/*
 * Turns a job's progress reports into one terminal line redrawn in place, and formats the closing
 * summary. meterFor must run first: it fills the caller's Bar and hands out a Progress that points
 * back at it. Each report then goes through Bar::report, which drops those that come too soon and
 * prints what Bar::line builds. The shown flag set there tells clear whether there is anything to
 * erase.
 */
#include "frontend/progress_bar.h"

#include "core/console.h"

namespace kesto::frontend {

namespace {

// "0:07", "12:34", "1:02:03".
std::string clockText(uint64_t seconds) {
  char text[32];
  const uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(m),
                  static_cast<unsigned long long>(s));
  return text;
}

int64_t nowOf(const Bar& b) { return b.now != nullptr ? b.now() : clockMs(); }

}  // namespace

std::string Bar::line(uint64_t where, int64_t elapsedMs) const {
  const double secs = static_cast<double>(elapsedMs) / 1000.0;
  // An empty file counts as complete, which also avoids dividing by zero. The division truncates,
  // so 199 of 200 shows 99%.
  const int pct = total == 0 ? 100 : static_cast<int>(where * 100 / total);
  const double rate = secs > 0 ? static_cast<double>(where) / secs / 1e6 : 0.0;
  // The time left at the rate so far; unknown in the first second, whose rate says little.
  std::string left = "--:--";
  // The bound on where keeps the unsigned total - where from wrapping. With 25 of 100 done after 2
  // s, 2 * 75 / 25 + 0.5 truncates to 6, shown as "0:06".
  if (elapsedMs >= 1000 && where > 0 && where <= total)
    left = clockText(static_cast<uint64_t>(secs * static_cast<double>(total - where) /
                                           static_cast<double>(where) + 0.5));
  char text[64];
  std::snprintf(text, sizeof text, " %3d%% %7.2f MB/s, %s left", pct, rate, left.c_str());
  // The trailing escape erases to the end of the line, so a shorter text leaves nothing of a
  // longer one behind.
  return "\r" + name + text + "\033[K";
}

void Bar::report(void* ctx, uint64_t where, uint64_t) {
  Bar& b = *static_cast<Bar*>(ctx);
  const int64_t t = nowOf(b);
  // The first report is drawn whatever the clock says, since drawnMs means nothing until shown is
  // set.
  if (b.shown && t - b.drawnMs < kRedrawMs) return;
  std::fputs(b.line(where, t - b.startMs).c_str(), b.stream);
  std::fflush(b.stream);
  b.drawnMs = t;
  b.shown = true;
}

void Bar::clear() const {
  if (shown) std::fputs("\r\033[K", stream);
}

std::optional<Progress> meterFor(const Job& job, Bar& bar, const std::string& name,
                                 uint64_t total) {
  if (!job.progress) return std::nullopt;
  bar.name = name;
  bar.total = total;
  bar.startMs = nowOf(bar);
  Progress p;
  p.step = total / 200;
  p.report = &Bar::report;
  // Only a pointer is kept, so the bar must outlive the meter and stay where it is.
  p.ctx = &bar;
  return p;
}

std::string summaryLine(const std::string& name, uint64_t from, uint64_t to, uint64_t original,
                        uint64_t archive, int64_t elapsedMs) {
  const double secs = static_cast<double>(elapsedMs) / 1000.0;
  char text[160];
  int at = std::snprintf(text, sizeof text, ": %llu -> %llu bytes",
                         static_cast<unsigned long long>(from),
                         static_cast<unsigned long long>(to));
  if (original > 0) {
    const double ratio = static_cast<double>(archive) / static_cast<double>(original);
    at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at),
                        ", %.2f%%, %.3f bits per byte", 100 * ratio, 8 * ratio);
  }
  at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), ", %.2f s", secs);
  // A run of zero milliseconds has no speed to show, so the line ends at the time.
  if (secs > 0)
    std::snprintf(text + at, sizeof text - static_cast<size_t>(at), ", %.2f MB/s",
                  static_cast<double>(original) / secs / 1e6);
  return name + text;
}

}  // namespace kesto::frontend
