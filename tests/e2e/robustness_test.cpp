// Damaged archives, unsafe stored names, the same file twice, failing disks, inputs that are not
// files, interrupted runs and outputs onto the console, for every program,
// run as a user runs them. Every failing run must end the same way: status 1, one line on the
// error stream, no output left behind and nothing written outside the folder it runs in. Every
// program of the program table (tests/support/programs.h) runs every case.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// How a run's standard streams are set up, and a signal sent part-way through.
struct Launch {
  std::string stdoutFile;  // the standard output goes to this file (as `> file` would)
  bool stdoutPipe = false;  // the standard output is a pipe the test reads
  bool stdinPipe = false;   // the standard input is a pipe holding `stdinData`
  Bytes stdinData;
  int signal = 0;           // sent once `signalWhen` exists in the run's folder (or after 3 s)
  std::string signalWhen;   // a file name prefix; "" sends it after 200 ms
};

struct Outcome {
  RunResult result;  // status -1 when killed by a signal, -2 on a hang
  int termsig = 0;   // the signal that ended the run
};

bool hasEntryStartingWith(const std::string& dir, const std::string& prefix) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
  return false;
}

// Runs a built program in `dir` like runProgram, but kills it after kHangSeconds (status -2).
Outcome launch(const std::string& program, const std::vector<std::string>& args,
               const std::string& dir, const Launch& how = {}) {
  ScratchDir io;
  const std::string outPath = how.stdoutFile.empty() ? io.file("stdout") : how.stdoutFile;
  const std::string errPath = io.file("stderr");
  const std::string exe = programPath(program);
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  if (how.stdinPipe) {
    if (::pipe(inPipe) != 0) throw std::runtime_error("pipe failed");
    // Small enough for the pipe's buffer: written before the program runs.
    if (::write(inPipe[1], how.stdinData.data(), how.stdinData.size()) !=
        static_cast<ssize_t>(how.stdinData.size()))
      throw std::runtime_error("pipe write failed");
    ::close(inPipe[1]);
  }
  if (how.stdoutPipe && ::pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int o = how.stdoutPipe ? outPipe[1]
                                 : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(127);
    if (how.stdinPipe && ::dup2(inPipe[0], 0) < 0) ::_exit(127);
    if (how.stdoutPipe) ::close(outPipe[0]);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  if (how.stdinPipe) ::close(inPipe[0]);
  std::string piped;
  if (how.stdoutPipe) {
    ::close(outPipe[1]);
    ::fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  }
  Outcome r;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(kHangSeconds);
  bool signalled = how.signal == 0;
  int st = 0;
  for (;;) {
    if (how.stdoutPipe) {
      char buf[4096];
      for (ssize_t n; (n = ::read(outPipe[0], buf, sizeof buf)) > 0;) piped.append(buf, n);
    }
    const pid_t w = ::waitpid(pid, &st, WNOHANG);
    if (w == pid) {
      r.result.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      r.termsig = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!signalled) {
      const bool ready = how.signalWhen.empty()
                             ? now - start > std::chrono::milliseconds(200)
                             : hasEntryStartingWith(dir, how.signalWhen) ||
                                   now - start > std::chrono::seconds(3);
      if (ready) {
        // A moment more, so that the coded bytes are flowing into the output.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, how.signal);
        signalled = true;
      }
    }
    if (now > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      r.result.status = -2;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (how.stdoutPipe) ::close(outPipe[0]);
  const Bytes out = how.stdoutPipe ? Bytes(piped.begin(), piped.end()) : readFile(outPath);
  const Bytes err = readFile(errPath);
  r.result.out.assign(out.begin(), out.end());
  r.result.err.assign(err.begin(), err.end());
  return r;
}

RunResult runBounded(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir) {
  return launch(program, args, dir).result;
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
  // No name has a typed extension: kesto08 and kesto08b take the profile from the stored name, so
  // one that selects another profile restores other bytes.
  Sandbox probe;  // only for an absolute name that points into a scratch folder
  const std::string outside = probe.scratch.path() + "/escaped.dat";
  const Case cases[] = {
      {"parent", "../data.dat", 1, "a.k: damaged archive", nullptr},
      {"grandparent", "../../data.dat", 1, "a.k: damaged archive", nullptr},
      {"parent inside", "sub/../../data.dat", 1, "a.k: damaged archive", nullptr},
      {"dot dot alone", "..", 1, "a.k: damaged archive", nullptr},
      {"empty", "", 1, "a.k: damaged archive", nullptr},
      {"only slashes", "//", 1, "a.k: damaged archive", nullptr},
      {"leading slash", "/data.dat", 0, nullptr, "data.dat"},
      {"absolute path", outside, 0, nullptr, outside.c_str() + 1},  // relative, folders made
      {"absolute path, its folders here", outside, 0, nullptr, outside.c_str() + 1, true},
      {"folders to make", "sub/dir/file.dat", 0, nullptr, "sub/dir/file.dat"},
      {"the archive", "a.k", 1, "a.k: ", nullptr},
      {"the archive again", "./a.k", 1, "./a.k: ", nullptr},
      {"dots in a name", "..data.dat", 0, nullptr, "..data.dat"},
  };
  const Bytes data = text(500);
  const Bytes good = archiveOf(p, data, "data.dat");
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

mode_t processUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// An input whose size cannot be measured up front is refused, whichever way the run goes: a
// pipe, a FIFO (no writer: the run must not wait for one) and, where device nodes can be made,
// a /dev/zero-like device.
TEST_P(Robustness, InputsThatAreNotRegularFilesAreRefused) {
  const Program& p = GetParam();
  Sandbox s;
  ASSERT_EQ(::mkfifo(s.file("fifo").c_str(), 0644), 0);
  const bool device = ::mknod(s.file("zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
  const Bytes archive = archiveOf(p, text(2000));
  const Tree before = snapshot(s.scratch.path());
  struct Case {
    const char* what;
    std::string in;
    bool pipe;
    bool compress;
  };
  std::vector<Case> cases = {{"a pipe", "/dev/stdin", true, true},
                             {"a FIFO", "fifo", false, true},
                             {"an archive through a pipe", "/dev/stdin", true, false},
                             {"a FIFO as the archive", "fifo", false, false}};
  if (device) {
    cases.push_back({"a device", "zero", false, true});
    cases.push_back({"a device as the archive", "zero", false, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch how;
    how.stdinPipe = c.pipe;
    how.stdinData = c.compress ? text(2000) : archive;
    const auto args = c.compress ? compressArgs(p, c.in, "a.k") : restoreArgs(p, c.in);
    const RunResult r = launch(p.program, args, s.work, how).result;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(oneLine(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind(c.in + ": is not a regular file", 0), 0u) << r.err;
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
  if (!device) GTEST_SKIP() << "the device case needs a device node, which cannot be made here";
}

// A run stopped by SIGINT, SIGTERM or SIGHUP part-way leaves the folder as it found it: the
// earlier file under the output's name byte for byte, no partial output, no temporary.
TEST_P(Robustness, InterruptedRunsLeaveTheEarlierFileAsItWas) {
  const Program& p = GetParam();
  Sandbox s;
  const Bytes earlier = text(1000);
  writeFile(s.file("big.txt"), slowText(2000000));
  ASSERT_EQ(runBounded(p.program, compressArgs(p, "big.txt", "big.k"), s.work).status, 0);
  writeFile(s.file("a.k"), earlier);
  const std::string target = p.storesName ? "big.txt" : "out";
  struct Signal {
    int sig;
    int shellStatus;
  };
  const Signal signals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const Signal& g : signals) {
    SCOPED_TRACE(std::string("compressing, ") + strsignal(g.sig));
    const Tree before = snapshot(s.scratch.path());
    Launch how;
    how.signal = g.sig;
    how.signalWhen = ".a.k.kesto-";
    const Outcome o = launch(p.program, compressArgs(p, "big.txt", "a.k"), s.work, how);
    EXPECT_EQ(o.termsig != 0 ? 128 + o.termsig : o.result.status, g.shellStatus) << o.result.err;
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
  writeFile(s.file(target), earlier);  // the input's own name, for a stored-name program
  for (const Signal& g : signals) {
    SCOPED_TRACE(std::string("restoring, ") + strsignal(g.sig));
    const Tree before = snapshot(s.scratch.path());
    Launch how;
    how.signal = g.sig;
    how.signalWhen = "." + target + ".kesto-";
    const Outcome o = launch(p.program, restoreArgs(p, "big.k", target), s.work, how);
    EXPECT_EQ(o.termsig != 0 ? 128 + o.termsig : o.result.status, g.shellStatus) << o.result.err;
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
}

// The console texts must never be mixed into an output: the standard output's or error's own
// file or pipe, or a terminal, is refused before anything is written; /dev/null is fine.
TEST_P(Robustness, OutputOntoTheConsoleIsRefused) {
  const Program& p = GetParam();
  Sandbox s;
  ScratchDir io;
  const std::string console = io.file("console.txt");
  writeFile(s.file("in"), text(2000));
  writeFile(s.file("a.k"), archiveOf(p, text(2000)));
  int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
  const bool havePty = pty >= 0 && ::grantpt(pty) == 0 && ::unlockpt(pty) == 0;
  const std::string terminal = havePty ? ::ptsname(pty) : "";
  const Tree before = snapshot(s.scratch.path());
  struct Case {
    const char* what;
    std::string out;
    bool compress;
    bool stdoutPipe;
    const char* line;  // start of the refusal after "<out>: "; nullptr: accepted
  };
  const char* console_ = "is where the console texts go";
  std::vector<Case> cases = {
      {"standard output redirected to a file", "/dev/stdout", true, false, console_},
      {"the file the standard output goes to", console, true, false, console_},
      {"standard output a pipe", "/dev/stdout", true, true, console_},
      {"standard error", "/dev/stderr", true, false, console_},
      {"/dev/null", "/dev/null", true, false, nullptr},
  };
  if (havePty) cases.push_back({"a terminal", terminal, true, false, "is a terminal"});
  if (!p.storesName) {
    cases.push_back({"restore onto the standard output", "/dev/stdout", false, false, console_});
    cases.push_back({"restore through a pipe", "/dev/stdout", false, true, console_});
    cases.push_back({"restore onto /dev/null", "/dev/null", false, false, nullptr});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch how;
    how.stdoutFile = console;
    how.stdoutPipe = c.stdoutPipe;
    const auto args = c.compress ? compressArgs(p, "in", c.out) : restoreArgs(p, "a.k", c.out);
    const RunResult r = launch(p.program, args, s.work, how).result;
    EXPECT_EQ(snapshot(s.scratch.path()), before);
    if (c.line == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(oneLine(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind(c.out + ": " + c.line, 0), 0u) << r.err;
    // Only console texts reached the standard output: an archive or restored bytes would
    // hold a NUL (the size field of 2000 bytes has two).
    EXPECT_EQ(r.out.find('\0'), std::string::npos);
    if (!c.stdoutPipe) {
      EXPECT_EQ(readFile(console), Bytes(r.out.begin(), r.out.end()));
    }
  }
  if (pty >= 0) ::close(pty);
}

// An existing file under the output's name survives a failed run and is replaced by a good one,
// which takes its source's permissions (the archive's, for a restore; the input's, for a
// compression).
TEST_P(Robustness, AnExistingOutputIsReplacedOnlyOnSuccess) {
  const Program& p = GetParam();
  Sandbox s;
  const Bytes data = text(3000), earlier = text(100);
  const Bytes archive = archiveOf(p, data);
  const std::string target = p.storesName ? "data.txt" : "out";
  writeFile(s.file(target), earlier);
  ASSERT_EQ(::chmod(s.file(target).c_str(), 0640), 0);
  for (size_t cut : {size_t{1}, size_t{3}, archive.size() / 2}) {
    SCOPED_TRACE("archive cut by " + std::to_string(cut));
    writeFile(s.file("a.k"), Bytes(archive.begin(), archive.end() - cut));
    const Tree before = snapshot(s.scratch.path());
    const RunResult r = runBounded(p.program, restoreArgs(p, "a.k", target), s.work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
  writeFile(s.file("a.k"), archive);
  ASSERT_EQ(::chmod(s.file("a.k").c_str(), 0604), 0);
  RunResult r = runBounded(p.program, restoreArgs(p, "a.k", target), s.work);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(s.file(target)), data);
  EXPECT_EQ(modeOf(s.file(target)), 0604u);

  writeFile(s.file("data.txt"), data);
  writeFile(s.file("b.k"), earlier);
  r = runBounded(p.program, compressArgs(p, "data.txt", "b.k"), s.work);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(s.file("b.k")), archive);
  r = runBounded(p.program, compressArgs(p, "data.txt", "new.k"), s.work);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(modeOf(s.file("new.k")), modeOf(s.file("data.txt")));
}

// A name the restore would refuse is never stored: nothing is written.
TEST_P(StoredNames, NamesTheRestoreWouldRefuseAreNotCompressed) {
  const Program& p = GetParam();
  Sandbox s;
  writeFile(s.up + "/data.txt", text(500));
  fs::create_directory(s.file("sub"));
  const Tree before = snapshot(s.scratch.path());
  for (const std::string name : {"../data.txt", "sub/../../data.txt", "../work/../data.txt"}) {
    SCOPED_TRACE(name);
    const RunResult r = runBounded(p.program, compressArgs(p, name, "a.k"), s.work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(r.err), name + ": a stored name may not leave the folder it is restored "
                                      "in; compress from the file's folder\n");
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
}

// The folders of a stored name are made where the archive is restored, as tar does; a folder
// already there is used as it is, and a file in a folder's place is the system's error.
TEST_P(StoredNames, RestoreMakesTheFoldersOfTheStoredName) {
  const Program& p = GetParam();
  const Bytes data = text(700);
  Bytes archive;
  {
    Sandbox s;
    fs::create_directories(s.file("sub/dir"));
    writeFile(s.file("sub/dir/file.txt"), data);
    ASSERT_EQ(runBounded(p.program, compressArgs(p, "sub/dir/file.txt", "a.k"), s.work).status,
              0);
    archive = readFile(s.file("a.k"));
  }
  {
    SCOPED_TRACE("an empty folder");
    Sandbox s;
    writeFile(s.file("a.k"), archive);
    const RunResult r = runBounded(p.program, restoreArgs(p, "a.k"), s.work);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(s.file("sub/dir/file.txt")), data);
    EXPECT_EQ(modeOf(s.file("sub")), 0777u & ~processUmask());
  }
  {
    SCOPED_TRACE("a folder already there");
    Sandbox s;
    writeFile(s.file("a.k"), archive);
    ASSERT_EQ(::mkdir(s.file("sub").c_str(), 0700), 0);
    const RunResult r = runBounded(p.program, restoreArgs(p, "a.k"), s.work);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(s.file("sub/dir/file.txt")), data);
    EXPECT_EQ(modeOf(s.file("sub")), 0700u);
  }
  {
    SCOPED_TRACE("a file in a folder's place");
    Sandbox s;
    writeFile(s.file("a.k"), archive);
    writeFile(s.file("sub"), data);
    const Tree before = snapshot(s.scratch.path());
    const RunResult r = runBounded(p.program, restoreArgs(p, "a.k"), s.work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(r.err), "sub/dir/file.txt: Not a directory\n");
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
  {
    SCOPED_TRACE("a damaged archive");
    Sandbox s;
    writeFile(s.file("a.k"), Bytes(archive.begin(), archive.end() - 2));
    const Tree before = snapshot(s.scratch.path());
    const RunResult r = runBounded(p.program, restoreArgs(p, "a.k"), s.work);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(snapshot(s.scratch.path()), before) << "folders left behind";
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
