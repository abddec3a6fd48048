// Fuzz target of kesto's identification: the input is an archive of any generation, or none.
// It goes through what info does: every generation whose header parses is a candidate, the
// trials run side by side in processes of their own, bounded by the cost of the best reading,
// and the outcomes are judged. Pools above kMaxPool and declared files above kMaxFile count as
// damage, as in the decoder targets.
//
// Aborts when: the run takes longer than kBudget (a trial the bound failed to stop), a trial is
// left undecided-but-unrecorded, a whole fit restores another size than its header declares, a
// trial process is left behind, or the verdict disagrees with the fits.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/failure.h"
#include "frontend/identify.h"

namespace {

constexpr uint64_t kMaxPool = 64u << 20;
constexpr uint64_t kMaxFile = 1u << 20;
constexpr double kBudget = 20;  // seconds for one input, trials included

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "identify_archive: %s\n", what.c_str());
  std::abort();
}

// The input as a file: trials open the archive by name, as kesto's do.
const std::string& scratchFile() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                    "/kesto-identify-fuzz-XXXXXX";
    const int fd = ::mkstemp(p.data());
    if (fd < 0) fail("cannot make a scratch file");
    ::close(fd);
    return p;
  }();
  return path;
}

std::string exeOf(const std::string& pid) {
  char buf[4096];
  const ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// A child of this process that is a trial: a fork of it (the sanitizers' symbolizer is a child
// of another program), or a zombie nobody reaped.
bool trialLeft() {
  const std::string self = exeOf("self");
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  bool left = false;
  while (const dirent* t = ::readdir(tasks)) {
    if (t->d_name[0] == '.') continue;
    std::ifstream children("/proc/self/task/" + std::string(t->d_name) + "/children");
    for (std::string pid; children >> pid;) {
      const std::string exe = exeOf(pid);
      left = left || exe.empty() || exe == self;
    }
  }
  ::closedir(tasks);
  return left;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kesto::frontend::Candidate;
  using kesto::frontend::Verdict;
  const std::string& path = scratchFile();
  {
    kesto::ByteWriter out = kesto::ByteWriter::createFile(path);
    out.write(data, size);
    out.finish();
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<Candidate> cands = kesto::frontend::headerCandidates(path, data, size);
  try {
    kesto::frontend::tryAll(path, cands, kesto::Limits{kMaxPool, kMaxFile});
  } catch (const kesto::Failure& f) {
    fail("a trial batch failed: " + f.name + ": " + f.text);
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (took > kBudget) fail("over the time budget: " + std::to_string(took) + " s");
  if (trialLeft()) fail("a trial process is left");

  const Verdict v = kesto::frontend::judge(cands);
  for (const Candidate& c : cands) {
    if (c.trial == Candidate::Trial::kNotRun) fail("a candidate was never tried");
    if (c.fits() && c.length != c.probe.filesize) fail("a fit restores another size");
  }
  const bool decided = v.kind == Verdict::Kind::kOne || v.kind == Verdict::Kind::kSame ||
                       v.kind == Verdict::Kind::kDifferent;
  if (decided == v.fits.empty()) fail("the verdict disagrees with the fits");
  if (v.kind == Verdict::Kind::kOne && v.fits.size() != 1) fail("one fit, but not one");
  return 0;
}
