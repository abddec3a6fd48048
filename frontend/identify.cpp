#include "frontend/identify.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/child_guard.h"
#include "core/failure.h"
#include "core/name_record.h"
#include "frontend/options.h"

namespace kesto::frontend {

void DigestSink::take(const uint8_t* data, size_t n) {
  uint64_t d = digest_;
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
  return p.filesize / 4096 <= archiveSize;
}

}  // namespace

std::vector<uint8_t> readHead(const std::string& name) {
  ByteReader in = ByteReader::openFile(name);
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(in.size(), kHeadBytes)));
  if (in.read(head.data(), head.size()) != head.size()) failSystem(name, EIO);
  return head;
}

std::vector<Candidate> headerCandidates(const std::string& name, const uint8_t* head,
                                        size_t headSize) {
  const ReleaseRow* hint = releaseBySuffix(name);
  std::vector<Candidate> found;
  for (const ReleaseRow* r : offeredGenerations()) {
    Candidate c;
    c.row = r;
    c.probe = r->probe(head, headSize);
    c.hinted = r == hint;
    if (c.probe.plausible) found.push_back(c);
  }
  // Newest first among equals: the registry lists the oldest first.
  std::reverse(found.begin(), found.end());
  struct stat st;
  const uint64_t size = ::stat(name.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : headSize;
  std::stable_sort(found.begin(), found.end(), [&](const Candidate& a, const Candidate& b) {
    if (a.hinted != b.hinted) return a.hinted;
    return sizeBelievable(a.probe, size) > sizeBelievable(b.probe, size);
  });
  return found;
}

void trialRestore(const std::string& name, Candidate& c) {
  ByteReader in = ByteReader::openFile(name);
  DigestSink sink;
  std::optional<ByteWriter> out;
  const OpenOutput open = [&](const StoredName*) -> ByteWriter& {
    out.emplace(&sink, "(trial)");
    return *out;
  };
  try {
    try {
      c.row->restoreStream(in, open, nullptr, NameCheck::kUnchecked, Limits{});
      out->finish();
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
    if (k <= 0) return;
    p += k;
    n -= static_cast<size_t>(k);
  }
}

std::string readAll(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t k = ::read(fd, buf, sizeof buf);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    text.append(buf, static_cast<size_t>(k));
  }
  return text;
}

// One outcome through a pipe: trial, digest, length, then the reason.
struct Outcome {
  int trial;
  uint64_t digest, length;
};

void runAndReport(const std::string& name, Candidate& c, int fd) {
  try {
    trialRestore(name, c);
  } catch (const Failure& f) {
    c.trial = Candidate::Trial::kDamaged;
    c.reason = f.name + ": " + (f.kind == Failure::Kind::kSystem ? std::strerror(f.err) : f.text);
  }
  const Outcome o{static_cast<int>(c.trial), c.digest, c.length};
  writeAll(fd, &o, sizeof o);
  writeAll(fd, c.reason.data(), c.reason.size());
}

}  // namespace

TrialBatch::TrialBatch(const std::string& name, std::vector<Candidate*> candidates)
    : name_(name) {
  for (Candidate* c : candidates) {
    if (c->trial != Candidate::Trial::kNotRun) continue;
    int fds[2];
    pid_t pid = -1;
    if (candidates.size() > 1 && ::pipe(fds) == 0) {
      std::fflush(stdout);
      std::fflush(stderr);
      pid = forkTied();
      if (pid == 0) {
        ::close(fds[0]);
        runAndReport(name, *c, fds[1]);
        ::_exit(0);
      }
      ::close(fds[1]);
      if (pid < 0) ::close(fds[0]);
    }
    children_.push_back({c, pid, pid < 0 ? -1 : fds[0]});
  }
}

void TrialBatch::finish() {
  for (const Child& ch : children_) {
    Candidate& c = *ch.candidate;
    if (ch.pid < 0) {
      trialRestore(name_, c);
      continue;
    }
    const std::string text = readAll(ch.fd);
    ::close(ch.fd);
    int st = 0;
    while (::waitpid(ch.pid, &st, 0) < 0 && errno == EINTR) {
    }
    Outcome o{};
    if (text.size() < sizeof o || !WIFEXITED(st)) {
      c.trial = Candidate::Trial::kDamaged;
      c.reason = "its trial restore ended abnormally";
      continue;
    }
    std::memcpy(&o, text.data(), sizeof o);
    c.trial = static_cast<Candidate::Trial>(o.trial);
    c.digest = o.digest;
    c.length = o.length;
    c.reason = text.substr(sizeof o);
  }
  children_.clear();
}

std::vector<Candidate*> fitting(const std::string& name, std::vector<Candidate>& candidates) {
  std::vector<Candidate*> all;
  for (Candidate& c : candidates) all.push_back(&c);
  TrialBatch(name, all).finish();
  std::vector<Candidate*> fits;
  for (Candidate& c : candidates)
    if (c.trial == Candidate::Trial::kFits) fits.push_back(&c);
  return fits;
}

bool sameContent(const std::vector<Candidate*>& fits) {
  for (const Candidate* c : fits)
    if (c->digest != fits.front()->digest || c->length != fits.front()->length) return false;
  return true;
}

}  // namespace kesto::frontend
