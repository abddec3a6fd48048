// Round trips of every program of the program table, one CTest per program, setting and file:
// every corpus file with the row's settings, the typed inputs whose type the console must name
// (made-up executables, a word list under a dictionary name), and archives of one single-brain
// release given to the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "programs.h"

using namespace kesto::test;
namespace fs = std::filesystem;

namespace {

struct Case {
  std::string program;
  std::string name;  // test name
  std::vector<std::string> args;
  std::string source;        // full path of the file to read, or "" for made-up content
  Bytes (*make)() = nullptr;  // the made-up content
  std::string storedName;    // name it is compressed under
  std::string type;          // type name the console prints ("" for any)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string join(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : "_") + a;
  return s;
}

std::vector<Case> cases() {
  std::vector<Case> cs;
  const std::vector<std::string> all = corpusFiles();
  for (const ProgramRow& p : programs()) {
    for (const CorpusSetting& s : p.corpus) {
      std::vector<std::string> files;
      if (s.files.empty()) {
        files = all;
      } else {
        for (const auto& f : s.files) files.push_back(corpusDir() + "/" + f);
      }
      const std::string label = s.label.empty() ? join(s.args) : s.label;
      for (const auto& f : files)
        cs.push_back({p.program, testName(std::string(p.program) + "_" + label + "_" +
                                          corpusLabel(f)),
                      s.args, f, nullptr, fs::path(f).filename().string(), ""});
    }
    for (const TypedSample& t : p.typed) {
      std::string source;
      if (!t.corpusFile.empty()) {
        source = corpusDir() + "/" + t.corpusFile;
      }
      cs.push_back({p.program, testName(std::string(p.program) + "_" + t.label), t.args, source,
                    t.make, t.storedName, t.type});
    }
  }
  return cs;
}

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, RestoresEveryByte) {
  const Case& c = GetParam();
  const ProgramRow& p = programRow(c.program);
  if (c.make == nullptr) {
    ASSERT_TRUE(inputFound(c.source));
  }
  ScratchDir dir;
  const Bytes data = c.make != nullptr ? c.make() : readFile(c.source);
  writeFile(dir.file(c.storedName), data);
  RunResult r = runProgram(p.program, compressCommand(c.args, c.storedName, "a.k"), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  if (!c.type.empty()) {
    EXPECT_NE(r.out.find(p.typeLead + c.type + "\n"), std::string::npos) << r.out.substr(0, 600);
  }
  // Restored in a folder of its own, so that a stored name cannot meet the input.
  fs::create_directory(dir.file("out"));
  r = runProgram(p.program, restoreCommand(p, "../a.k", "back"), dir.file("out"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string restored = dir.file("out/" + (p.storesName ? c.storedName : "back"));
  EXPECT_TRUE(readFile(restored) == data);  // not EXPECT_EQ: no megabytes of diff
}

INSTANTIATE_TEST_SUITE_P(Corpus, RoundTrip, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST(CrossRelease, AnArchiveOfOneSingleBrainReleaseIsRefusedByTheOthers) {
  // The header looks the same in all of them, but the coded stream of another release does not
  // end where the archive does. An exact coincidence is possible in principle; none is expected
  // on these files.
  std::vector<std::string> releases;
  for (const ProgramRow& p : programs())
    if (p.generation == std::string("gen02_04")) releases.push_back(p.program);
  ASSERT_GE(releases.size(), 2u);
  const char* files[] = {"calgary/paper4", "calgary/obj1", "canterbury/grammar.lsp"};
  for (const char* f : files) {
    const std::string path = corpusDir() + "/" + f;
    ASSERT_TRUE(inputFound(path));
    for (const std::string& maker : releases) {
      ScratchDir d;
      // Digits valid for every release (0.4 reads limit digit 1 as 2, which is still valid
      // for the others).
      ASSERT_EQ(runProgram(maker, {"c", "0", "1", "2", path, "a.k"}, d.path()).status, 0);
      for (const std::string& reader : releases) {
        if (reader == maker) continue;
        SCOPED_TRACE(std::string(f) + ": " + maker + " read by " + reader);
        RunResult r = runProgram(reader, {"d", "a.k", "out"}, d.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fileExists(d.file("out")));
      }
    }
  }
}

}  // namespace
