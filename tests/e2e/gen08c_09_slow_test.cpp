// Files of two blocks for kesto08c to kesto09: 67,108,865 bytes are 67,108,864 + 1 in 0.8c to 0.8e
// and 55,000,000 + 12,108,865 in 0.9. The brains and the coder carry over the boundary, the LZP
// table does not; every byte must come back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "programs.h"

namespace {

using kesto::test::Bytes;

// Text with a counter in it, so that matches are long but not endless; the bytes around the
// 0.9 boundary differ from those around 0.8's.
Bytes twoBlocks() {
  Bytes b;
  b.reserve(67108865);
  const Bytes text = kesto::test::sampleText(1 << 16);
  for (uint32_t k = 0; b.size() < 67108865; ++k) {
    const std::string n = std::to_string(k * 2654435761u) + "\n";
    b.insert(b.end(), n.begin(), n.end());
    const size_t from = (k * 977) % (text.size() - 4096);
    b.insert(b.end(), text.begin() + static_cast<long>(from),
             text.begin() + static_cast<long>(from + 1000 + k % 3000));
  }
  b.resize(67108865);
  return b;
}

TEST(Gen08c09Slow, TwoBlockFilesRestore) {
  struct Case {
    const char* program;
    std::vector<std::string> settings;
  };
  const Case kCases[] = {
      {"kesto08c", {"8", "2", "1", "4"}}, {"kesto08c", {"8", "2", "0"}},
      {"kesto08d", {"8", "2", "1", "4"}}, {"kesto08e", {"8", "2", "1", "4"}},
      {"kesto09", {"8", "2", "1", "4"}},  {"kesto09", {"8", "2", "0"}},
      {"kesto08", {"8", "2", "1", "4"}},  {"kesto08", {"8", "2", "0"}},
      {"kesto08b", {"8", "2", "1", "4"}},
  };
  const Bytes data = twoBlocks();
  kesto::test::ScratchDir d;
  kesto::test::writeFile(d.file("big"), data);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.settings.back());
    kesto::test::RunResult r = kesto::test::runProgram(
        c.program, kesto::test::compressCommand(c.settings, "big", "a.k"), d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes arc = kesto::test::readFile(d.file("a.k"));
    ASSERT_GT(arc.size(), 8u);
    EXPECT_EQ(Bytes(arc.begin(), arc.begin() + 8), Bytes({0x01, 0, 0, 4, 0, 0, 0, 0}));
    std::filesystem::create_directory(d.file("r"));
    r = kesto::test::runProgram(c.program, {"d", "../a.k"}, d.file("r"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(kesto::test::readFile(d.file("r/big")) == data);  // no megabytes of diff
    std::filesystem::remove(d.file("r/big"));
  }
}

}  // namespace
