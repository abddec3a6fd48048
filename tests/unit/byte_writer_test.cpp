// ByteWriter's outputs onto a sink and the check run before an output is renamed into place.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/failure.h"
#include "test_support.h"

namespace kesto::test {
namespace {

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  while (const dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  ::closedir(d);
  return names;
}

// The check sees the complete bytes under the temporary's name; when it throws, the temporary
// is gone at once and the file under the name is untouched; when it passes, the rename happens.
TEST(ByteWriterCheck, RunsOnTheCompleteOutputBeforeTheRename) {
  ScratchDir dir;
  const std::string target = dir.file("out");
  writeFile(target, std::string("old"));
  for (bool passes : {false, true}) {
    ByteWriter w = ByteWriter::createFile(target);
    w.write(reinterpret_cast<const uint8_t*>("new bytes"), 9);
    std::string seen;
    try {
      w.finish([&](const std::string& written) {
        seen = written;
        EXPECT_EQ(readFile(written).size(), 9u);
        if (!passes) failDamaged("out", "planted");
      });
      EXPECT_TRUE(passes);
    } catch (const Failure& f) {
      EXPECT_FALSE(passes);
      EXPECT_EQ(f.text, "planted");
    }
    EXPECT_NE(seen, target);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out"});
    EXPECT_EQ(readFile(target).size(), passes ? 9u : 3u);
  }
}

// A sink gets every byte, in order, a buffer at a time.
TEST(ByteWriterSink, HandsOverEveryByte) {
  struct Collect final : ByteSink {
    Bytes got;
    int calls = 0;
    void take(const uint8_t* data, size_t n) override {
      got.insert(got.end(), data, data + n);
      ++calls;
    }
  } sink;
  const Bytes data = randomBytes(200000, 9);
  ByteWriter w(&sink, "(sink)");
  w.write(data.data(), data.size());
  w.put(0x42);
  w.finish();
  Bytes expected = data;
  expected.push_back(0x42);
  EXPECT_EQ(sink.got, expected);
  EXPECT_GT(sink.calls, 1);
}

}  // namespace
}  // namespace kesto::test
