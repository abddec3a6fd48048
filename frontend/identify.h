// Telling which generation made an archive. No archive carries a signature, so every release
// whose header parses is a candidate; a candidate fits when its decoder consumes the archive
// exactly to its last byte. Candidates are ranked by the suffix hint and the header's
// plausibility, and each trial restore is discarded (only a digest of its output is kept), so a
// wrong one stops at its first impossible value or at the first byte it needs past the end, or,
// when it decodes on (a forged size, padding), once it has cost far more than the best reading.
// The generation a suffix or -g names needs no trials: the commands restore with it alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/run_driver.h"
#include "registry/registry.h"

namespace kesto::frontend {

// A ByteSink that keeps a length and a 64-bit FNV-1a digest of what passes through it.
class DigestSink final : public ByteSink {
 public:
  void take(const uint8_t* data, size_t n) override;
  uint64_t digest() const { return digest_; }
  uint64_t length() const { return length_; }

 private:
  uint64_t digest_ = 1469598103934665603ull;
  uint64_t length_ = 0;
};

struct Candidate {
  const ReleaseRow* row = nullptr;
  HeaderProbe probe;
  bool hinted = false;      // the archive's name ends with this program's suffix
  bool believable = false;  // the declared size is one the archive's length could hold
  enum class Trial { kNotRun, kFits, kDamaged, kNoMemory, kUndecided } trial = Trial::kNotRun;
  std::string reason;  // why it does not fit
  uint64_t digest = 0, length = 0;
  double cpuSeconds = 0;  // what its trial cost, or had cost when it was stopped

  // The header is one this generation's compressor could write: its stored name, if any, is
  // one a restore accepts. A reading through any other header is a reading of damage, even
  // when it happens to consume the archive exactly.
  bool soundHeader() const { return probe.nameProblem.empty(); }
  // Sound, and a size the archive could hold: tried first, and what the others are bounded by.
  bool plausible() const { return believable && soundHeader(); }
  bool fits() const { return trial == Trial::kFits; }
  // Fits through a sound header: a reading that counts.
  bool whole() const { return fits() && soundHeader(); }
};

// The offered generations whose header parses on `head` (the first bytes of the archive file
// `name`, or all of it when it is short), best first: the suffix hint of `name`, then a
// plausible header, then the newest release.
std::vector<Candidate> headerCandidates(const std::string& name, const uint8_t* head,
                                        size_t headSize);
// Opens `name` and reads its first bytes (enough for any header) for headerCandidates.
std::vector<uint8_t> readHead(const std::string& name);

// The CPU time this process has used, in seconds.
double processCpuSeconds();

// Restores the archive `name` with the candidate's release, keeping only a digest; records the
// outcome and its CPU time in `c`. A header asking for more than `limits` is damage (a fuzzer's
// caps; none by default). A read error of the archive throws.
void trialRestore(const std::string& name, Candidate& c, const Limits& limits = {});
// The digest and length of the file `path` into `c`, as a trial of it would record them.
void digestFile(const std::string& path, Candidate& c);

// Trials are bounded: one still running once its CPU time exceeds kTrialFactor times the
// reference (trialReference) plus kTrialFloor is stopped and left undecided.
constexpr double kTrialFactor = 1.5;
constexpr double kTrialFloor = 0.25;  // seconds: start-up and pools must not decide alone

// The CPU time the trials still running are measured against, or a negative value while
// nothing bounds them: the costliest whole fit; without one, the costliest trial of a
// plausible header (running or ended), so that implausible readings never outspend the
// plausible ones; without plausible headers at all, the costliest trial that has ended. The
// trial of the generation the suffix names is never stopped: it is the one test and restore
// go by.
double trialReference(const std::vector<const Candidate*>& all);

// Trial restores run side by side, each in a process of its own, while the caller goes on: the
// time of the slowest bounded one, not of all. finish() waits, stops the trials over their
// budget (SIGKILL, then waitpid) and records every outcome (also when the batch is dropped).
class TrialBatch {
 public:
  TrialBatch(const std::string& name, std::vector<Candidate*> candidates,
             const Limits& limits = {});
  ~TrialBatch() { finish(); }
  TrialBatch(const TrialBatch&) = delete;
  TrialBatch& operator=(const TrialBatch&) = delete;
  // `decided`: outcomes found elsewhere (the caller's own restore), which count for the
  // reference; a `reference` of 0 or more is used instead of trialReference's.
  void finish(const std::vector<const Candidate*>& decided = {}, double reference = -1);

 private:
  struct Child {
    Candidate* candidate;
    int pid;  // -1: run here at finish() (no process could be started)
    int fd;
    std::string text;  // what the child has reported so far
  };
  std::string name_;
  Limits limits_;
  std::vector<Child> children_;
};

// Tries every candidate not tried yet side by side, bounded.
void tryAll(const std::string& name, std::vector<Candidate>& candidates, const Limits& limits = {});

// True when every candidate of `fits` restores the same bytes.
bool sameContent(const std::vector<Candidate*>& fits);

// What the trials say about an archive, told the same way by info, test and restore.
struct Verdict {
  enum class Kind {
    kOne,        // one whole fit
    kSame,       // several, restoring the same data
    kDifferent,  // several, restoring different data
    kUndecided,  // a trial of a sound header was stopped, and the outcome rests on it
    kNoMemory,   // a sound header could not be tried for memory, and the outcome rests on it
    kNone,       // nothing reads it whole: damage
  } kind = Kind::kNone;
  std::vector<Candidate*> fits;       // whole fits, best first
  std::vector<Candidate*> unsound;    // fits only through a header no compressor writes
  std::vector<Candidate*> undecided;  // stopped trials of sound headers
  std::vector<Candidate*> noMemory;   // sound headers that could not be tried
};
Verdict judge(std::vector<Candidate>& candidates);

}  // namespace kesto::frontend
