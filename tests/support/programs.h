// The table of programs the suites run over: the robustness table, the corpus round trips, the
// golden fingerprints and the fuzz replay all read it, so a new release is one row here (plus its
// golden rows, its row in the release registry (registry/) and its entry in a fuzz target; the
// tests fail while one is missing). Plain data only: names, settings, header geometry.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "test_support.h"

namespace kesto::test {

// One compression setting of the corpus round trips.
struct CorpusSetting {
  std::string label;               // part of the test name; "" for the settings joined by '_'
  std::vector<std::string> args;   // settings, between "c" and the file names
  std::vector<std::string> files;  // below the corpus folder; empty for every corpus file
};

// A round trip whose input the console must name as a given type: made-up executables, or a
// corpus file stored under another name.
struct TypedSample {
  std::string label;               // part of the test name
  std::string corpusFile;          // below the corpus folder; "" for made-up content
  Bytes (*make)();                 // the made-up content
  std::string storedName;          // name it is compressed under
  std::vector<std::string> args;   // settings, between "c" and the file names
  std::string type;                // type name the console prints ("" for any)
};

struct ProgramRow {
  const char* program;     // the built program
  const char* release;     // as its usage text prints it: "0.2", "0.3a", "0.9B", "1.0"
  const char* generation;  // library folder of the code: "gen02_04", ...
  // Settings for small inputs, between "c" and the file names: fast, and valid for every release
  // of the generation.
  std::vector<std::string> quick;
  std::vector<CorpusSetting> corpus;  // corpus round trips
  std::vector<TypedSample> typed;     // round trips of typed inputs
  bool storesName;                    // restores under the stored name: "d archive"
  size_t fixedHeader;                 // header bytes before the NameRecord or the coded stream
  size_t afterName;                   // header bytes after the NameRecord (the type code)
  int sizeBytes;                      // width of the filesize at offset 0
  // What the console prints right before the detected type's name ("" when there is none).
  const char* typeLead;
  // The decoder fuzz target covering it: fuzz/<target>.cpp, replayed from
  // tests/fuzz_regressions/<target>/.
  const char* fuzzTarget;
};

const std::vector<ProgramRow>& programs();
// Test messages name the program rather than dump the row's bytes.
void PrintTo(const ProgramRow& p, std::ostream* os);
// The row of `program`; throws for an unknown one.
const ProgramRow& programRow(const std::string& program);

// "c", the settings, the input and the output.
std::vector<std::string> compressCommand(const std::vector<std::string>& settings,
                                         const std::string& in, const std::string& out);
// The command restoring `archive` in its folder: "d archive", or "d archive out" for a program
// that stores no name.
std::vector<std::string> restoreCommand(const ProgramRow& p, const std::string& archive,
                                        const std::string& out = "out");
// Where the coded stream starts in an archive whose stored name has `nameLength` bytes.
size_t codedStart(const ProgramRow& p, size_t nameLength);

// `s` with every character other than a letter or a digit made '_', for test names.
std::string testName(std::string s);

}  // namespace kesto::test
