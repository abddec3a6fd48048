// Archive fingerprints of corpus files, one row per program and settings. The archives were made
// by these programs after their independent reference models (tests/unit/*reference*, ref10)
// agreed with them byte for byte; this table keeps every later change (speed work above all)
// from moving a single coded bit unnoticed. KESTO_GOLDEN_PRINT=1 prints the rows as found. Every
// program of the program table (tests/support/programs.h) must have rows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "programs.h"
#include "test_support.h"

using namespace kesto::test;

namespace {

struct Row {
  const char* program;
  std::vector<std::string> args;  // "c" and the settings; input and output are appended
  const char* file;               // below the corpus folder
  size_t size;                    // archive bytes
  uint64_t fnv;                   // FNV-1a 64 of the archive
};

uint64_t fnv1a(const Bytes& b) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t c : b) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

// clang-format off
const Row kRows[] = {
#include "golden_rows.inc"
};
// clang-format on

class Golden : public ::testing::TestWithParam<Row> {};

TEST_P(Golden, ArchiveIsUnchanged) {
  const Row& row = GetParam();
  const std::string path = corpusDir() + "/" + row.file;
  ASSERT_TRUE(inputFound(path));
  ScratchDir d;
  const std::string name = std::filesystem::path(path).filename().string();
  std::filesystem::copy_file(path, d.file(name));
  std::vector<std::string> args = row.args;
  args.push_back(name);
  args.push_back("a.k");
  RunResult r = runProgram(row.program, args, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes archive = readFile(d.file("a.k"));
  if (std::getenv("KESTO_GOLDEN_PRINT") != nullptr) {
    std::string a;
    for (const auto& s : row.args) a += "\"" + s + "\", ";
    a.resize(a.size() - 2);
    std::printf("    {\"%s\", {%s}, \"%s\", %zu, 0x%016llxull},\n", row.program, a.c_str(), row.file,
                archive.size(), static_cast<unsigned long long>(fnv1a(archive)));
  }
  EXPECT_EQ(archive.size(), row.size);
  EXPECT_EQ(fnv1a(archive), row.fnv);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Golden, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) {
                           std::string n = std::to_string(i.index) + "_" + i.param.program + "_" +
                                           std::filesystem::path(i.param.file).filename().string();
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// A release added to the program table without fingerprints, or rows of a program the table
// does not know, would leave its archives unguarded.
TEST(GoldenRows, CoverEveryProgramOfTheTable) {
  std::map<std::string, int> rows;
  for (const Row& r : kRows) {
    EXPECT_NO_THROW(programRow(r.program)) << r.program;
    ++rows[r.program];
  }
  for (const ProgramRow& p : programs()) EXPECT_GT(rows[p.program], 0) << p.program;
}

}  // namespace
