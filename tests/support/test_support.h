// Helpers for the tests: scratch folders, whole-file I/O, running a built program as a user would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/progress.h"

namespace kesto::test {

using Bytes = std::vector<uint8_t>;

// A fresh empty folder under the system's temporary folder, removed with its contents on
// destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes `dir` the current folder for its lifetime: code under test that looks names up (a stored
// name against the archive being read) then sees only the scratch folder.
class InFolder {
 public:
  explicit InFolder(const std::string& dir);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string old_;
};

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& data);
void writeFile(const std::string& path, const std::string& data);
bool fileExists(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;  // standard output
  std::string err;  // error stream
};

// Runs a built program (by its name, from the build folder) with the given arguments in the
// given working folder; its standard input is the file `stdinPath` when one is named.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workdir, const std::string& stdinPath = "");

// The built program's full path.
std::string programPath(const std::string& program);

// Folder holding calgary/ and canterbury/ (KESTO_CORPUS_DIR, by default tests/data/).
std::string corpusDir();
// Every file of the Calgary and Canterbury corpora, as full paths, whether it is there or not.
std::vector<std::string> corpusFiles();
// Succeeds when the input file at this path exists; otherwise the failure names the file and
// the corpus folder that was searched.
::testing::AssertionResult inputFound(const std::string& path);

// Deterministic pseudo-random bytes.
Bytes randomBytes(size_t n, uint32_t seed);

// Every position a meter reports: meter(step) is a Progress that records them.
struct Reports {
  std::vector<uint64_t> where;
  static void note(void* ctx, uint64_t where, uint64_t) {
    static_cast<Reports*>(ctx)->where.push_back(where);
  }
  Progress meter(uint64_t step) {
    Progress p;
    p.step = step;
    p.report = &note;
    p.ctx = this;
    return p;
  }
  // The longest stretch without a report, up to `end`.
  uint64_t widestGap(uint64_t end) const {
    uint64_t gap = 0, last = 0;
    for (uint64_t w : where) gap = std::max(gap, w - last), last = w;
    return std::max(gap, end - last);
  }
};

}  // namespace kesto::test
