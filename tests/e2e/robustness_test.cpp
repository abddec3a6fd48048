// Damaged archives, unsafe stored names, the same file twice and failing disks, for every program,
// run as a user runs them. Every failing run must end the same way: status 1, one line on the
// error stream, no output left behind and nothing written outside the folder it runs in. Every
// program of the program table (tests/support/programs.h) runs every case.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e_helpers.h"
#include "programs.h"
#include "test_support.h"

using namespace kesto::test;
namespace fs = std::filesystem;

namespace {

using Program = ProgramRow;

// A run that takes longer than this is a hang (damaged archives here are a few KB).
constexpr int kHangSeconds = 60;

// Everything under a folder, as path -> contents.
using Tree = std::map<std::string, Bytes>;

Tree snapshot(const std::string& root) {
  Tree t;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    t[rel] = e.is_regular_file() && !e.is_symlink() ? readFile(e.path().string()) : Bytes{};
  }
  return t;
}

// A folder for one run: the program runs in <scratch>/up/work, so that a name with one or two
// ".." components, had it been followed, would land inside the scratch folder where it is seen.
struct Sandbox {
  ScratchDir scratch;
  std::string up = scratch.file("up");
  std::string work = up + "/work";
  Sandbox() { fs::create_directories(work); }
  std::string file(const std::string& name) const { return work + "/" + name; }
};

// Runs a built program in `dir` like runProgram, but kills it after kHangSeconds (status -2).
RunResult runBounded(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir) {
  ScratchDir io;
  const std::string outPath = io.file("stdout"), errPath = io.file("stderr");
  const std::string exe = programPath(program);
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(127);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  RunResult r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
  int st = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &st, WNOHANG);
    if (w == pid) {
      r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      r.status = -2;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const Bytes out = readFile(outPath), err = readFile(errPath);
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  return r;
}

std::vector<std::string> restoreArgs(const Program& p, const std::string& archive,
                                     const std::string& out = "out") {
  return restoreCommand(p, archive, out);
}

std::vector<std::string> compressArgs(const Program& p, const std::string& in,
                                      const std::string& out) {
  return compressCommand(p.quick, in, out);
}

// The archive of `data` stored under the name `name`, made by the program itself.
Bytes archiveOf(const Program& p, const Bytes& data, const std::string& name = "data.txt") {
  Sandbox s;
  writeFile(s.file(name), data);
  const RunResult r = runBounded(p.program, compressArgs(p, name, "a.k"), s.work);
  if (r.status != 0) ADD_FAILURE() << p.program << " could not compress: " << r.err;
  return r.status == 0 ? readFile(s.file("a.k")) : Bytes{};
}

Bytes text(size_t n) {
  const std::string line = "The quick brown fox jumps over the lazy dog, again and again. ";
  Bytes b;
  while (b.size() < n) b.insert(b.end(), line.begin(), line.end());
  b.resize(n);
  return b;
}

// What restoring a damaged archive may end in: failure only, or also success (a flipped coded
// byte may decode to other data, which the format cannot see).
enum class Allowed { kFailureOnly, kSuccessOrFailure };

// Restores `archive` (written as a.k into a fresh sandbox) and checks the outcome.
void expectSafeRestore(const Program& p, const Bytes& archive, Allowed allowed) {
  const char* damageLine = "a.k: damaged archive";
  Sandbox s;
  writeFile(s.file("a.k"), archive);
  const Tree before = snapshot(s.scratch.path());
  const RunResult r = runBounded(p.program, restoreArgs(p, "a.k"), s.work);
  ASSERT_NE(r.status, -2) << "hang";
  ASSERT_NE(r.status, -1) << "crash: " << r.err;
  Tree after = snapshot(s.scratch.path());
  if (r.status == 0 && allowed == Allowed::kSuccessOrFailure) {
    // Exactly one new file, inside the folder the program runs in; the folders of its stored
    // name are made there too (a flip can turn a '.' into a '/').
    std::vector<std::string> files;
    for (const auto& [name, bytes] : after)
      if (before.count(name) == 0 && fs::is_regular_file(s.scratch.path() + "/" + name))
        files.push_back(name);
    ASSERT_EQ(files.size(), 1u) << r.err;
    for (fs::path f = files[0]; f != fs::path("up/work"); f = f.parent_path()) {
      ASSERT_FALSE(f.empty()) << files[0] << " is outside up/work";
      after.erase(f.string());
    }
    EXPECT_EQ(after, before);
    return;
  }
  EXPECT_EQ(r.status, 1);
  const std::string m = messages(r.err);
  EXPECT_TRUE(oneLine(m)) << m;
  if (allowed == Allowed::kFailureOnly) {
    EXPECT_EQ(m.rfind(damageLine, 0), 0u) << m;
  }
  EXPECT_EQ(after, before) << "output left behind or written elsewhere";
}

// Every case runs once per program of the table; the stored-name cases once per program that
// stores a name.
class Robustness : public ::testing::TestWithParam<Program> {};
class StoredNames : public ::testing::TestWithParam<Program> {};

std::vector<Program> programsStoringNames() {
  std::vector<Program> rows;
  for (const Program& p : programs())
    if (p.storesName) rows.push_back(p);
  return rows;
}

TEST_P(Robustness, ArchiveCutAtEveryLengthIsReportedAsDamaged) {
  const Program& p = GetParam();
  const Bytes small = archiveOf(p, text(40));
  ASSERT_FALSE(small.empty());
  for (size_t n = 0; n < small.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    expectSafeRestore(p, Bytes(small.begin(), small.begin() + n), Allowed::kFailureOnly);
  }
}

TEST_P(Robustness, LargerArchiveCutAtSampledLengthsIsReportedAsDamaged) {
  const Program& p = GetParam();
  Bytes data = text(30000);
  const Bytes noise = randomBytes(30000, 3);
  data.insert(data.end(), noise.begin(), noise.end());
  const Bytes large = archiveOf(p, data);
  ASSERT_GT(large.size(), 30000u);
  const size_t n = large.size();
  for (size_t cut : {n - 1, n - 2, n - 3, n - 4, n - 5, n / 2, n / 3, n / 7, size_t{100},
                     size_t{4096}, size_t{65535}, size_t{65536}}) {
    if (cut >= n) continue;
    SCOPED_TRACE("cut at " + std::to_string(cut));
    expectSafeRestore(p, Bytes(large.begin(), large.begin() + cut), Allowed::kFailureOnly);
  }
}

TEST_P(Robustness, AppendedBytesAreReportedAsDamaged) {
  const Program& p = GetParam();
  const Bytes good = archiveOf(p, text(3000));
  const std::vector<Bytes> tails = {{0}, {0xFF}, Bytes(100, 0x55), good};
  for (const Bytes& tail : tails) {
    SCOPED_TRACE("appended " + std::to_string(tail.size()));
    Bytes bad = good;
    bad.insert(bad.end(), tail.begin(), tail.end());
    expectSafeRestore(p, bad, Allowed::kFailureOnly);
  }
}

// Flips every header and name byte and a spread of coded bytes. None may crash, hang, leave an
// output on failure or write elsewhere; the format cannot tell every flip from good data.
TEST_P(Robustness, FlippedBytesNeverCrashHangOrLeaveOutput) {
  const Program& p = GetParam();
  const std::string name = "data.txt";
  const Bytes good = archiveOf(p, text(3000), name);
  const size_t coded = codedStart(p, name.size());
  ASSERT_GT(good.size(), coded + 16);
  std::vector<size_t> where;
  for (size_t i = 0; i < coded; ++i) where.push_back(i);
  for (size_t k = 0; k < 16; ++k) where.push_back(coded + k * (good.size() - coded - 1) / 15);
  for (size_t at : where) {
    for (uint8_t mask : {uint8_t{0xFF}, uint8_t{0x01}, uint8_t{0x80}}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(mask));
      Bytes bad = good;
      bad[at] ^= mask;
      expectSafeRestore(p, bad, Allowed::kSuccessOrFailure);
    }
  }
}

TEST_P(StoredNames, UnsafeStoredNames) {
  const Program& p = GetParam();
  struct Case {
    const char* what;
    std::string name;
    int status;
    const char* line;      // start of the error line; nullptr: the restored file is `created`
    const char* created;
    bool folders = false;  // the folders of `created` are made first
  };
  Sandbox probe;  // only for an absolute name that points into a scratch folder
  const std::string outside = probe.scratch.path() + "/escaped.txt";
  const Case cases[] = {
      {"parent", "../data.txt", 1, "a.k: damaged archive", nullptr},
      {"grandparent", "../../data.txt", 1, "a.k: damaged archive", nullptr},
      {"parent inside", "sub/../../data.txt", 1, "a.k: damaged archive", nullptr},
      {"dot dot alone", "..", 1, "a.k: damaged archive", nullptr},
      {"empty", "", 1, "a.k: damaged archive", nullptr},
      {"only slashes", "//", 1, "a.k: damaged archive", nullptr},
      {"leading slash", "/data.txt", 0, nullptr, "data.txt"},
      {"absolute path", outside, 0, nullptr, outside.c_str() + 1},  // relative, folders made
      {"absolute path, its folders here", outside, 0, nullptr, outside.c_str() + 1, true},
      {"folders to make", "sub/dir/file.txt", 0, nullptr, "sub/dir/file.txt"},
      {"the archive", "a.k", 1, "a.k: ", nullptr},
      {"the archive again", "./a.k", 1, "./a.k: ", nullptr},
      {"dots in a name", "..data.txt", 0, nullptr, "..data.txt"},
  };
  const Bytes data = text(500);
  const Bytes good = archiveOf(p, data, "data.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox s;
    const Bytes archive = withStoredName(good, p.fixedHeader, c.name);
    writeFile(s.file("a.k"), archive);
    if (c.folders) fs::create_directories(fs::path(s.file(c.created)).parent_path());
    const Tree before = snapshot(s.scratch.path());
    const RunResult r = runBounded(p.program, restoreArgs(p, "a.k"), s.work);
    EXPECT_EQ(r.status, c.status) << r.err;
    Tree after = snapshot(s.scratch.path());
    if (c.created != nullptr) {
      EXPECT_EQ(r.err, "");
      ASSERT_TRUE(fileExists(s.file(c.created)));
      EXPECT_EQ(readFile(s.file(c.created)), data);
      EXPECT_NE(r.out.find("name=" + c.name + " \n"), std::string::npos)  // printed as stored
          << r.out;
      for (fs::path f = "up/work/" + std::string(c.created); f != "up/work"; f = f.parent_path())
        if (!c.folders || f.filename() == fs::path(c.created).filename()) after.erase(f.string());
    } else {
      EXPECT_TRUE(oneLine(r.err)) << r.err;
      EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
    }
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fileExists(outside));
  }
}

TEST_P(Robustness, InputGivenAsItsOwnOutputIsRefused) {
  const Program& p = GetParam();
  Sandbox s;
  const Bytes data = text(2000);
  writeFile(s.file("in"), data);
  ASSERT_EQ(::symlink("in", s.file("alias").c_str()), 0);
  ASSERT_EQ(::link(s.file("in").c_str(), s.file("hard").c_str()), 0);
  const Tree before = snapshot(s.scratch.path());
  for (const char* out : {"in", "./in", "alias", "hard", "../work/in"}) {
    SCOPED_TRACE(out);
    const RunResult r = runBounded(p.program, compressArgs(p, "in", out), s.work);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(oneLine(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind(std::string(out) + ": ", 0), 0u) << r.err;
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
  if (p.storesName) return;  // the stored-name case is StoredNames.UnsafeStoredNames
  ASSERT_EQ(runBounded(p.program, compressArgs(p, "in", "a.k"), s.work).status, 0);
  const Tree packed = snapshot(s.scratch.path());
  for (const char* out : {"a.k", "./a.k"}) {
    SCOPED_TRACE(out);
    const RunResult r = runBounded(p.program, restoreArgs(p, "a.k", out), s.work);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(oneLine(messages(r.err))) << r.err;
    EXPECT_EQ(messages(r.err).rfind(std::string(out) + ": ", 0), 0u) << r.err;
    EXPECT_EQ(snapshot(s.scratch.path()), packed);
  }
}

// The usage text names the release as the row gives it.
TEST_P(Robustness, UsageTextNamesTheRelease) {
  const Program& p = GetParam();
  Sandbox s;
  const RunResult r = runBounded(p.program, {}, s.work);
  EXPECT_EQ(r.status, 1);
  const std::string release = p.release;
  const bool named = r.out.find("Kesto v " + release + " ") != std::string::npos ||
                     r.out.find("KESTO v. " + release + " ") != std::string::npos;
  EXPECT_TRUE(named) << r.out.substr(0, 400);
}

// Names that cannot be opened: one system error report naming the file, nothing created.
TEST_P(Robustness, FilesThatCannotBeOpened) {
  const Program& p = GetParam();
  struct Case {
    const char* in;
    const char* out;
    const char* line;
  };
  const Case cases[] = {
      {"in", "dir", "dir: Is a directory\n"},
      {"in", "nodir/x", "nodir/x: No such file or directory\n"},
      {"dir", "a.k", "dir: Is a directory\n"},
      {"nothere", "a.k", "nothere: No such file or directory\n"},
  };
  Sandbox s;
  writeFile(s.file("in"), text(100));
  fs::create_directory(s.file("dir"));
  const Tree before = snapshot(s.scratch.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " -> " + c.out);
    const RunResult r = runBounded(p.program, compressArgs(p, c.in, c.out), s.work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(r.err), c.line);
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
  {
    SCOPED_TRACE("restoring a missing archive");
    const RunResult r = runBounded(p.program, restoreArgs(p, "nothere.k"), s.work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(r.err), "nothere.k: No such file or directory\n");
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
  // Restoring into a folder: the output name, or the stored name.
  const Bytes archive = archiveOf(p, text(100), p.storesName ? "dir" : "data.txt");
  writeFile(s.file("a.k"), archive);
  const Tree packed = snapshot(s.scratch.path());
  const RunResult r = runBounded(p.program, restoreArgs(p, "a.k", "dir"), s.work);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(messages(r.err), "dir: Is a directory\n");
  EXPECT_EQ(snapshot(s.scratch.path()), packed);
}

bool isCharDevice(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

TEST_P(Robustness, FullDiskFailsBothWaysAndKeepsTheDevice) {
  const Program& p = GetParam();
  for (size_t size : {size_t{10}, size_t{300000}}) {  // one write at the close, many before
    SCOPED_TRACE(size);
    Sandbox s;
    if (!makeFullDevice(s.file("full"))) GTEST_SKIP() << "cannot make a device node here";
    const Bytes data = randomBytes(size, 8);
    writeFile(s.file("in"), data);
    RunResult r = runBounded(p.program, compressArgs(p, "in", "full"), s.work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(r.err), "full: No space left on device\n");
    EXPECT_EQ(r.out.find(" s."), std::string::npos) << "closing line printed: " << r.out;
    EXPECT_TRUE(isCharDevice(s.file("full")));

    // Restoring into it: the output name, or the stored name.
    const Bytes archive = archiveOf(p, data, p.storesName ? "full" : "data.txt");
    writeFile(s.file("a.k"), archive);
    const Tree before = snapshot(s.scratch.path());
    r = runBounded(p.program, restoreArgs(p, "a.k", "full"), s.work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(r.err), "full: No space left on device\n");
    EXPECT_TRUE(isCharDevice(s.file("full")));
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
}

// kesto10's memory sizes in millions of bytes wrap modulo 2^32: 4295 to 4346 wrap below the
// initial grids and are refused, 4347 wraps to 52,032,704 bytes and is used as it is.
TEST(Kesto10Robustness, MemorySizesThatWrap) {
  struct Case {
    int memsize;
    bool usable;
  };
  const Case cases[] = {{54, false}, {55, true}, {4295, false}, {4320, false},
                        {4346, false}, {4347, true}, {65536, false}};
  const Bytes data = text(5000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memsize);
    Sandbox s;
    writeFile(s.file("data.txt"), data);
    const Tree before = snapshot(s.scratch.path());
    RunResult r = runBounded("kesto10", {"c", std::to_string(c.memsize), "data.txt", "a.k"},
                             s.work);
    if (!c.usable) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("INSTRUCTIONS"), std::string::npos) << r.out;
      EXPECT_EQ(snapshot(s.scratch.path()), before);
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes archive = readFile(s.file("a.k"));
    EXPECT_EQ(archive[8] | archive[9] << 8, c.memsize);
    fs::remove(s.file("data.txt"));
    r = runBounded("kesto10", {"d", "a.k"}, s.work);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(s.file("data.txt")), data);
  }

  // The same sizes coming from a header.
  const Program& k10 = programRow("kesto10");
  const Bytes good = archiveOf(k10, data);
  for (const int memsize : {0, 4295, 4346}) {  // 54 still holds the grids
    SCOPED_TRACE("header " + std::to_string(memsize));
    Bytes bad = good;
    bad[8] = static_cast<uint8_t>(memsize);
    bad[9] = static_cast<uint8_t>(memsize >> 8);
    expectSafeRestore(k10, bad, Allowed::kFailureOnly);
  }
}

std::string programName(const ::testing::TestParamInfo<Program>& i) {
  return testName(i.param.program);
}

INSTANTIATE_TEST_SUITE_P(Programs, Robustness, ::testing::ValuesIn(programs()), programName);
INSTANTIATE_TEST_SUITE_P(Programs, StoredNames, ::testing::ValuesIn(programsStoringNames()),
                         programName);

}  // namespace
