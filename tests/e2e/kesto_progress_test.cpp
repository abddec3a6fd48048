// What `kesto` shows while a job runs and what a restore to a pipe sees: the bar's redraws, its
// time left and the -v line; reports from inside long matches in both directions, while the
// programs still print at most one line per coded unit; restored bytes handed on while the
// archive is still being decoded, in every generation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/failure.h"
#include "core/progress.h"
#include "e2e_helpers.h"
#include "frontend/progress_bar.h"
#include "registry/registry.h"
#include "test_support.h"

using namespace kesto::test;

namespace {

using kesto::ByteReader;
using kesto::ByteWriter;
using kesto::Progress;
using kesto::frontend::Bar;

int64_t gFakeMs = 0;
int64_t fakeClock() { return gFakeMs; }

std::string drawn(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

TEST(KestoBar, RedrawsAtMostTenTimesASecond) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Bar bar;
  bar.now = &fakeClock;
  bar.stream = f;
  gFakeMs = 5000;
  kesto::frontend::Job job;
  job.progress = true;
  const std::optional<Progress> meter = kesto::frontend::meterFor(job, bar, "big", 2000000);
  ASSERT_TRUE(meter);
  Progress p = *meter;
  // A report every 10000 bytes (the meter's step), one every 7 ms of the clock: 200 reports
  // over 1.4 s, which the bar draws 100 ms apart at most.
  for (uint64_t where = 1; where <= 2000000; where += 1000) {
    p.check(where, 0);
    gFakeMs += 7 * (where % 10000 == 1);
  }
  const std::string out = drawn(f);
  EXPECT_EQ(count(out, '\r'), 14u);  // at 0, 105, 210, ... 1365 ms
  EXPECT_NE(out.find("\rbig   0%"), std::string::npos) << out;
  bar.clear();
  EXPECT_EQ(drawn(f).substr(out.size()), "\r\033[K");
  std::fclose(f);

  // Without a bar the job gets no meter.
  job.progress = false;
  EXPECT_FALSE(kesto::frontend::meterFor(job, bar, "big", 2000000));
}

TEST(KestoBar, TimeLeft) {
  Bar bar;
  bar.name = "f";
  bar.total = 1000;
  const struct {
    uint64_t where;
    int64_t elapsedMs;
    const char* line;
  } cases[] = {
      {0, 0, "\rf   0%    0.00 MB/s, --:-- left\033[K"},
      {500, 999, "\rf  50%    0.00 MB/s, --:-- left\033[K"},
      {250, 10000, "\rf  25%    0.00 MB/s, 0:30 left\033[K"},
      {1, 10000, "\rf   0%    0.00 MB/s, 2:46:30 left\033[K"},
      {1000, 10000, "\rf 100%    0.00 MB/s, 0:00 left\033[K"},
  };
  for (const auto& c : cases) EXPECT_EQ(bar.line(c.where, c.elapsedMs), c.line);
  bar.total = 40000000;
  EXPECT_EQ(bar.line(20000000, 4000), "\rf  50%    5.00 MB/s, 0:04 left\033[K");
  EXPECT_EQ(bar.line(20000000, 1000), "\rf  50%   20.00 MB/s, 0:01 left\033[K");
}

TEST(KestoBar, SummaryLine) {
  using kesto::frontend::summaryLine;
  EXPECT_EQ(summaryLine("book1", 768771, 215643, 768771, 215643, 1230),
            "book1: 768771 -> 215643 bytes, 28.05%, 2.244 bits per byte, 1.23 s, 0.63 MB/s");
  EXPECT_EQ(summaryLine("b.k10", 215643, 768771, 768771, 215643, 2000),
            "b.k10: 215643 -> 768771 bytes, 28.05%, 2.244 bits per byte, 2.00 s, 0.38 MB/s");
  EXPECT_EQ(summaryLine("empty", 0, 9, 0, 9, 0), "empty: 0 -> 9 bytes, 0.00 s");
}

// The generations with a match stage, with it on.
const struct MatchCase {
  const char* program;
  const char* args;
} kMatchCases[] = {
    {"kesto05b", "c 8000000 2 3 1 4"}, {"kesto06", "c 8 2 1 4"},  {"kesto06b", "c 8 2 1 4"},
    {"kesto07b", "c 8 2 1 4"},         {"kesto08", "c 8 2 1 3"},  {"kesto08c", "c 8 2 1 3"},
    {"kesto09", "c 8 2 1 3"},          {"kesto09b", "c 8 2 1 3"}, {"kesto10", "c 55"},
};

// Noise, then the same noise again: the second half is one long match or a few.
constexpr size_t kHalf = 196608;
Bytes repeatedNoise() {
  Bytes data = randomBytes(kHalf, 17);
  data.insert(data.end(), data.begin(), data.end());
  return data;
}

TEST(KestoMeter, ReportsInsideLongMatches) {
  const Bytes data = repeatedNoise();
  const uint64_t step = data.size() / 200;
  for (const MatchCase& c : kMatchCases) {
    SCOPED_TRACE(c.program);
    const kesto::ReleaseRow& row = *kesto::findRelease(c.program);
    Reports packing;
    const Progress packMeter = packing.meter(step);
    std::vector<uint8_t> arc;
    {
      ByteReader in(data.data(), data.size(), "in");
      ByteWriter out(&arc);
      row.compressStream(in, out, "in", kesto::splitArgs(c.args), &packMeter);
      out.finish();
    }
    // Without checks inside a match, its whole length would pass between two reports.
    EXPECT_LE(packing.widestGap(data.size()), kesto::FineProgress::kPiece + step);
    const auto inMatch = [](const Reports& r) {
      return std::count_if(r.where.begin(), r.where.end(), [](uint64_t w) { return w > kHalf + 64; });
    };
    EXPECT_GE(inMatch(packing), kHalf / kesto::FineProgress::kPiece - 2);

    Reports unpacking;
    const Progress unpackMeter = unpacking.meter(step);
    std::vector<uint8_t> back;
    std::optional<ByteWriter> out;
    ByteReader in(arc.data(), arc.size(), "a.k");
    row.restoreStream(in, [&](const kesto::StoredName*) -> ByteWriter& { return out.emplace(&back); },
                      &unpackMeter, kesto::NameCheck::kUnchecked, kesto::Limits{});
    out->finish();
    EXPECT_EQ(back, data);
    EXPECT_LE(unpacking.widestGap(data.size()), kesto::FineProgress::kPiece + step);
    EXPECT_GE(inMatch(unpacking), kHalf / kesto::FineProgress::kPiece - 2);
  }
}

// The positions of kesto10's progress lines, "pack a.k P to ...\r".
std::vector<uint64_t> linePositions(const std::string& out) {
  std::vector<uint64_t> v;
  const std::string head = "pack a.k ";
  for (size_t at = 0; (at = out.find(head, at)) != std::string::npos; ++at)
    v.push_back(std::strtoull(out.c_str() + at + head.size(), nullptr, 10));
  return v;
}

TEST(KestoMeter, ProgramsReportOncePerUnit) {
  // kesto10's own lines over the same input: a line whenever a unit starts past step × lines.
  // Every unit of the first half is a byte: lines at 1, step + 1, ..., 12 step + 1. The match
  // starts before 13 step and its unit takes all but the last byte, so the next line comes only
  // there, however many steps the match passes: the bar's checks inside it are not the
  // program's.
  ScratchDir d;
  const Bytes data = repeatedNoise();
  writeFile(d.file("in"), data);
  const RunResult r = runProgram("kesto10", {"c", "55", "in", "a.k"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const uint64_t step = data.size() / 25;
  std::vector<uint64_t> expected;
  for (uint64_t k = 0; k * step + 1 < kHalf; ++k) expected.push_back(k * step + 1);
  expected.push_back(data.size() - 1);
  EXPECT_EQ(linePositions(r.out), expected) << r.out;
}

// Where a restore's output first receives bytes: the archive bytes read by then.
class FirstTake final : public kesto::ByteSink {
 public:
  explicit FirstTake(const ByteReader& in) : in_(in) {}
  void take(const uint8_t* data, size_t n) override {
    if (!seen) readAtFirst = in_.position();
    seen = true;
    bytes.insert(bytes.end(), data, data + n);
  }
  bool seen = false;
  uint64_t readAtFirst = 0;
  Bytes bytes;

 private:
  const ByteReader& in_;
};

TEST(KestoStream, BytesArriveWhileTheArchiveIsDecoded) {
  // Executable-like data first (1.0 and others detect it and apply the call transform), then
  // text; named so that the generations that go by the name take the executable profile too.
  Bytes data = peLike();
  const Bytes text = sampleText(200000);
  data.insert(data.end(), text.begin(), text.end());
  for (const kesto::ReleaseRow& row : kesto::releases()) {
    SCOPED_TRACE(std::string(row.program));
    const std::vector<uint8_t> arc =
        row.compress(data.data(), data.size(), "t.exe", kesto::splitArgs(row.seeds[0]));
    ByteReader in(arc.data(), arc.size(), "t.k");
    FirstTake sink(in);
    std::optional<ByteWriter> out;
    try {
      row.restoreStream(in, [&](const kesto::StoredName*) -> ByteWriter& {
        return out.emplace(&sink, "(sink)");
      }, nullptr, kesto::NameCheck::kUnchecked, kesto::Limits{});
      out->finish();
    } catch (const kesto::Failure& f) {
      FAIL() << f.name << ": " << f.text;
    }
    EXPECT_EQ(sink.bytes, data);
    ASSERT_TRUE(sink.seen);
    // The first buffer went out with most of the archive still unread.
    EXPECT_LT(sink.readAtFirst, arc.size() / 2) << sink.readAtFirst << " of " << arc.size();
  }
}

// kesto with its standard output on a terminal (a pseudo-terminal of this test).
struct TerminalRun {
  int status = -1;
  std::string shown;
};

TerminalRun runOnTerminal(const std::vector<std::string>& args, const std::string& dir) {
  TerminalRun r;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return r;
  const std::string slave = ::ptsname(master);
  const std::string program = programPath("kesto");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    const int null = ::open("/dev/null", O_WRONLY);
    if (fd < 0 || null < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);  // no bar: the error stream is no terminal
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[4096];
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) r.shown.append(buf, static_cast<size_t>(n));
  ::close(master);
  return r;
}

TEST(KestoStream, RestoredDataMayGoToATerminal) {
  ScratchDir d;
  writeFile(d.file("note"), std::string("restored onto a terminal\n"));
  ASSERT_EQ(runProgram("kesto", {"compress", "note"}, d.path()).status, 0);
  const TerminalRun restore = runOnTerminal({"restore", "-c", "note.k10"}, d.path());
  EXPECT_EQ(restore.status, 0);
  EXPECT_NE(restore.shown.find("restored onto a terminal"), std::string::npos) << restore.shown;
  // An archive still never goes to one.
  const TerminalRun compress = runOnTerminal({"compress", "-c", "note"}, d.path());
  EXPECT_EQ(compress.status, 1);
  EXPECT_TRUE(compress.shown.empty());
}

TEST(KestoStream, DamageFoundLaterStillFails) {
  // The data goes out as it is decoded; the archive's cut end is still found, reported and
  // answered with status 1, as gzip answers it.
  ScratchDir d;
  Bytes data = sampleText(300000);
  const Bytes noise = randomBytes(300000, 4);
  data.insert(data.end(), noise.begin(), noise.end());
  writeFile(d.file("f"), data);
  ASSERT_EQ(runProgram("kesto", {"compress", "f"}, d.path()).status, 0);
  Bytes arc = readFile(d.file("f.k10"));
  arc.resize(arc.size() - 1000);
  writeFile(d.file("cut.k10"), arc);
  const RunResult r = runProgram("kesto", {"restore", "-c", "-g", "1.0", "cut.k10"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cut.k10: damaged archive"), std::string::npos) << r.err;
  EXPECT_GE(r.out.size(), 65536u);  // what came before the damage was already out
  EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), Bytes(data.begin(), data.begin() + r.out.size()));
}

TEST(KestoSummary, VerboseEndsEachFileWithOneLine) {
  ScratchDir d;
  writeFile(d.file("f"), sampleText(50000));
  const RunResult c = runProgram("kesto", {"compress", "-v", "f"}, d.path());
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_TRUE(matchesWhole(c.err, "kesto: f: 50000 -> # bytes, #.@@%, #.@@@ bits per byte, #.@@ s, "
                                   "#.@@ MB/s, 1.0 (kesto10) (f.k10)\n"))
      << c.err;
  std::remove(d.file("f").c_str());
  const RunResult r = runProgram("kesto", {"restore", "-v", "f.k10"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(matchesWhole(r.err, "kesto: f.k10: 1.0 (kesto10) declares 50000 bytes\n"
                                   "kesto: f.k10: # -> 50000 bytes, #.@@%, #.@@@ bits per byte, "
                                   "#.@@ s, #.@@ MB/s, restored as 1.0 (kesto10) to f\n"))
      << r.err;
}

}  // namespace
