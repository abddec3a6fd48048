// Corpus round trips of kesto05b and kesto06: every file with one setting per program, and a few
// files with the match stage off, at step 1, 4 and 255, and with a pool that fills often.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

using namespace kesto::test;

namespace {

struct Param {
  std::string program;
  std::vector<std::string> settings;
  std::string file;
};

// A few files of different kinds: text, an executable, a sparse picture, a short program.
const char* const kFew[] = {"calgary/paper4", "calgary/obj1", "calgary/pic",
                            "canterbury/grammar.lsp"};

std::vector<Param> params() {
  std::vector<Param> ps;
  for (const auto& f : corpusFiles()) {
    ps.push_back({"kesto05b", {"8000000", "2", "3", "1", "4"}, f});
    ps.push_back({"kesto06", {"64", "2", "0"}, f});
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> others = {
      {"kesto05b", {"8000000", "1", "7", "0"}},
      {"kesto05b", {"100000000", "1", "1", "1", "1"}},
      {"kesto05b", {"336", "4", "16", "1", "255"}},  // the smallest pool
      {"kesto06", {"256", "2", "1", "1"}},
      {"kesto06", {"1", "1", "1", "4"}},
      {"kesto06", {"2", "3", "1", "255"}},
  };
  for (const char* f : kFew)
    for (const auto& [program, settings] : others)
      ps.push_back({program, settings, corpusDir() + "/" + f});
  return ps;
}

class TwoBrainCorpus : public ::testing::TestWithParam<Param> {};

TEST_P(TwoBrainCorpus, RestoresEveryByte) {
  const Param& p = GetParam();
  ASSERT_TRUE(inputFound(p.file));
  ScratchDir d;
  std::vector<std::string> args = {"c"};
  args.insert(args.end(), p.settings.begin(), p.settings.end());
  args.insert(args.end(), {p.file, d.file("a.k")});
  RunResult r = runProgram(p.program, args, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = runProgram(p.program, {"d", "a.k", "back"}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(readFile(p.file) == readFile(d.file("back")));
}

INSTANTIATE_TEST_SUITE_P(Corpus, TwoBrainCorpus, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& i) {
                           std::string n = i.param.program;
                           for (const auto& s : i.param.settings) n += "_" + s;
                           n += "_" + std::filesystem::path(i.param.file).filename().string();
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
