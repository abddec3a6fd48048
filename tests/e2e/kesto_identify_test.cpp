// How `kesto` tells which generation made an archive, run as a user runs it: the generation the
// suffix or -g names is the only one tried and its damage is the answer; info, test and restore
// tell one story about archives several generations consume; hostile archives (padding, forged
// sizes) end within a bound; a lack of memory is not damage; a declared size beyond the free
// space is refused before any work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "registry/registry.h"
#include "test_support.h"

namespace kesto::test {
namespace {

RunResult kesto(const std::vector<std::string>& args, const std::string& dir) {
  return runProgram("kesto", args, dir);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string label(const char* program) {
  const ReleaseRow& r = *findRelease(program);
  return std::string(r.release) + " (" + std::string(r.program) + ")";
}

// Runs kesto in its own process group, killed with its trial processes once `seconds` have
// passed: a hostile archive must not hold a run for longer. `limitAs` caps its address space.
struct Bounded {
  RunResult run;
  bool inTime = false;
  bool leftBehind = false;  // a process of its group still ran once kesto had ended
};
Bounded kestoWithin(double seconds, const std::vector<std::string>& args, const std::string& dir,
                    rlim_t limitAs = 0) {
  ScratchDir io;
  const std::string exe = programPath("kesto");
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string outPath = io.file("out"), errPath = io.file("err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(127);
    if (limitAs != 0) {
      const rlimit lim{limitAs, limitAs};
      if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(127);
    }
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  Bounded b;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int st = 0;
  for (;;) {
    if (::waitpid(pid, &st, WNOHANG) == pid) {
      b.inTime = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      break;
    }
    ::usleep(10000);
  }
  b.leftBehind = b.inTime && ::kill(-pid, 0) == 0;
  ::kill(-pid, SIGKILL);  // trial processes left behind, if any
  b.run.status = b.inTime && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  const Bytes out = readFile(outPath), err = readFile(errPath);
  b.run.out.assign(out.begin(), out.end());
  b.run.err.assign(err.begin(), err.end());
  return b;
}

// The first 4000 bytes of paper1, the input of the cases below.
Bytes paperHead() {
  const std::string path = corpusDir() + "/calgary/paper1";
  EXPECT_TRUE(inputFound(path));
  Bytes data = readFile(path);
  data.resize(std::min<size_t>(data.size(), 4000));
  return data;
}

Bytes archiveOf(const char* program, std::string_view words, const Bytes& data,
                const std::string& name) {
  const ReleaseRow& r = *findRelease(program);
  return r.compress(data.data(), data.size(), name, splitArgs(words));
}

bool restoresInMemory(const char* program, const Bytes& arc) {
  try {
    (void)findRelease(program)->restore(arc.data(), arc.size(), Limits{});
    return true;
  } catch (const Failure&) {
    return false;
  }
}

class KestoIdentify : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }
  ScratchDir dir;
};

// A kesto04 archive cut short, which kesto02 happens to consume whole (other data): with the
// suffix, test and restore report the damage and exit 1, with at most a note on the other
// reading (none with -q); -g 0.2 takes that reading on request.
TEST_F(KestoIdentify, DamageFoundByTheSuffixsGenerationIsTheAnswer) {
  InFolder here(dir.path());
  const Bytes whole = archiveOf("kesto04", "c 0 0 0", paperHead(), "s.txt");
  const Bytes cut(whole.begin(), whole.begin() + 1283);
  ASSERT_FALSE(restoresInMemory("kesto04", cut));
  ASSERT_TRUE(restoresInMemory("kesto02", cut)) << "the fixture needs a cut kesto02 reads whole";
  writeFile(path("c.k04"), cut);

  const RunResult tested = kesto({"test", "c.k04"}, dir.path());
  EXPECT_EQ(tested.status, 1);
  EXPECT_EQ(tested.out, "");
  EXPECT_TRUE(contains(tested.err, "kesto: c.k04: damaged archive (")) << tested.err;
  EXPECT_TRUE(contains(tested.err, "kesto: c.k04: note: " + label("kesto02") + " would read"))
      << tested.err;
  const RunResult quiet = kesto({"test", "-q", "c.k04"}, dir.path());
  EXPECT_EQ(quiet.status, 1);
  EXPECT_TRUE(oneLine(quiet.err) && contains(quiet.err, "damaged archive")) << quiet.err;

  const RunResult restored = kesto({"restore", "-o", "out", "c.k04"}, dir.path());
  EXPECT_EQ(restored.status, 1);
  EXPECT_TRUE(contains(restored.err, "kesto: c.k04: damaged archive (")) << restored.err;
  EXPECT_FALSE(fileExists(path("out")));
  const RunResult named = kesto({"restore", "-g", "0.4", "-o", "out", "c.k04"}, dir.path());
  EXPECT_EQ(named.status, 1);
  EXPECT_FALSE(fileExists(path("out")));

  const RunResult info = kesto({"info", "c.k04"}, dir.path());
  EXPECT_EQ(info.status, 1);
  EXPECT_TRUE(contains(info.out, "c.k04: damaged as " + label("kesto04") +
                                     ", which its suffix names"))
      << info.out;

  const RunResult chosen = kesto({"test", "-g", "0.2", "c.k04"}, dir.path());
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(chosen.out, "c.k04: ok, " + label("kesto02") + "\n");
}

// Archives of 0.6b to 0.8c cut to 37 bytes, which 0.8d, 0.8e and 0.9 consume whole only by
// reading a stored name with NUL bytes: with the suffix the damage is the answer, and without
// one nothing reads them whole either; test never says "ok" and restore writes nothing.
TEST_F(KestoIdentify, ACutArchiveIsDamagedWithOrWithoutItsSuffix) {
  InFolder here(dir.path());
  const Bytes data = paperHead();
  for (const char* program : {"kesto06b", "kesto06c", "kesto07", "kesto07b", "kesto08",
                              "kesto08b", "kesto08c"}) {
    SCOPED_TRACE(program);
    const Bytes whole = archiveOf(program, "c 256 2 0", data, "s.txt");
    const Bytes cut(whole.begin(), whole.begin() + 37);
    const std::string suffixed = std::string("t.k") + (program + 5);
    writeFile(path(suffixed), cut);
    writeFile(path("t.arc"), cut);
    for (const std::string& name : {suffixed, std::string("t.arc")}) {
      SCOPED_TRACE(name);
      const RunResult tested = kesto({"test", name}, dir.path());
      EXPECT_EQ(tested.status, 1);
      EXPECT_FALSE(contains(tested.out, "ok")) << tested.out;
      EXPECT_TRUE(contains(tested.err, "kesto: " + name + ": damaged archive (")) << tested.err;
      const RunResult restored = kesto({"restore", "-o", "out", name}, dir.path());
      EXPECT_EQ(restored.status, 1);
      EXPECT_FALSE(fileExists(path("out")));
    }
  }
}

// paper4 by kesto08c is also a whole archive of other data for 0.8b, 0.8 and 0.6c. Named by its
// suffix it is 0.8c's alone: test says so, restore says nothing, and info, which tries all,
// says that they differ and which one the suffix names. Without a suffix all three say that
// they differ and restore refuses. -q prints errors only.
TEST_F(KestoIdentify, InfoTestAndRestoreTellOneStory) {
  const std::string source = corpusDir() + "/calgary/paper4";
  ASSERT_TRUE(inputFound(source));
  const Bytes data = readFile(source);
  writeFile(path("paper4"), data);
  ASSERT_EQ(kesto({"compress", "-q", "-g", "0.8c", "paper4"}, dir.path()).status, 0);
  ASSERT_EQ(::unlink(path("paper4").c_str()), 0);
  const Bytes arc = readFile(path("paper4.k08c"));
  {
    InFolder here(dir.path());
    for (const char* other : {"kesto08b", "kesto08", "kesto06c"}) {
      ASSERT_TRUE(restoresInMemory(other, arc)) << other;
      EXPECT_NE(findRelease(other)->restore(arc.data(), arc.size(), Limits{}), data) << other;
    }
  }
  writeFile(path("p4.arc"), arc);

  RunResult r = kesto({"info", "paper4.k08c"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "paper4.k08c: ambiguous: 4 generations fit (restoring different "
                              "data); its suffix names " + label("kesto08c") + "\n"))
      << r.out;
  r = kesto({"test", "paper4.k08c"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "paper4.k08c: ok, " + label("kesto08c") + "\n");
  EXPECT_EQ(r.err, "");
  r = kesto({"restore", "paper4.k08c"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(path("paper4")), data);
  r = kesto({"test", "-q", "paper4.k08c"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");

  const std::string different = "fits several generations that restore different data: " +
                                label("kesto08c") + ", " + label("kesto08b") + ", " +
                                label("kesto08") + ", " + label("kesto06c") + "; choose one with -g";
  r = kesto({"info", "p4.arc"}, dir.path());
  EXPECT_TRUE(contains(r.out, "p4.arc: ambiguous: 4 generations fit (restoring different data)\n"))
      << r.out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"test", "p4.arc"}, {"test", "-q", "p4.arc"},
        {"restore", "-q", "-o", "out", "p4.arc"}}) {
    r = kesto(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kesto: p4.arc: " + different + "\n");
  }
  EXPECT_FALSE(fileExists(path("out")));
}

// An archive that several generations restore to the same bytes, without a suffix: info, test
// and restore agree that the data is the same; the restore's note goes with -q.
TEST_F(KestoIdentify, GenerationsRestoringTheSameDataAreNamedAsSuch) {
  const Bytes data = paperHead();
  const Bytes arc = archiveOf("kesto06c", "c 256 2 0", data, "s.txt");
  std::vector<std::string> same;
  {
    InFolder here(dir.path());
    for (const ReleaseRow& r : releases()) {
      try {
        if (r.restore(arc.data(), arc.size(), Limits{}) == data) same.push_back(label(r.program.data()));
      } catch (const Failure&) {
      }
    }
  }
  ASSERT_GT(same.size(), 1u) << "the fixture needs several generations restoring the same data";
  writeFile(path("a.arc"), arc);
  RunResult r = kesto({"info", "a.arc"}, dir.path());
  EXPECT_TRUE(contains(r.out, "a.arc: ambiguous: " + std::to_string(same.size()) +
                                  " generations fit (all restore the same 4000 bytes)\n"))
      << r.out;
  r = kesto({"test", "a.arc"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "a.arc: ok, ambiguous: ") && contains(r.out, "restore the same 4000"))
      << r.out;
  r = kesto({"restore", "-o", "out", "a.arc"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(oneLine(r.err) && contains(r.err, "which restore the same data; restored as "))
      << r.err;
  EXPECT_EQ(readFile(path("out")), data);
  r = kesto({"restore", "-q", "-f", "-o", "out", "a.arc"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Hostile archives end within a bound, and so do their trial processes: a 0.5b archive with
// zero bytes appended (other generations read its header as a size near 3.4e16 and decode the
// padding), and a 0.3 archive of zeros with a forged size of 2^31. Before the bound each took
// minutes. Without a suffix the outcome rests on the stopped trials, and that is said. No trial
// outlives the run.
TEST_F(KestoIdentify, HostileArchivesEndWithinABound) {
  constexpr double kBudget = 30;
  InFolder here(dir.path());
  Bytes padded = archiveOf("kesto05b", findRelease("kesto05b")->standard, sampleText(20000), "x");
  padded.insert(padded.end(), 4096, 0);
  writeFile(path("z.k05b"), padded);
  writeFile(path("z.arc"), padded);
  Bytes forged = archiveOf("kesto03", findRelease("kesto03")->standard, Bytes(1000000, 0), "x");
  for (int i = 0; i < 4; ++i) forged[i] = i == 3 ? 0x80 : 0;
  writeFile(path("f.arc"), forged);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"test", "z.k05b"}, 1, "kesto: z.k05b: damaged archive ("},
      {{"restore", "-o", "out", "z.k05b"}, 1, "kesto: z.k05b: damaged archive ("},
      {{"info", "z.k05b"}, 1, "not decided"},
      {{"test", "z.arc"}, 1, "kesto: z.arc: cannot tell which generation made it"},
      {{"restore", "-o", "out", "z.arc"}, 1, "kesto: z.arc: cannot tell which generation"},
      {{"info", "z.arc"}, 1, "not decided"},
      {{"test", "f.arc"}, 1, "kesto: f.arc: cannot tell which generation made it"},
      {{"info", "f.arc"}, 1, "  0.3 kesto03: not decided (its trial was stopped after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const Bounded b = kestoWithin(kBudget, c.args, dir.path());
    ASSERT_TRUE(b.inTime) << "still running after " << kBudget << " s";
    EXPECT_FALSE(b.leftBehind) << "a trial outlived the run";
    EXPECT_EQ(b.run.status, c.status);
    EXPECT_TRUE(contains(b.run.out + b.run.err, c.says)) << b.run.out << b.run.err;
    EXPECT_FALSE(fileExists(path("out")));
  }
}

// A good archive under an address-space limit its pool does not fit: not enough memory, not
// damage, with the suffix and without.
TEST_F(KestoIdentify, NotEnoughMemoryIsNotDamage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
#endif
  writeFile(path("doc"), sampleText(5000));
  ASSERT_EQ(kesto({"compress", "-q", "doc"}, dir.path()).status, 0);
  writeFile(path("doc.arc"), readFile(path("doc.k10")));
  ASSERT_EQ(::unlink(path("doc").c_str()), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"test", "doc.k10"}, {"test", "doc.arc"},
        {"restore", "doc.k10"}}) {
    SCOPED_TRACE(args.back());
    const Bounded b = kestoWithin(60, args, dir.path(), rlim_t{200000} * 1024);
    ASSERT_TRUE(b.inTime);
    EXPECT_EQ(b.run.status, 1);
    EXPECT_TRUE(oneLine(b.run.err) && contains(b.run.err, "kesto: " + args.back() + ": not enough memory to "))
        << b.run.err;
    EXPECT_FALSE(contains(b.run.err, "damaged")) << b.run.err;
  }
  EXPECT_FALSE(fileExists(path("doc")));
}

// A declared size is told up front with -v, and one beyond the free space of the output's file
// system is refused before any work unless -f (then the archive is found damaged as usual).
TEST_F(KestoIdentify, DeclaredSizesAreToldAndCheckedAgainstTheFreeSpace) {
  writeFile(path("doc"), randomBytes(20000, 11));
  ASSERT_EQ(kesto({"compress", "-q", "doc"}, dir.path()).status, 0);
  ASSERT_EQ(::unlink(path("doc").c_str()), 0);
  RunResult r = kesto({"test", "-v", "doc.k10"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "kesto: doc.k10: " + label("kesto10") + " declares 20000 bytes\n"))
      << r.err;

  Bytes forged = readFile(path("doc.k10"));
  const uint64_t huge = uint64_t{1} << 60;
  for (int i = 0; i < 8; ++i) forged[i] = static_cast<uint8_t>(huge >> (8 * i));
  writeFile(path("forged.k10"), forged);
  r = kesto({"restore", "-v", "forged.k10"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "kesto: forged.k10: " + label("kesto10") + " declares " +
                                  std::to_string(huge) + " bytes\n"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "kesto: forged: the archive declares " + std::to_string(huge) +
                                  " bytes, more than the "))
      << r.err;
  EXPECT_TRUE(contains(r.err, " free on its file system; use -f to restore anyway\n")) << r.err;
  EXPECT_FALSE(fileExists(path("forged")));
  const Bounded forced = kestoWithin(60, {"restore", "-f", "forged.k10"}, dir.path());
  ASSERT_TRUE(forced.inTime);
  EXPECT_EQ(forced.run.status, 1);
  EXPECT_TRUE(contains(forced.run.err, "kesto: forged.k10: damaged archive (")) << forced.run.err;
  EXPECT_FALSE(fileExists(path("doc")));
}

}  // namespace
}  // namespace kesto::test
