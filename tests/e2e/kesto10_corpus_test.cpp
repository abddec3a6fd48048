// links: kesto_core
// Round trip of kesto10 over the corpora and over real executables, one CTest per file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using kesto::test::Bytes;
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

// An MZ header with the signature bytes, then code-like bytes full of E8 / E9 operands.
Bytes peLike() {
  Bytes b = {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00};
  Bytes noise = kesto::test::randomBytes(200000, 99);
  for (size_t i = 0; i < noise.size(); ++i) {
    if (i % 9 == 0) {
      b.push_back(i % 2 ? 0xE8 : 0xE9);
    } else {
      b.push_back(static_cast<uint8_t>(i % 5 ? noise[i] & 0x0F : noise[i]));
    }
  }
  return b;
}

std::vector<Sample> samples() {
  std::vector<Sample> s;
  for (const auto& f : kesto::test::corpusFiles()) {
    std::filesystem::path p(f);
    std::string label = p.parent_path().filename().string() + "_" + p.filename().string();
    for (char& c : label) {
      if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    s.push_back({label, f, p.filename().string(), ""});
  }
  for (const char* bin : {"/usr/bin/ls", "/usr/bin/cmake", "/usr/bin/bash"}) {
    if (!std::filesystem::exists(bin)) continue;
    std::string base = std::filesystem::path(bin).filename().string();
    s.push_back({"bin_" + base, bin, base, ""});
  }
  if (std::filesystem::exists("/usr/bin/ls")) {
    s.push_back({"elf_named_exe", "/usr/bin/ls", "ls.exe", " EXE file "});
  }
  s.push_back({"pe_like_mz", "", "program", " EXE file "});
  return s;
}

class Kesto10Corpus : public ::testing::TestWithParam<Sample> {};

TEST_P(Kesto10Corpus, RoundTrip) {
  const Sample& s = GetParam();
  ScratchDir dir;
  Bytes data = s.source.empty() ? peLike() : readFile(s.source);
  writeFile(dir.file(s.name), data);
  RunResult c = kesto::test::runProgram("kesto10", {"c", "100", s.name, "a.k"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  if (!s.type.empty()) {
    EXPECT_NE(c.out.find(" MBytes - " + s.type + "\n"), std::string::npos) << c.out;
  }
  std::filesystem::create_directory(dir.file("out"));
  RunResult d = kesto::test::runProgram("kesto10", {"d", "../a.k"}, dir.file("out"));
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(readFile(dir.file("out/" + s.name)), data);
}

INSTANTIATE_TEST_SUITE_P(Files, Kesto10Corpus, ::testing::ValuesIn(samples()),
                         [](const ::testing::TestParamInfo<Sample>& i) { return i.param.label; });

}  // namespace
