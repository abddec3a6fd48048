// Pieces the end-to-end tests of the integer releases (0.9B and 1.0) share: their console texts,
// patterns for the lines whose figures vary, sample data, archive edits and a fixture that runs
// one program in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace kesto::test {

// `s` padded with spaces to the 74 columns of every banner line, with its newline.
std::string line74(const std::string& s);

// The four-line box both releases open with; `title` is e.g. "KESTO v. 1.0".
std::string titleBox(const std::string& title);
// The box and the two lines under it that start every run that gets past the command line.
std::string integerBanner(const std::string& title);
// The box, the INSTRUCTIONS heading and one line per instruction.
std::string usageText(const std::string& title, const std::vector<std::string>& instructions);

// Text with enough repetition for matches.
Bytes sampleText(size_t n);
// Pseudo-random words: coded slowly enough that a run of a few MB is still going after a second.
Bytes slowText(size_t n, uint32_t seed = 11);
// An MZ header with the signature bytes, then code-like bytes full of E8 / E9 operands.
Bytes peLike();
// `n` bytes laid out like a 64-bit ELF program: the header, code in which calls and jumps go to
// a few hundred function starts (the popular ones more often), then strings and address tables.
// Stands in for a real executable, so that no test depends on the programs a machine has.
Bytes elfLike(size_t n, uint32_t seed);
// calgary/book1 when the corpus is there, else text and noise of a similar size.
Bytes bookOrStandIn();
// A test name made of a corpus file's folder and name.
std::string corpusLabel(const std::string& path);

// True when `err` is exactly one line.
bool oneLine(const std::string& err);
size_t count(const std::string& s, char c);
// The error stream without 0.4's status lines (each ends in a carriage return).
std::string messages(const std::string& err);

// Matches `text` from its start against `pattern`, where '#' stands for one or more digits and
// '@' for exactly one; every other character stands for itself. Returns the length matched, or
// npos.
size_t matchPrefix(const std::string& text, const std::string& pattern);
bool matchesWhole(const std::string& text, const std::string& pattern);
// The closing line, whose time and speed vary. (The names used here hold no '#' or '@'.)
std::string closingPattern(const std::string& in, uint64_t inBytes, const std::string& out,
                           uint64_t outBytes);

// `arc` with the NameRecord that starts at `at` replaced by one holding `name`.
Bytes withStoredName(const Bytes& arc, size_t at, const std::string& name);

// Writes `data` as <dir>/<name> and runs `program` with `settings` followed by that name and
// "a.k" in `dir`.
RunResult compressIn(const std::string& dir, const std::string& program,
                     std::vector<std::string> settings, const Bytes& data,
                     const std::string& name = "in");

// A private full-disk device: writes to it fail with ENOSPC. Never /dev/full itself, which a
// careless removal would delete.
bool makeFullDevice(const std::string& path);

// Everything under a folder, as path -> contents (empty for folders and links).
using Tree = std::map<std::string, Bytes>;
Tree snapshot(const std::string& root);

// A folder for one run: the program runs in <scratch>/up/work, so that a name with one or two
// ".." components, or a link, had it been followed, would land inside the scratch folder where
// it is seen.
struct Sandbox {
  ScratchDir scratch;
  std::string up = scratch.file("up");
  std::string work = up + "/work";
  Sandbox();
  std::string file(const std::string& name) const { return work + "/" + name; }
};

// Runs one program in a fresh scratch folder.
class ProgramTest : public ::testing::Test {
 protected:
  explicit ProgramTest(std::string program) : program_(std::move(program)) {}

  std::string path(const std::string& name) const { return dir.file(name); }
  // Restores `arc` in a fresh folder `sub` of dir.
  RunResult restoreIn(const std::string& sub, const std::string& arc);
  // Restores a variant of an archive of "doc"; expects the damage to be reported and nothing
  // left.
  void expectRefused(const Bytes& variant, const std::string& what);

  ScratchDir dir;

 private:
  std::string program_;
  int runs_ = 0;
};

}  // namespace kesto::test
