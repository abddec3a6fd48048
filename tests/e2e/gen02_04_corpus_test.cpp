// Every corpus file through every single-brain program, and archives given to the wrong release.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

using namespace kesto::test;

namespace {

const char* const kPrograms[] = {"kesto02", "kesto03", "kesto03a", "kesto04"};

struct Param {
  std::string program, file;
};

std::vector<Param> params() {
  std::vector<Param> ps;
  for (const char* p : kPrograms)
    for (const auto& f : corpusFiles()) ps.push_back({p, f});
  return ps;
}

class CorpusRoundTrip : public ::testing::TestWithParam<Param> {};

TEST_P(CorpusRoundTrip, RestoresEveryByte) {
  const Param& p = GetParam();
  ASSERT_TRUE(inputFound(p.file));
  ScratchDir d;
  RunResult r = runProgram(p.program, {"c", "2", "2", "3", p.file, d.file("a.k")}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = runProgram(p.program, {"d", "a.k", "back"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(readFile(p.file) == readFile(d.file("back")));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRoundTrip, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           std::string n = i.param.program + "_" +
                                           std::filesystem::path(i.param.file).filename().string();
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(CrossRelease, AnArchiveOfOneReleaseIsRefusedByTheOthers) {
  // The header looks the same in all four, but the coded stream of another release does not end
  // where the archive does. An exact coincidence is possible in principle; none is expected on
  // these files.
  const char* files[] = {"calgary/paper4", "calgary/obj1", "canterbury/grammar.lsp"};
  for (const char* f : files) {
    const std::string path = corpusDir() + "/" + f;
    ASSERT_TRUE(inputFound(path));
    for (const char* maker : kPrograms) {
      ScratchDir d;
      // Digits valid for every release (0.4 reads limit digit 1 as 2, which is still valid
      // for the others).
      ASSERT_EQ(runProgram(maker, {"c", "0", "1", "2", path, "a.k"}, d.path()).status, 0);
      for (const char* reader : kPrograms) {
        if (std::string(reader) == maker) continue;
        SCOPED_TRACE(std::string(f) + ": " + maker + " read by " + reader);
        RunResult r = runProgram(reader, {"d", "a.k", "out"}, d.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fileExists(d.file("out")));
      }
    }
  }
}

}  // namespace
