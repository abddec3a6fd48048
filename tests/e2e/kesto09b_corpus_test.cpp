// Round trips of kesto09b over the corpora, one CTest per file and setting: every file without
// the match stage, a few with steps 1, 2 and 255, and executables through the call transform.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e_helpers.h"

namespace {

using kesto::test::Bytes;
using kesto::test::peLike;
using kesto::test::readFile;
using kesto::test::RunResult;
using kesto::test::ScratchDir;
using kesto::test::writeFile;

struct Sample {
  std::string label;              // test name
  std::string source;             // file to read ("" for made-up content)
  std::string name;               // name it is compressed under
  std::vector<std::string> args;  // compression settings before the names
  std::string type;               // type name the compressor must print ("" for any)
};

std::vector<Sample> samples() {
  const std::vector<std::string> off = {"c", "64", "2", "0"};
  // Files that run with the match stage too: text, a dictionary-like list, binary data, a
  // picture, source code.
  const std::set<std::string> withLz = {"book1", "paper1", "obj2", "pic", "progc", "kennedy.xls",
                                        "alice29.txt"};
  std::vector<Sample> s;
  for (const auto& f : kesto::test::corpusFiles()) {
    std::string base = std::filesystem::path(f).filename().string();
    std::string label = kesto::test::corpusLabel(f);
    s.push_back({label + "_lz_off", f, base, off, ""});
    if (withLz.count(base) == 0) continue;
    for (const char* step : {"1", "2", "255"}) {
      s.push_back({label + "_step_" + step, f, base, {"c", "64", "3", "1", step}, ""});
    }
  }
  // A word list under a .dic name takes the dictionary hash.
  std::string words = kesto::test::corpusDir() + "/canterbury/grammar.lsp";
  s.push_back({"dictionary_hash", words, "grammar.dic", {"c", "64", "2", "1", "1"},
               " Dictionary"});
  for (const char* bin : {"/usr/bin/ls", "/usr/bin/bash"}) {
    if (!std::filesystem::exists(bin)) continue;
    std::string base = std::filesystem::path(bin).filename().string();
    s.push_back({"bin_" + base, bin, base, {"c", "64", "2", "1", "2"}, ""});
  }
  if (std::filesystem::exists("/usr/bin/ls")) {
    s.push_back({"elf_named_exe", "/usr/bin/ls", "ls.exe", {"c", "64", "2", "1", "2"},
                 " EXE file "});
    s.push_back({"elf_named_exe_lz_off", "/usr/bin/ls", "ls.exe", off, " EXE file "});
  }
  s.push_back({"pe_like_mz", "", "program", {"c", "64", "2", "1", "1"}, " EXE file "});
  return s;
}

class Kesto09bCorpus : public ::testing::TestWithParam<Sample> {};

TEST_P(Kesto09bCorpus, RoundTrip) {
  const Sample& s = GetParam();
  if (!s.source.empty()) {
    ASSERT_TRUE(kesto::test::inputFound(s.source));
  }
  ScratchDir dir;
  Bytes data = s.source.empty() ? peLike() : readFile(s.source);
  writeFile(dir.file(s.name), data);
  std::vector<std::string> args = s.args;
  args.push_back(s.name);
  args.push_back("a.k");
  RunResult c = kesto::test::runProgram("kesto09b", args, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  if (!s.type.empty()) {
    EXPECT_NE(c.out.find(" \n" + s.type + "\n"), std::string::npos)
        << c.out.substr(0, 600);
  }
  std::filesystem::create_directory(dir.file("out"));
  RunResult d = kesto::test::runProgram("kesto09b", {"d", "../a.k"}, dir.file("out"));
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(readFile(dir.file("out/" + s.name)), data);
}

INSTANTIATE_TEST_SUITE_P(Files, Kesto09bCorpus, ::testing::ValuesIn(samples()),
                         [](const ::testing::TestParamInfo<Sample>& i) { return i.param.label; });

}  // namespace
