// ByteWriter's outputs onto a sink and the check run before an output is renamed into place.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/child_guard.h"
#include "core/failure.h"
#include "e2e_helpers.h"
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


// The first write that fails throws the system failure for the output at once, and nothing of
// the output is left; a device written directly stays.
TEST(ByteWriterErrors, TheFirstFailedWriteThrows) {
  ScratchDir dir;
  if (!makeFullDevice(dir.file("full"))) GTEST_SKIP() << "cannot make a device node here";
  ByteWriter w = ByteWriter::createFile(dir.file("full"));
  const Bytes block(1 << 16, 7);
  int blocks = 0;
  try {
    for (; blocks < 100; ++blocks) w.write(block.data(), block.size());
    FAIL() << "every write was taken";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind, Failure::Kind::kSystem);
    EXPECT_EQ(f.name, dir.file("full"));
    EXPECT_EQ(f.err, ENOSPC);
  }
  EXPECT_LE(blocks, 1);
  struct stat st;
  ASSERT_EQ(::lstat(dir.file("full").c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

mode_t modeOf(const std::string& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The temporary is private (0600) while it is written; the finished file takes the mode and the
// times of the descriptor given, or without one what a plain create gives.
TEST(ByteWriterAttributes, TheFinishedFileTakesTheSourcesModeAndTimes) {
  ScratchDir dir;
  const std::string source = dir.file("source");
  writeFile(source, std::string("src"));
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  const timespec when[2] = {{1000000000, 5}, {1100000000, 7}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), when, 0), 0);
  const int fd = ::open(source.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::rename(source.c_str(), dir.file("moved").c_str()), 0);  // the descriptor counts
  for (const bool fromSource : {true, false}) {
    SCOPED_TRACE(fromSource);
    const std::string target = dir.file(fromSource ? "a" : "b");
    ByteWriter w = ByteWriter::createFile(target);
    if (fromSource) w.takeAttributesOf(fd);
    w.put('x');
    const std::vector<std::string> names = entries(dir.path());
    for (const std::string& n : names) {
      if (n.find(".kesto-") != std::string::npos) {
        EXPECT_EQ(modeOf(dir.file(n)), 0600u) << n;
      }
    }
    w.finish();
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    if (fromSource) {
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      EXPECT_EQ(st.st_mtim.tv_sec, when[1].tv_sec);
      EXPECT_EQ(st.st_mtim.tv_nsec, when[1].tv_nsec);
      EXPECT_EQ(st.st_atim.tv_sec, when[0].tv_sec);
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    }
  }
  ::close(fd);
}

// A temporary left by a writer that is gone (its lock free) is removed when the same target is
// written again; a locked one, another target's and a file by another pattern stay.
TEST(ByteWriterTemporaries, AStaleOneIsRemovedByTheNextWriter) {
  ScratchDir dir;
  for (const char* name : {".out.kesto-Stale1", ".out.kesto-Held01", ".outer.kesto-Stale2",
                           ".out.kesto-Longer1"})
    writeFile(dir.file(name), std::string("left"));
  const int held = ::open(dir.file(".out.kesto-Held01").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ByteWriter w = ByteWriter::createFile(dir.file("out"));
  w.put('x');
  w.finish();
  ::close(held);
  std::vector<std::string> names = entries(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".out.kesto-Held01", ".out.kesto-Longer1",
                                             ".outer.kesto-Stale2", "out"}));
}


// A job whose parent has ended puts nothing in place, even one that outlives the SIGTERM the
// parent's end sends it (this one ignores it).
TEST(ByteWriterJobs, NothingIsRenamedOnceTheParentHasGone) {
  ScratchDir dir;
  const std::string target = dir.file("out");
  // The orphaned job comes back to this process, which can then wait for it.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    if (forkTied() == 0) {
      ::signal(SIGTERM, SIG_IGN);
      int status = 1;
      try {
        ByteWriter w = ByteWriter::createFile(target);
        w.put('x');
        (void)!::write(ready[1], "r", 1);
        while (!parentGone()) ::usleep(1000);
        w.finish();
        status = 0;
      } catch (const Failure& f) {
        status = f.kind == Failure::Kind::kRefused ? 3 : 2;
      }
      ::_exit(status);
    }
    char c;
    (void)!::read(ready[0], &c, 1);
    ::_exit(0);
  }
  ::close(ready[0]);
  ::close(ready[1]);
  int jobStatus = -1;
  for (int st; ;) {
    const pid_t pid = ::waitpid(-1, &st, 0);
    if (pid < 0) break;
    if (pid != parent) jobStatus = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  EXPECT_EQ(jobStatus, 3);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kesto::test
