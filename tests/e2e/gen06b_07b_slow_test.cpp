// kesto06b to kesto07b on a file one byte longer than a block of 67,108,864 bytes (the second
// block holds that byte alone), with and without the match stage; and 0.7b runs whose brain1
// rebuilds and replays and whose brain2 rebuilds.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "gen06b_07b/driver.h"
#include "test_support.h"

namespace {

using kesto::test::Bytes;

// Text with long repeats and a stretch of noise, then one byte more than a block.
const Bytes& twoBlocks() {
  static const Bytes data = [] {
    const std::string base = kesto::test::corpusDir() + "/calgary/book1";
    const Bytes seed = std::filesystem::exists(base) ? kesto::test::readFile(base)
                                                     : kesto::test::randomBytes(700000, 3);
    const Bytes noise = kesto::test::randomBytes(1000000, 5);
    Bytes d;
    d.reserve(67108865 + seed.size());
    while (d.size() < 67108865) {
      d.insert(d.end(), seed.begin(), seed.end());
      if (d.size() > 30000000 && d.size() < 31000000) d.insert(d.end(), noise.begin(), noise.end());
    }
    d.resize(67108865);
    return d;
  }();
  return data;
}

TEST(Gen06b07bSlow, TwoBlocks) {
  struct Case {
    const char* program;
    std::vector<std::string> settings;
  };
  const Case cases[] = {
      {"kesto06b", {"64", "2", "1", "4"}}, {"kesto06b", {"16", "2", "0"}},
      {"kesto06c", {"64", "2", "1", "4"}}, {"kesto06c", {"16", "2", "0"}},
      {"kesto07", {"64", "2", "1", "4"}},  {"kesto07", {"16", "2", "0"}},
      {"kesto07b", {"64", "4", "1", "4"}}, {"kesto07b", {"16", "4", "0"}},
  };
  const Bytes& data = twoBlocks();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.settings[2]);
    kesto::test::ScratchDir dir;
    kesto::test::writeFile(dir.file("big"), data);
    std::vector<std::string> args = {"c"};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    args.insert(args.end(), {"big", "big.k"});
    auto r = kesto::test::runProgram(c.program, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("big (67108865 bytes) compress to big.k ("), std::string::npos);
    std::filesystem::create_directory(dir.file("out"));
    const bool named = std::string(c.program) != "kesto06b";
    std::vector<std::string> back = {"d", "../big.k"};
    if (!named) back.push_back("big");
    r = kesto::test::runProgram(c.program, back, dir.file("out"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" / 67108865 bytes\r"), std::string::npos);
    EXPECT_TRUE(kesto::test::readFile(dir.file("out/big")) == data);
  }
}

// Random high bytes and copies of up to 5,000 bytes from the last megabyte, coded with step 1:
// the lengths' unary bits clone brain2 until its 1,048,556 clone slots are used; brain1 (memsize
// 4, limit 4) rebuilds and replays dozens of times.
TEST(Gen06b07bSlow, Brain2Rebuilds) {
  std::mt19937 g(5);
  Bytes data(28000000);
  for (size_t i = 0; i < data.size();) {
    if (i < 1000 || g() % 2) {
      const uint32_t len = 1 + g() % 20;
      for (uint32_t k = 0; k < len && i < data.size(); ++k) data[i++] = uint8_t(0x80 + g() % 128);
    } else {
      const size_t back = 1 + g() % std::min<size_t>(i - 1, 1000000);
      const uint32_t len = 1 + g() % 5000;
      for (uint32_t k = 0; k < len && i < data.size(); ++k, ++i) data[i] = data[i - back];
    }
  }
  gen06b_07b::Header h;
  h.memsize = 4, h.limit = 4, h.lz = 1, h.avan = 1;
  gen06b_07b::RunStats st;
  const Bytes coded = gen06b_07b::encodeMemory<gen06b_07b::Gen07b>(
      data, h, "", gen06b_07b::kBlockBytes, &st);
  EXPECT_GT(st.builds1, 10u);
  EXPECT_GT(st.builds2, 1u);
  EXPECT_TRUE(gen06b_07b::decodeMemory<gen06b_07b::Gen07b>(coded, data.size(), h, "") == data);
}

}  // namespace
