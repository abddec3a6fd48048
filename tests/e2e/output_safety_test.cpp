// What an output may do to the folders around it, run as a user runs the programs and kesto:
// stored names never write through a symbolic link, a failed write ends the run at once, a
// signal or a file-size limit leaves no temporary (nor the folders a stored name needed), a
// temporary left by a killed run is cleared by the next one, outputs take their source's mode
// and times, and the jobs kesto forks end with it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_helpers.h"
#include "programs.h"
#include "test_support.h"

using namespace kesto::test;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Where a followed link would lead, beside the folder a sandbox's program runs in.
std::string elsewhere(const Sandbox& s) {
  const std::string dir = s.up + "/elsewhere";
  fs::create_directories(dir);
  return dir;
}

// Names of temporaries (".<name>.kesto-XXXXXX") anywhere under `root`.
std::vector<std::string> temporaries(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().find(".kesto-") != std::string::npos)
      found.push_back(e.path().string());
  return found;
}

// A started program. Its standard output and error go to files in a scratch folder of its own.
// What a started program runs under.
struct Setup {
  rlim_t fileSizeLimit = RLIM_INFINITY;
};

class Started {
 public:
  Started(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
      Setup setup = {}) {
    const std::string exe = programPath(program);
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = io_.file("stdout"), err = io_.file("stderr");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // Its own process group, as a shell's job: the signals below reach only the run.
      ::setpgid(0, 0);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int n = ::open("/dev/null", O_RDONLY);
      if (o < 0 || e < 0 || n < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::dup2(n, 0) < 0 ||
          ::chdir(dir.c_str()) != 0)
        ::_exit(127);
      if (setup.fileSizeLimit != RLIM_INFINITY) {
        const rlimit lim{setup.fileSizeLimit, setup.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(127);
      }
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Started() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  void signal(int sig) const { ::kill(pid_, sig); }
  // Waits up to `budget` for the run to end; false when it did not (it is then killed).
  bool wait(std::chrono::seconds budget = std::chrono::seconds(60)) {
    const auto deadline = Clock::now() + budget;
    for (;;) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        done_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        termsig_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
        return true;
      }
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        done_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  int status() const { return status_; }
  int termsig() const { return termsig_; }
  std::string err() const {
    const Bytes b = readFile(io_.file("stderr"));
    return std::string(b.begin(), b.end());
  }

 private:
  ScratchDir io_;
  pid_t pid_ = -1;
  bool done_ = false;
  int status_ = -1, termsig_ = 0;
};

struct Finished {
  bool ended;  // within the budget
  int status;
  std::string err;
};

Finished runToEnd(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, Setup setup = {},
                  std::chrono::seconds budget = std::chrono::seconds(60)) {
  Started r(program, args, dir, setup);
  const bool ended = r.wait(budget);
  return {ended, r.status(), messages(r.err())};
}

// Waits until an entry whose name starts with `prefix` shows in `dir` (which may not exist
// yet); false after 10 s.
bool waitForEntry(const std::string& dir, const std::string& prefix) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().rfind(prefix, 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The archive of `data` stored as `name`, made by `p` in a sandbox of its own (with the folders
// of the name).
Bytes archiveOf(const ProgramRow& p, const Bytes& data, const std::string& name) {
  Sandbox s;
  fs::create_directories(fs::path(s.file(name)).parent_path());
  writeFile(s.file(name), data);
  const Finished f = runToEnd(p.program, compressCommand(p.quick, name, "a.k"), s.work);
  EXPECT_EQ(f.status, 0) << p.program << ": " << f.err;
  return readFile(s.file("a.k"));
}

std::vector<ProgramRow> programsStoringNames() {
  std::vector<ProgramRow> rows;
  for (const ProgramRow& p : programs())
    if (p.storesName) rows.push_back(p);
  return rows;
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

bool isLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

// ---------------------------------------------------------------- links

class StoredNameLinks : public ::testing::TestWithParam<ProgramRow> {};

// A link in the stored name's own place is replaced by the restored file; the file it pointed
// to stays as it was.
TEST_P(StoredNameLinks, ALinkInTheFinalPlaceIsReplacedNotWrittenThrough) {
  const ProgramRow& p = GetParam();
  const Bytes data = sampleText(3000), kept = sampleText(77);
  const Bytes archive = archiveOf(p, data, "s.txt");
  Sandbox s;
  writeFile(elsewhere(s) + "/t4", kept);
  fs::create_symlink("../elsewhere/t4", s.file("s.txt"));
  writeFile(s.file("a.k"), archive);
  const Finished f = runToEnd(p.program, restoreCommand(p, "a.k"), s.work);
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_EQ(readFile(elsewhere(s) + "/t4"), kept);
  EXPECT_FALSE(isLink(s.file("s.txt")));
  EXPECT_EQ(readFile(s.file("s.txt")), data);
  EXPECT_TRUE(temporaries(s.scratch.path()).empty());
}

// A stored name through a linked folder is refused, like one that climbs out with "..":
// nothing is made, here or where the link points.
TEST_P(StoredNameLinks, ANameThroughALinkedFolderIsRefused) {
  const ProgramRow& p = GetParam();
  const Bytes archive = archiveOf(p, sampleText(3000), "sub/deeper/f.txt");
  struct Case {
    const char* what;
    const char* link;  // made in the work folder, pointing to elsewhere/dir
  };
  for (const Case c : {Case{"the first folder", "sub"}, Case{"a folder below", "sub/deeper"}}) {
    SCOPED_TRACE(c.what);
    Sandbox s;
    fs::create_directories(elsewhere(s) + "/dir");
    fs::create_directories(fs::path(s.file(c.link)).parent_path());
    fs::create_symlink(elsewhere(s) + "/dir", s.file(c.link));
    writeFile(s.file("a.k"), archive);
    const Tree before = snapshot(s.scratch.path());
    const Finished f = runToEnd(p.program, restoreCommand(p, "a.k"), s.work);
    EXPECT_EQ(f.status, 1);
    EXPECT_TRUE(oneLine(f.err)) << f.err;
    EXPECT_EQ(f.err, "sub/deeper/f.txt: goes through the symbolic link " + std::string(c.link) +
                         "; a stored name is restored only inside the current folder\n");
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, StoredNameLinks, ::testing::ValuesIn(programsStoringNames()),
                         [](const auto& info) { return std::string(info.param.program); });

// kesto restore writes a stored name the same way: under the stored name (-N), and under its
// last part beside an archive without a kesto suffix.
TEST(KestoLinks, RestoreReplacesALinkInTheStoredNamesPlace) {
  const Bytes data = sampleText(3000), kept = sampleText(77);
  const Bytes archive = archiveOf(programRow("kesto10"), data, "s.txt");
  for (const bool storedName : {false, true}) {
    SCOPED_TRACE(storedName ? "-N" : "beside the archive");
    Sandbox s;
    writeFile(elsewhere(s) + "/t4", kept);
    fs::create_symlink("../elsewhere/t4", s.file("s.txt"));
    writeFile(s.file("arc"), archive);
    std::vector<std::string> args{"restore", "-f", "-q", "arc"};
    if (storedName) args.insert(args.begin() + 1, "-N");
    const Finished f = runToEnd("kesto", args, s.work);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(readFile(elsewhere(s) + "/t4"), kept);
    EXPECT_FALSE(isLink(s.file("s.txt")));
    EXPECT_EQ(readFile(s.file("s.txt")), data);
  }
}

// Names typed on the command line may go through links, as with gzip: a linked folder is used,
// and a link in the output's place has the file it points to replaced (the link stays).
TEST(TypedNames, MayGoThroughLinks) {
  const ProgramRow& p = programRow("kesto02");
  Sandbox s;
  const std::string there = elsewhere(s);
  fs::create_directories(there + "/dir");
  fs::create_symlink(there + "/dir", s.file("linked"));
  writeFile(there + "/t4", sampleText(10));
  fs::create_symlink("../elsewhere/t4", s.file("out"));
  const Bytes data = sampleText(3000);
  writeFile(s.file("in"), data);
  Finished f = runToEnd(p.program, compressCommand(p.quick, "in", "linked/a.k"), s.work);
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_TRUE(fs::is_regular_file(there + "/dir/a.k"));
  f = runToEnd(p.program, restoreCommand(p, "linked/a.k", "out"), s.work);
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_TRUE(isLink(s.file("out")));
  EXPECT_EQ(readFile(there + "/t4"), data);
  EXPECT_TRUE(temporaries(s.scratch.path()).empty());
}

// ---------------------------------------------------------------- the first failed write

// A kesto10 archive of 77 bytes that declares 2^40 bytes under the stored name `name`: it
// decodes at tens of MB/s for hours.
Bytes forgedHuge(const std::string& name) {
  Bytes a = archiveOf(programRow("kesto10"), Bytes(1000, 0), name);
  const size_t coded = codedStart(programRow("kesto10"), name.size());
  a.resize(coded);
  for (int i = 0; i < 8; ++i) a[i] = i == 5 ? 1 : 0;  // 2^40, little-endian
  a.insert(a.end(), 64, 0xFF);
  return a;
}

// A write that fails ends the run there, instead of decoding on to the declared end.
TEST(FirstFailedWrite, EndsTheRun) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    rlim_t limit;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"kesto10 onto a full device", "kesto10", {"d", "a.k"}, RLIM_INFINITY,
       "full: No space left on device\n"},
      {"kesto10 under a file size limit", "kesto10", {"d", "a.k"}, 1 << 20,
       "full: File too large\n"},
      {"kesto restore onto a full device", "kesto", {"restore", "-q", "-g", "1.0", "-o", "full", "a.k"},
       RLIM_INFINITY, "kesto: full: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox s;
    if (c.limit == RLIM_INFINITY && !makeFullDevice(s.file("full")))
      GTEST_SKIP() << "cannot make a device node here";
    writeFile(s.file("a.k"), forgedHuge("full"));
    const Tree before = snapshot(s.scratch.path());
    const Finished f = runToEnd(c.program, c.args, s.work, {c.limit}, std::chrono::seconds(30));
    ASSERT_TRUE(f.ended) << "still decoding after 30 s";
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, c.line);
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
}

// ---------------------------------------------------------------- signals and limits

// `timeout` sends SIGTERM to the run and then to its whole group, so a second one can arrive
// while the first is being handled (here a burst of them stands for that). Runs stopped so at random moments never leave a temporary,
// and the earlier file under the output's name stays as it was unless the run got to its end.
TEST(Signals, RunsKilledAsTimeoutDoesLeaveNoTemporary) {
  Sandbox s;
  writeFile(s.file("in.dat"), slowText(1000000));
  const ProgramRow& k10 = programRow("kesto10");
  ASSERT_EQ(runToEnd("kesto10", compressCommand(k10.quick, "in.dat", "big.k"), s.work).status, 0);
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    int runs;
  };
  const std::vector<Case> cases = {
      {"kesto10 compressing", "kesto10", compressCommand(k10.quick, "in.dat", "out.k"), 100},
      {"kesto10 restoring", "kesto10", {"d", "big.k"}, 25},
      {"kesto compress", "kesto", {"compress", "-q", "-f", "in.dat"}, 25},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The moments are spread over the time a whole run takes on this machine now. A run that
    // ends before its signal shows the machine has got quicker: the span shrinks to its time,
    // and runs go on (up to twice as many) until enough were stopped by the signal.
    auto start = Clock::now();
    ASSERT_EQ(runToEnd(c.program, c.args, s.work).status, 0);
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    int unfinished = 0;
    for (int i = 0; i < c.runs || (unfinished <= c.runs / 4 && i < 2 * c.runs); ++i) {
      start = Clock::now();
      Started r(c.program, c.args, s.work);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % span.count()));
      // A burst, so that some land while the first is being handled.
      const auto burstEnd = Clock::now() + std::chrono::milliseconds(2);
      while (Clock::now() < burstEnd) r.signal(SIGTERM);
      ASSERT_TRUE(r.wait());
      if (r.termsig() == SIGTERM)
        ++unfinished;
      else
        span = std::min(span, std::chrono::duration_cast<std::chrono::microseconds>(
                                  Clock::now() - start));
      const std::vector<std::string> left = temporaries(s.scratch.path());
      ASSERT_TRUE(left.empty()) << "run " << i << " left " << left.front();
      EXPECT_EQ(readFile(s.file("in.dat")).size(), 1000000u);
    }
    EXPECT_GT(unfinished, c.runs / 4) << "the runs ended before the signals";
  }
}

// A file size limit is an ordinary write error: the message, status 1, nothing left.
TEST(Signals, AFileSizeLimitIsAWriteError) {
  const Bytes data = randomBytes(300000, 5);
  const rlim_t limit = 64 * 1024;
  for (const ProgramRow& p : programs()) {
    SCOPED_TRACE(p.program);
    Sandbox s;
    writeFile(s.file("data.bin"), data);
    const Tree before = snapshot(s.scratch.path());
    Finished f = runToEnd(p.program, compressCommand(p.quick, "data.bin", "a.k"), s.work, {limit});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "a.k: File too large\n");
    EXPECT_EQ(snapshot(s.scratch.path()), before);

    ASSERT_EQ(runToEnd(p.program, compressCommand(p.quick, "data.bin", "a.k"), s.work).status, 0);
    fs::remove(s.file("data.bin"));
    const Tree packed = snapshot(s.scratch.path());
    f = runToEnd(p.program, restoreCommand(p, "a.k", "data.bin"), s.work, {limit});
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "data.bin: File too large\n");
    EXPECT_EQ(snapshot(s.scratch.path()), packed);
  }
  SCOPED_TRACE("kesto compress");
  Sandbox s;
  writeFile(s.file("data.bin"), data);
  const Tree before = snapshot(s.scratch.path());
  const Finished f = runToEnd("kesto", {"compress", "-q", "-g", "1.0", "data.bin"}, s.work, {limit});
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.err, "kesto: data.bin.k10: File too large\n");
  EXPECT_EQ(snapshot(s.scratch.path()), before);
}

// A restore stopped by a signal also removes the folders it made for the stored name.
TEST(Signals, FoldersMadeForAStoredNameGoWithTheTemporary) {
  const Bytes archive = archiveOf(programRow("kesto10"), slowText(3000000), "a/b/c/big.txt");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Sandbox s;
    fs::create_directory(s.file("a"));  // there before: it stays
    writeFile(s.file("big.k"), archive);
    const Tree before = snapshot(s.scratch.path());
    Started r("kesto10", {"d", "big.k"}, s.work);
    ASSERT_TRUE(waitForEntry(s.file("a/b/c"), ".big.txt.kesto-"));
    r.signal(sig);
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.termsig(), sig);
    EXPECT_EQ(snapshot(s.scratch.path()), before);
  }
}

// A temporary whose writer is gone (killed outright) is removed by the next run onto the same
// name; one whose writer still holds its lock stays.
TEST(Signals, TheNextRunRemovesAStaleTemporary) {
  for (const ProgramRow& p : programs()) {
    SCOPED_TRACE(p.program);
    Sandbox s;
    writeFile(s.file("in"), sampleText(2000));
    writeFile(s.file(".a.k.kesto-Gone01"), sampleText(100));
    writeFile(s.file(".a.k.kesto-Held01"), sampleText(100));
    writeFile(s.file(".b.k.kesto-Other1"), sampleText(100));  // another output's
    const int held = ::open(s.file(".a.k.kesto-Held01").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Finished f = runToEnd(p.program, compressCommand(p.quick, "in", "a.k"), s.work);
    ::close(held);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_FALSE(fs::exists(s.file(".a.k.kesto-Gone01")));
    EXPECT_TRUE(fs::exists(s.file(".a.k.kesto-Held01")));
    EXPECT_TRUE(fs::exists(s.file(".b.k.kesto-Other1")));
  }
}

// ---------------------------------------------------------------- modes and times

// An archive takes its input's permission bits and modification time, a restore its archive's;
// the temporary is private while it is written.
TEST(ModesAndTimes, OutputsTakeTheirSourcesModeAndTime) {
  const timespec inputTime{978307200, 123456789};    // 2001-01-01
  const timespec archiveTime{1009843200, 500000000};  // 2002-01-01
  auto stamp = [](const std::string& path, mode_t mode, timespec t) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  auto expectStamp = [](const std::string& path, mode_t mode, timespec t) {
    const struct stat st = statOf(path);
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
    EXPECT_EQ(st.st_mtim.tv_sec, t.tv_sec) << path;
    EXPECT_EQ(st.st_mtim.tv_nsec, t.tv_nsec) << path;
  };
  struct Case {
    std::string label, program;
    std::vector<std::string> compress, restore;
    std::string archive;  // the compression's output
  };
  std::vector<Case> cases;
  for (const ProgramRow& p : programs())
    cases.push_back({p.program, p.program, compressCommand(p.quick, "doc.txt", "a.k"),
                     restoreCommand(p, "a.k", "doc.txt"), "a.k"});
  cases.push_back({"kesto", "kesto", {"compress", "-q", "-g", "1.0", "doc.txt"},
                   {"restore", "-q", "doc.txt.k10"}, "doc.txt.k10"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Sandbox s;
    const Bytes data = sampleText(5000);
    writeFile(s.file("doc.txt"), data);
    stamp(s.file("doc.txt"), 0600, inputTime);
    Finished f = runToEnd(c.program, c.compress, s.work);
    ASSERT_EQ(f.status, 0) << f.err;
    expectStamp(s.file(c.archive), 0600, inputTime);

    fs::remove(s.file("doc.txt"));
    stamp(s.file(c.archive), 0640, archiveTime);
    f = runToEnd(c.program, c.restore, s.work);
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(readFile(s.file("doc.txt")), data);
    expectStamp(s.file("doc.txt"), 0640, archiveTime);
  }
}

TEST(ModesAndTimes, TheTemporaryIsPrivateWhileItIsWritten) {
  Sandbox s;
  writeFile(s.file("big.txt"), slowText(3000000));
  ASSERT_EQ(::chmod(s.file("big.txt").c_str(), 0644), 0);
  for (const std::string program : {"kesto10", "kesto"}) {
    SCOPED_TRACE(program);
    const std::vector<std::string> args =
        program == "kesto" ? std::vector<std::string>{"compress", "-q", "-f", "big.txt"}
                           : compressCommand(programRow("kesto10").quick, "big.txt", "a.k");
    Started r(program, args, s.work);
    ASSERT_TRUE(waitForEntry(s.work, program == "kesto" ? ".big.txt.k10.kesto-" : ".a.k.kesto-"));
    r.signal(SIGSTOP);
    for (const std::string& t : temporaries(s.work)) EXPECT_EQ(statOf(t).st_mode & 0777, 0600u) << t;
    r.signal(SIGKILL);
    r.wait();
    for (const std::string& t : temporaries(s.work)) fs::remove(t);
  }
}

// ---------------------------------------------------------------- children

// Processes whose current folder is `dir` (the runs started there and the jobs they forked).
std::vector<pid_t> processesIn(const std::string& dir) {
  std::vector<pid_t> found;
  const fs::path want = fs::canonical(dir);
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    const fs::path cwd = fs::read_symlink(e.path() / "cwd", ec);
    if (!ec && cwd == want) found.push_back(std::stoi(name));
  }
  return found;
}

// Waits up to `grace` for every process in `dir` to end; returns the ones left (killed then).
std::vector<pid_t> survivorsIn(const std::string& dir, std::chrono::seconds grace) {
  const auto deadline = Clock::now() + grace;
  std::vector<pid_t> left = processesIn(dir);
  while (!left.empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = processesIn(dir);
  }
  for (pid_t pid : left) ::kill(pid, SIGKILL);
  return left;
}

// The jobs of `kesto compress -j` end with kesto, even when it is killed outright, and never put
// their archives in place after it.
TEST(Children, JobsDieWithTheirParentAndReplaceNothing) {
  Sandbox s;
  std::vector<std::string> args{"compress", "-q", "-f", "-j", "4"};
  for (int i = 1; i <= 4; ++i) {
    const std::string name = "b" + std::to_string(i);
    writeFile(s.file(name), slowText(3000000, i));
    writeFile(s.file(name + ".k10"), sampleText(100));  // the earlier archive
    args.push_back(name);
  }
  const Tree before = snapshot(s.scratch.path());
  Started r("kesto", args, s.work);
  ASSERT_TRUE(waitForEntry(s.work, ".b4.k10.kesto-"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  r.signal(SIGKILL);
  ASSERT_TRUE(r.wait());
  EXPECT_TRUE(survivorsIn(s.work, std::chrono::seconds(5)).empty()) << "jobs outlived kesto";
  EXPECT_EQ(snapshot(s.scratch.path()), before);
}

// The trial restores of `kesto info` end with it.
TEST(Children, TrialRestoresDieWithTheirParent) {
  Sandbox s;
  // 0.6b's header parses as several generations' too: info tries each in a process of its own,
  // the one that fits for seconds.
  writeFile(s.file("big.txt"), slowText(12000000));
  ASSERT_EQ(runToEnd("kesto06b", compressCommand(programRow("kesto06b").quick, "big.txt", "z.k"),
                     s.work)
                .status,
            0);
  Started r("kesto", {"info", "z.k"}, s.work);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (processesIn(s.work).size() < 3 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(processesIn(s.work).size(), 3u) << "no trial processes to see";
  r.signal(SIGTERM);
  ASSERT_TRUE(r.wait());
  EXPECT_TRUE(survivorsIn(s.work, std::chrono::seconds(2)).empty())
      << "trial restores outlived kesto";
}

}  // namespace
