// Telling which generation made an archive. No archive carries a signature, so every release
// whose header parses is a candidate; a candidate fits when its decoder consumes the archive
// exactly to its last byte. Candidates are ranked by the suffix hint and the header's
// plausibility, and each trial restore is discarded (only a digest of its output is kept), so a
// wrong one stops at its first impossible value or at the first byte it needs past the end.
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
  bool hinted = false;  // the archive's name ends with this program's suffix
  enum class Trial { kNotRun, kFits, kDamaged, kNoMemory } trial = Trial::kNotRun;
  std::string reason;  // why it does not fit
  uint64_t digest = 0, length = 0;
};

// The offered generations whose header parses on `head` (the first bytes of the archive file
// `name`, or all of it when it is short), best first: the suffix hint of `name`, then a declared
// size the archive's length could hold, then the newest release.
std::vector<Candidate> headerCandidates(const std::string& name, const uint8_t* head,
                                        size_t headSize);
// Opens `name` and reads its first bytes (enough for any header) for headerCandidates.
std::vector<uint8_t> readHead(const std::string& name);

// Restores the archive `name` with the candidate's release, keeping only a digest; records the
// outcome in `c`. A read error of the archive throws.
void trialRestore(const std::string& name, Candidate& c);

// Trial restores run side by side, each in a process of its own, while the caller goes on: the
// time of the slowest, not of all. finish() waits and records every outcome (also when the
// batch is dropped).
class TrialBatch {
 public:
  TrialBatch(const std::string& name, std::vector<Candidate*> candidates);
  ~TrialBatch() { finish(); }
  TrialBatch(const TrialBatch&) = delete;
  TrialBatch& operator=(const TrialBatch&) = delete;
  void finish();

 private:
  struct Child {
    Candidate* candidate;
    int pid;  // -1: run here at finish()
    int fd;
  };
  std::string name_;
  std::vector<Child> children_;
};

// The candidates that fit, trying those not tried yet side by side.
std::vector<Candidate*> fitting(const std::string& name, std::vector<Candidate>& candidates);

// True when every candidate of `fits` restores the same bytes.
bool sameContent(const std::vector<Candidate*>& fits);

}  // namespace kesto::frontend
