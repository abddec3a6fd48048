// Round trip of kesto10 over the corpora and over real executables, one CTest per file.
#include <gtest/gtest.h>

#include <filesystem>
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
  std::string label;   // test name
  std::string source;  // file to read ("" for made-up content)
  std::string name;    // name it is compressed under
  std::string type;    // type name the compressor must print ("" for any)
};

// Called while the tests are being registered, before the first one runs. The labels become test
// names, so they have to be unique and made of letters, digits and underscores.
std::vector<Sample> samples() {
  std::vector<Sample> s;
  for (const auto& f : kesto::test::corpusFiles()) {
    s.push_back({kesto::test::corpusLabel(f), f, std::filesystem::path(f).filename().string(),
                 ""});
  }
  for (const char* bin : {"/usr/bin/ls", "/usr/bin/cmake", "/usr/bin/bash"}) {
    // A binary absent from this machine gives no test instead of a failing one, so the number of
    // tests depends on the machine.
    if (!std::filesystem::exists(bin)) continue;
    std::string base = std::filesystem::path(bin).filename().string();
    s.push_back({"bin_" + base, bin, base, ""});
  }
  // The same bytes as bin_ls, now under an .exe name and with the type name required; the row
  // below asks for the same type under a name without extension.
  if (std::filesystem::exists("/usr/bin/ls")) {
    s.push_back({"elf_named_exe", "/usr/bin/ls", "ls.exe", " EXE file "});
  }
  s.push_back({"pe_like_mz", "", "program", " EXE file "});
  return s;
}

class Kesto10Corpus : public ::testing::TestWithParam<Sample> {};

TEST_P(Kesto10Corpus, RoundTrip) {
  const Sample& s = GetParam();
  if (!s.source.empty()) {
    ASSERT_TRUE(kesto::test::inputFound(s.source));
  }
  ScratchDir dir;
  Bytes data = s.source.empty() ? peLike() : readFile(s.source);
  writeFile(dir.file(s.name), data);
  RunResult c = kesto::test::runProgram("kesto10", {"c", "100", s.name, "a.k"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  if (!s.type.empty()) {
    EXPECT_NE(c.out.find(" MBytes - " + s.type + "\n"), std::string::npos) << c.out;
  }
  // Restoring next to the original would let a decompressor that writes nothing pass, since the
  // file compared at the end would be the input itself.
  std::filesystem::create_directory(dir.file("out"));
  RunResult d = kesto::test::runProgram("kesto10", {"d", "../a.k"}, dir.file("out"));
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(readFile(dir.file("out/" + s.name)), data);
}

INSTANTIATE_TEST_SUITE_P(Files, Kesto10Corpus, ::testing::ValuesIn(samples()),
                         [](const ::testing::TestParamInfo<Sample>& i) { return i.param.label; });

}  // namespace
