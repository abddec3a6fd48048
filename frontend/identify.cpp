#include "frontend/identify.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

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

std::vector<Candidate*> fitting(const std::string& name, std::vector<Candidate>& candidates) {
  std::vector<Candidate*> fits;
  for (Candidate& c : candidates) {
    if (c.trial == Candidate::Trial::kNotRun) trialRestore(name, c);
    if (c.trial == Candidate::Trial::kFits) fits.push_back(&c);
  }
  return fits;
}

bool sameContent(const std::vector<Candidate*>& fits) {
  for (const Candidate* c : fits)
    if (c->digest != fits.front()->digest || c->length != fits.front()->length) return false;
  return true;
}

}  // namespace kesto::frontend
