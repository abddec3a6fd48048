/*
 * Finds the generations that may have made an archive by parsing its header with each one,
 * decoding it in full with those whose header parses, and comparing how the decodings end. The
 * usual path runs from readHead through headerCandidates to a TrialBatch, which starts one child
 * process per candidate and gathers the results over pipes in finish(), and then to judge.
 * Candidate objects carry the state from step to step. The batch and the verdict hold bare
 * pointers to them, so the caller's vector must not grow or be reordered while either is in use.
 */
#include "frontend/identify.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "core/child_guard.h"
#include "core/failure.h"
#include "core/name_record.h"
#include "frontend/options.h"

namespace kesto::frontend {

void DigestSink::take(const uint8_t* data, size_t n) {
  uint64_t d = digest_;
  // Xor first, then multiply, wrapping modulo 2^64. The running value lives in digest_, so the
  // result does not depend on how the data is cut into calls.
  for (size_t i = 0; i < n; ++i) d = (d ^ data[i]) * 1099511628211ull;
  digest_ = d;
  length_ += n;
}

namespace {

// Longer than any header: filesize, four 4-byte fields, a 255-byte name and the type code.
constexpr size_t kHeadBytes = 512;

// A declared size no archive of this length could hold: far beyond what the models ever reach
// on the most repetitive data. Such a candidate is still tried, last.
bool sizeBelievable(const HeaderProbe& p, uint64_t archiveSize) {
  // Dividing the declared size avoids the overflow that multiplying the archive's size could
  // bring. For a 100-byte archive a declared 413695 passes (413695 / 4096 = 100) and 413696 does
  // not (101).
  return p.filesize / 4096 <= archiveSize;
}

}  // namespace

std::vector<uint8_t> readHead(const std::string& name) {
  ByteReader in = ByteReader::openFile(name);
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(in.size(), kHeadBytes)));
  // The length asked for came from the file's own size, so a short read means the file shrank or
  // could not be read.
  if (in.read(head.data(), head.size()) != head.size()) failSystem(name, EIO);
  return head;
}

std::vector<Candidate> headerCandidates(const std::string& name, const uint8_t* head,
                                        size_t headSize) {
  const ReleaseRow* hint = releaseBySuffix(name);
  struct stat st;
  // If stat fails, the size of the head stands in, which makes the believable test stricter for a
  // longer archive.
  const uint64_t size = ::stat(name.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : headSize;
  std::vector<Candidate> found;
  for (const ReleaseRow* r : offeredGenerations()) {
    Candidate c;
    c.row = r;
    c.probe = r->probe(head, headSize);
    c.hinted = r == hint;
    c.believable = sizeBelievable(c.probe, size);
    // An unbelievable size only lowers the rank; a header that does not parse drops the candidate.
    if (c.probe.plausible) found.push_back(c);
  }
  // Newest first among equals: the registry lists the oldest first.
  std::reverse(found.begin(), found.end());
  // The sort must be stable to keep the newest-first order within each rank. With 02, 05b and 09
  // found, 05b hinted and 09 not plausible, the reversed list 09, 05b, 02 becomes 05b, 02, 09.
  std::stable_sort(found.begin(), found.end(), [&](const Candidate& a, const Candidate& b) {
    if (a.hinted != b.hinted) return a.hinted;
    return a.plausible() > b.plausible();
  });
  return found;
}

namespace {

// The seconds clock `id` reads; `unread` when it cannot be read.
double clockSeconds(clockid_t id, double unread) {
  timespec t{};
  if (::clock_gettime(id, &t) != 0) return unread;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

double processCpuSeconds() { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID, 0); }

// Leaves `trial` alone: only the digest and length are set, which is what sameContent compares.
void digestFile(const std::string& path, Candidate& c) {
  ByteReader in = ByteReader::openFile(path);
  DigestSink sink;
  uint8_t buf[1 << 16];
  for (size_t n; (n = in.read(buf, sizeof buf)) > 0;) sink.take(buf, n);
  c.digest = sink.digest();
  c.length = sink.length();
}

void trialRestore(const std::string& name, Candidate& c, const Limits& limits) {
  const double start = processCpuSeconds();
  struct Cost {
    Candidate& c;
    double start;
    // A destructor records the cost on every way out, including the rethrow below. The clock
    // covers the whole process, so work by other threads during the trial counts too.
    ~Cost() { c.cpuSeconds = processCpuSeconds() - start; }
  } cost{c, start};
  ByteReader in = ByteReader::openFile(name);
  DigestSink sink;
  std::optional<ByteWriter> out;
  const OpenOutput open = [&](const StoredName*) -> ByteWriter& {
    out.emplace(&sink, "(trial)");
    return *out;
  };
  // Two nested tries, because a Failure raised inside the inner handler can be sorted only by an
  // enclosing catch, not by a sibling handler.
  try {
    try {
      c.row->restoreStream(in, open, nullptr, NameCheck::kUnchecked, limits);
      out->finish();
      // Set only after both the decoder and finish() have returned, so a failure in either leaves
      // no false fit.
      c.trial = Candidate::Trial::kFits;
      c.digest = sink.digest();
      c.length = sink.length();
    } catch (const std::bad_alloc&) {
      failNoMemory();
    }
  } catch (const Failure& f) {
    switch (f.kind) {
      case Failure::Kind::kDamaged:
        c.trial = Candidate::Trial::kDamaged;
        c.reason = f.text;
        break;
      case Failure::Kind::kNoMemory:
        c.trial = Candidate::Trial::kNoMemory;
        c.reason = "not enough memory to try it";
        break;
      default:
        // Other kinds say nothing about the generation, so they go to the caller: runAndReport in
        // a child, finish() when the trial runs in this process.
        throw;
    }
  }
}

namespace {

void writeAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    // Gives up silently. The parent then finds fewer bytes than an Outcome and records an abnormal
    // end, or, if only the reason was cut, a shorter reason.
    if (k <= 0) return;
    p += k;
    n -= static_cast<size_t>(k);
  }
}

// One outcome through a pipe: trial, digest, length, then the reason.
struct Outcome {
  // Sent as raw memory, which works because both ends are the same program after a fork. The
  // reason has no length field; it runs to the end of the pipe.
  int trial;
  uint64_t digest, length;
};

void runAndReport(const std::string& name, Candidate& c, const Limits& limits, int fd) {
  try {
    trialRestore(name, c, limits);
  } catch (const Failure& f) {
    c.trial = Candidate::Trial::kDamaged;
    c.reason = f.name + ": " + (f.kind == Failure::Kind::kSystem ? std::strerror(f.err) : f.text);
  }
  const Outcome o{static_cast<int>(c.trial), c.digest, c.length};
  writeAll(fd, &o, sizeof o);
  writeAll(fd, c.reason.data(), c.reason.size());
}

}  // namespace

TrialBatch::TrialBatch(const std::string& name, std::vector<Candidate*> candidates,
                       const Limits& limits)
    : name_(name), limits_(limits) {
  for (Candidate* c : candidates) {
    // Skipping candidates already tried lets a caller hand over a whole list after restoring some
    // of them itself.
    if (c->trial != Candidate::Trial::kNotRun) continue;
    int fds[2];
    pid_t pid = -1;
    // Even a lone trial runs apart, so that its bound (a note's trials have one) can stop it.
    if (::pipe(fds) == 0) {
      // Flushed before the fork so that the child does not inherit pending text that could be
      // printed twice.
      std::fflush(stdout);
      std::fflush(stderr);
      pid = forkTied();
      if (pid == 0) {
        ::close(fds[0]);
        // The child changes its own copy of the candidate, which the parent never sees; the pipe
        // is the only way back.
        runAndReport(name, *c, limits_, fds[1]);
        ::_exit(0);
      }
      ::close(fds[1]);
      // The parent's write end is closed by now. Left open, it would keep end of file from ever
      // arriving, and children forked later would inherit it.
      if (pid < 0) ::close(fds[0]);
    }
    children_.push_back({c, pid, pid < 0 ? -1 : fds[0], {}});
  }
}

namespace {

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The CPU time a running child has taken so far, as its parent sees it.
double childCpuSeconds(pid_t pid, double last) {
  clockid_t id;
  return ::clock_getcpuclockid(pid, &id) == 0 ? clockSeconds(id, last) : last;
}

void recordOutcome(Candidate& c, const std::string& text, int status) {
  Outcome o{};
  // A child killed by a signal is distrusted even if it reported in full; the exit code itself is
  // not looked at.
  if (text.size() < sizeof o || !WIFEXITED(status)) {
    c.trial = Candidate::Trial::kDamaged;
    c.reason = "its trial restore ended abnormally";
    return;
  }
  // Copied out because the string's buffer need not be aligned for an Outcome.
  std::memcpy(&o, text.data(), sizeof o);
  c.trial = static_cast<Candidate::Trial>(o.trial);
  c.digest = o.digest;
  c.length = o.length;
  c.reason = text.substr(sizeof o);
}

}  // namespace

double trialReference(const std::vector<const Candidate*>& all) {
  auto costliest = [&](auto&& counts) {
    // Stays -1 when no candidate counts, which differs from a real cost of 0.
    double ref = -1;
    for (const Candidate* c : all)
      if (counts(*c)) ref = std::max(ref, c->cpuSeconds);
    return ref;
  };
  const auto ended = [](const Candidate& c) {
    return c.trial != Candidate::Trial::kNotRun && c.trial != Candidate::Trial::kUndecided;
  };
  const double fit = costliest([](const Candidate& c) { return c.whole(); });
  if (fit >= 0) return fit;
  const double plausible = costliest([](const Candidate& c) { return c.plausible(); });
  if (plausible >= 0) return plausible;
  return costliest(ended);
}

void TrialBatch::finish(const std::vector<const Candidate*>& decided, double reference) {
  // These run one after another, without a budget, while the children go on; their costs then
  // count towards the reference.
  for (Child& ch : children_)
    if (ch.pid < 0) trialRestore(name_, *ch.candidate, limits_);
  size_t running = 0;
  for (const Child& ch : children_) running += ch.pid >= 0 ? 1 : 0;
  // Stops a trial where it stands: SIGKILL, then reaped, so that none outlives the run.
  const auto stop = [&](Child& ch) {
    ::kill(ch.pid, SIGKILL);
    // A killed child stays a zombie until reaped, and a signal may interrupt the wait.
    while (::waitpid(ch.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(ch.fd);
    ch.pid = -1;
    --running;
    Candidate& c = *ch.candidate;
    c.trial = Candidate::Trial::kUndecided;
    char why[96];
    std::snprintf(why, sizeof why, "its trial was stopped after %.2f s of CPU time", c.cpuSeconds);
    c.reason = why;
  };
  while (running > 0) {
    std::vector<pollfd> fds;
    // Runs parallel to fds: polled[i] owns fds[i]. Both are rebuilt each round because children
    // drop out.
    std::vector<Child*> polled;
    for (Child& ch : children_) {
      if (ch.pid < 0) continue;
      fds.push_back({ch.fd, POLLIN, 0});
      polled.push_back(&ch);
    }
    // The 20 ms timeout brings the budget check round even while no child writes.
    const int ready = ::poll(fds.data(), fds.size(), 20);
    if (ready < 0 && errno != EINTR) {
      for (Child& ch : children_)
        if (ch.pid >= 0) stop(ch);
      break;
    }
    for (size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Child& ch = *polled[i];
      char buf[4096];
      const ssize_t k = ::read(ch.fd, buf, sizeof buf);
      if (k < 0 && errno == EINTR) continue;
      if (k > 0) {
        ch.text.append(buf, static_cast<size_t>(k));
        continue;
      }
      ::close(ch.fd);
      int st = 0;
      rusage ru{};
      // End of file has come, so the child is finishing. wait4 reaps it and also gives its final
      // CPU time, which replaces the last polled estimate.
      while (::wait4(ch.pid, &st, 0, &ru) < 0 && errno == EINTR) {
      }
      recordOutcome(*ch.candidate, ch.text, st);
      ch.candidate->cpuSeconds = seconds(ru.ru_utime) + seconds(ru.ru_stime);
      ch.pid = -1;
      --running;
    }
    // The budget: the others' outcomes so far, the caller's and the costs of those running.
    std::vector<const Candidate*> all = decided;
    for (Child& ch : children_) {
      if (ch.pid >= 0) {
        Candidate& c = *ch.candidate;
        c.cpuSeconds = childCpuSeconds(ch.pid, c.cpuSeconds);
      }
      // Ended trials stay in the list, so a fit found early goes on bounding the rest.
      all.push_back(ch.candidate);
    }
    const double ref = reference >= 0 ? reference : trialReference(all);
    if (ref < 0) continue;
    for (Child& ch : children_) {
      const Candidate& c = *ch.candidate;
      // A reference given by the caller bounds the hinted trial as well.
      const bool exempt = c.hinted && reference < 0;
      // With a reference of 2 s the limit is 1.5 * 2 + 0.25 = 3.25 s. The trial that sets a
      // computed reference cannot exceed its own limit.
      if (ch.pid >= 0 && !exempt && c.cpuSeconds > kTrialFactor * ref + kTrialFloor) stop(ch);
    }
  }
  // Makes a second finish(), such as the destructor's, do nothing.
  children_.clear();
}

void tryAll(const std::string& name, std::vector<Candidate>& candidates, const Limits& limits) {
  std::vector<Candidate*> all;
  for (Candidate& c : candidates) all.push_back(&c);
  TrialBatch(name, all, limits).finish();
}

bool sameContent(const std::vector<Candidate*>& fits) {
  // An empty list gives true without touching front(). Equality rests on digest and length, not on
  // a comparison of bytes.
  for (const Candidate* c : fits)
    if (c->digest != fits.front()->digest || c->length != fits.front()->length) return false;
  return true;
}

Verdict judge(std::vector<Candidate>& candidates) {
  Verdict v;
  for (Candidate& c : candidates) {
    if (c.whole()) v.fits.push_back(&c);
    if (c.fits() && !c.soundHeader()) v.unsound.push_back(&c);
    // Readings through an unsound header are listed but never affect the kind.
    if (!c.soundHeader()) continue;
    if (c.trial == Candidate::Trial::kUndecided) v.undecided.push_back(&c);
    if (c.trial == Candidate::Trial::kNoMemory) v.noMemory.push_back(&c);
  }
  // An undecided plausible trial could make a single fit ambiguous; without any fit, any
  // undecided one could be the maker.
  bool rests = v.fits.empty() && !v.undecided.empty();
  // One fit beside a stopped trial of unbelievable size still gives kOne; beside a believable one
  // it gives kUndecided. The memory test comes next and outranks the count of fits in the same
  // way.
  for (const Candidate* c : v.undecided) rests = rests || c->believable;
  if (rests)
    v.kind = Verdict::Kind::kUndecided;
  else if (!v.noMemory.empty())
    v.kind = Verdict::Kind::kNoMemory;
  else if (v.fits.empty())
    v.kind = Verdict::Kind::kNone;
  else if (v.fits.size() == 1)
    v.kind = Verdict::Kind::kOne;
  else
    v.kind = sameContent(v.fits) ? Verdict::Kind::kSame : Verdict::Kind::kDifferent;
  return v;
}

}  // namespace kesto::frontend
