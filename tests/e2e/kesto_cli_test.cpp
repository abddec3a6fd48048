// `kesto`, run as a user runs it: for every release in the registry its archives are the
// program's own, `info` names their maker and only it, `restore` gives the input back; damaged
// archives, existing outputs, the standard streams, --rm, --verify and -j.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "frontend/options.h"
#include "registry/registry.h"
#include "test_support.h"

namespace kesto::test {
namespace {

using frontend::GenerationOptions;
using frontend::generationOptions;
using frontend::suffixOf;

RunResult kesto(const std::vector<std::string>& args, const std::string& dir,
                const std::string& stdinPath = "") {
  return runProgram("kesto", args, dir, stdinPath);
}

std::string label(const ReleaseRow& r) {
  return std::string(r.release) + " (" + std::string(r.program) + ")";
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Compression words ("c 8 2 1 4") as kesto's named options ("-m 8 --limit 2 --lz 1 --step 4").
std::vector<std::string> namedOptions(const ReleaseRow& r, std::string_view words) {
  const std::vector<std::string> w = splitArgs(words);
  const GenerationOptions& g = *generationOptions(r.program);
  std::vector<std::string> args;
  size_t at = 1;
  for (const frontend::Setting& s : g.settings) {
    if (at >= w.size()) break;
    if (s.name == "step" && args.size() >= 2 && args[args.size() - 2] == "--lz" &&
        args.back() == "0")
      continue;
    args.push_back("--" + std::string(s.name));
    args.push_back(w[at++]);
  }
  return args;
}

std::vector<const ReleaseRow*> rows() {
  std::vector<const ReleaseRow*> all;
  for (const ReleaseRow& r : releases()) all.push_back(&r);
  return all;
}

std::string rowName(const ::testing::TestParamInfo<const ReleaseRow*>& info) {
  return std::string(info.param->program);
}

// The program's own archive of `data` stored as `name`, made in `dir`.
Bytes programArchive(const ReleaseRow& r, std::string_view words, const std::string& dir,
                     const std::string& name) {
  std::vector<std::string> args = splitArgs(words);
  args.push_back(name);
  args.push_back("program.arc");
  const RunResult run = runProgram(std::string(r.program), args, dir);
  EXPECT_EQ(run.status, 0) << r.program << " " << words << "\n" << run.err;
  return readFile(dir + "/program.arc");
}

class KestoGeneration : public ::testing::TestWithParam<const ReleaseRow*> {
 protected:
  const ReleaseRow& row() const { return *GetParam(); }
  std::string archiveOf(const std::string& name) const { return name + suffixOf(row().program); }
  ScratchDir dir;
};

TEST_P(KestoGeneration, HasAnOptionRow) {
  ASSERT_NE(generationOptions(row().program), nullptr);
  EXPECT_EQ(&frontend::generationNamed(std::string(row().release)), &row());
  EXPECT_EQ(&frontend::generationNamed(std::string(row().program)), &row());
}

// Every corpus sample and setting: the same archive as the program's, named by info as this
// generation alone (a coincidence with another generation would show here), restored byte for
// byte from a folder of its own.
TEST_P(KestoGeneration, ArchivesAreTheProgramsIdentifiedAndRestored) {
  const std::vector<std::string> samples = {"calgary/paper5", "calgary/obj1", "canterbury/grammar.lsp"};
  std::vector<std::string_view> settings = {row().standard, row().seeds[0]};
  if (!row().seeds[1].empty()) settings.push_back(row().seeds[1]);
  for (const std::string& sample : samples) {
    const std::string path = corpusDir() + "/" + sample;
    ASSERT_TRUE(inputFound(path));
    const Bytes data = readFile(path);
    for (std::string_view words : settings) {
      SCOPED_TRACE(sample + " with " + std::string(words));
      ScratchDir work;
      writeFile(work.file("doc.txt"), data);
      const Bytes expected = programArchive(row(), words, work.path(), "doc.txt");
      std::vector<std::string> args = {"compress", "-q", "-g", std::string(row().release)};
      for (const std::string& a : namedOptions(row(), words)) args.push_back(a);
      args.push_back("doc.txt");
      const RunResult made = kesto(args, work.path());
      ASSERT_EQ(made.status, 0) << made.err;
      const std::string arc = archiveOf("doc.txt");
      EXPECT_EQ(readFile(work.file(arc)), expected);

      // Other generations whose restore takes this archive whole: a coincidence, which info
      // must report (0.8d and 0.8e write the same archive until 0.8d's soft limit is reached).
      std::vector<std::string> alike;
      for (const ReleaseRow& r : releases()) {
        if (&r == &row()) continue;
        try {
          (void)r.restore(expected.data(), expected.size(), Limits{});
          alike.emplace_back(r.program);
        } catch (const Failure&) {
        }
      }
      const RunResult info = kesto({"info", arc}, work.path());
      EXPECT_EQ(info.status, 0) << info.err;
      const std::string first = info.out.substr(0, info.out.find('\n'));
      if (alike.empty()) {
        EXPECT_EQ(first, arc + ": " + label(row())) << info.out;
      } else {
        EXPECT_TRUE(contains(first, arc + ": ambiguous: " + std::to_string(alike.size() + 1) +
                                        " generations fit"))
            << info.out;
        for (const std::string& other : alike) EXPECT_TRUE(contains(info.out, other)) << info.out;
      }

      ScratchDir back;
      writeFile(back.file(arc), expected);
      const RunResult restored = kesto({"restore", "-q", arc}, back.path());
      ASSERT_EQ(restored.status, 0) << restored.err;
      EXPECT_EQ(readFile(back.file("doc.txt")), data);
    }
  }
}

// Empty inputs make archives that several generations may decode alike: info lists exactly the
// generations whose restore takes the archive, ambiguous when they are several, and a restore
// without -g still gives the empty file.
TEST_P(KestoGeneration, EmptyFileArchivesListEveryGenerationThatFits) {
  writeFile(dir.file("e"), Bytes{});
  ASSERT_EQ(kesto({"compress", "-q", "-g", std::string(row().program), "e"}, dir.path()).status, 0);
  const std::string arc = archiveOf("e");
  const Bytes bytes = readFile(dir.file(arc));
  std::vector<const ReleaseRow*> fits;
  for (const ReleaseRow& r : releases()) {
    try {
      if (r.restore(bytes.data(), bytes.size(), Limits{}).empty()) fits.push_back(&r);
    } catch (const Failure&) {
    }
  }
  const RunResult info = kesto({"info", arc}, dir.path());
  ASSERT_EQ(info.status, 0) << info.err;
  const std::string first = info.out.substr(0, info.out.find('\n'));
  if (fits.size() == 1) {
    EXPECT_EQ(first, arc + ": " + label(row()));
  } else {
    EXPECT_EQ(first, arc + ": ambiguous: " + std::to_string(fits.size()) +
                         " generations fit (all restore the same 0 bytes)");
  }
  for (const ReleaseRow* r : fits)
    EXPECT_TRUE(contains(info.out, "  " + std::string(r->release) + " " + std::string(r->program) +
                                       ": filesize=0"))
        << r->program << "\n" << info.out;

  ScratchDir back;
  writeFile(back.file(arc), bytes);
  const RunResult restored = kesto({"restore", arc}, back.path());
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(fileExists(back.file("e")));
  EXPECT_TRUE(readFile(back.file("e")).empty());
}

// A damaged archive: test exits 1 with one line naming it and the damage; restore writes nothing.
TEST_P(KestoGeneration, DamagedArchivesAreRefusedAndNothingIsWritten) {
  const Bytes data = sampleText(20000);
  writeFile(dir.file("doc"), data);
  ASSERT_EQ(kesto({"compress", "-q", "-g", std::string(row().program), "doc"}, dir.path()).status,
            0);
  const Bytes arc = readFile(dir.file(archiveOf("doc")));
  struct Damage {
    const char* what;
    Bytes bytes;
  };
  Bytes longer = arc;
  longer.push_back(0x5A);
  const std::vector<Damage> damages = {
      {"last byte cut", Bytes(arc.begin(), arc.end() - 1)},
      {"a byte added", longer},
      {"header cut", Bytes(arc.begin(), arc.begin() + 3)},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    ScratchDir work;
    const std::string name = archiveOf("doc");
    writeFile(work.file(name), d.bytes);
    const RunResult tested = kesto({"test", name}, work.path());
    EXPECT_EQ(tested.status, 1);
    EXPECT_TRUE(oneLine(tested.err)) << tested.err;
    EXPECT_TRUE(contains(tested.err, "kesto: " + name + ": damaged archive (")) << tested.err;
    const RunResult restored = kesto({"restore", name}, work.path());
    EXPECT_EQ(restored.status, 1);
    EXPECT_FALSE(fileExists(work.file("doc")));
    struct stat st;
    EXPECT_EQ(::stat(work.path().c_str(), &st), 0);
    EXPECT_EQ(readFile(work.file(name)), d.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Registry, KestoGeneration, ::testing::ValuesIn(rows()), rowName);

class KestoCli : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }
  ScratchDir dir;
};

TEST_F(KestoCli, StandardInputToStandardOutputRoundTrips) {
  const Bytes data = sampleText(30000);
  writeFile(path("in"), data);
  for (const char* g : {"1.0", "0.6", "0.3a"}) {
    SCOPED_TRACE(g);
    const RunResult packed = kesto({"compress", "-g", g, "-"}, dir.path(), path("in"));
    ASSERT_EQ(packed.status, 0) << packed.err;
    writeFile(path("arc"), packed.out);
    const RunResult back = kesto({"restore", "-"}, dir.path(), path("arc"));
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(Bytes(back.out.begin(), back.out.end()), data);
  }
}

// A coincidence found on the corpus: kesto08c's archive of grammar.lsp at "c 2 1 0" is also a
// whole archive of other data for kesto06c, kesto08 and kesto08b (the same header up to the
// name; they read the profile byte as coded data). The suffix settles it (its generation alone
// is tried, so nothing is noted); without one the restore is refused, naming them, and -g
// picks any.
TEST_F(KestoCli, ArchivesOfTwoGenerationsAreSettledBySuffixOrRefused) {
  const std::string source = corpusDir() + "/canterbury/grammar.lsp";
  ASSERT_TRUE(inputFound(source));
  const Bytes data = readFile(source);
  writeFile(path("g.lsp"), data);
  ASSERT_EQ(kesto({"compress", "-q", "-g", "0.8c", "-m", "2", "--limit", "1", "--lz", "0",
                   "g.lsp"}, dir.path()).status, 0);
  const Bytes archive = readFile(path("g.lsp.k08c"));
  ASSERT_EQ(::unlink(path("g.lsp").c_str()), 0);

  const RunResult info = kesto({"info", "g.lsp.k08c"}, dir.path());
  EXPECT_TRUE(contains(info.out, "ambiguous: 4 generations fit (restoring different data)"))
      << info.out;
  const RunResult hinted = kesto({"restore", "-q", "g.lsp.k08c"}, dir.path());
  ASSERT_EQ(hinted.status, 0) << hinted.err;
  EXPECT_EQ(hinted.err, "");
  EXPECT_EQ(readFile(path("g.lsp")), data);
  ASSERT_EQ(::unlink(path("g.lsp").c_str()), 0);

  writeFile(path("g.arc"), archive);
  const RunResult refused = kesto({"restore", "-q", "g.arc"}, dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "0.8c (kesto08c)") && contains(refused.err, "0.6c (kesto06c)"))
      << refused.err;
  EXPECT_FALSE(fileExists(path("g.lsp")));
  const RunResult chosen = kesto({"restore", "-q", "-g", "0.6c", "-o", "other", "g.arc"},
                                 dir.path());
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_NE(readFile(path("other")), data);
}

TEST_F(KestoCli, StdoutCarriesTheArchiveItself) {
  writeFile(path("doc"), sampleText(5000));
  const RunResult c = kesto({"compress", "-c", "doc"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  ASSERT_EQ(kesto({"compress", "doc"}, dir.path()).status, 0);
  EXPECT_EQ(Bytes(c.out.begin(), c.out.end()), readFile(path("doc.k10")));
  // Verified first, in memory: the standard output cannot be read back.
  const RunResult v = kesto({"compress", "-c", "--verify", "doc"}, dir.path());
  ASSERT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.out, c.out);
}

// An existing output is left exactly as it was unless -f is given, in both directions.
TEST_F(KestoCli, ExistingOutputsNeedForce) {
  const Bytes data = sampleText(5000);
  writeFile(path("doc"), data);
  writeFile(path("doc.k10"), std::string("keep me"));
  RunResult r = kesto({"compress", "doc"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "doc.k10: already exists; use -f")) << r.err;
  EXPECT_EQ(readFile(path("doc.k10")), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  ASSERT_EQ(kesto({"compress", "-f", "doc"}, dir.path()).status, 0);

  writeFile(path("doc"), std::string("newer"));
  r = kesto({"restore", "doc.k10"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "doc: already exists; use -f")) << r.err;
  EXPECT_EQ(readFile(path("doc")), Bytes({'n', 'e', 'w', 'e', 'r'}));
  ASSERT_EQ(kesto({"restore", "-f", "doc.k10"}, dir.path()).status, 0);
  EXPECT_EQ(readFile(path("doc")), data);
}

TEST_F(KestoCli, RemoveKeepsNothingButAVerifiedArchive) {
  const Bytes data = sampleText(8000);
  writeFile(path("doc"), data);
  ASSERT_EQ(kesto({"compress", "--rm", "-g", "0.9B", "doc"}, dir.path()).status, 0);
  EXPECT_FALSE(fileExists(path("doc")));
  ASSERT_EQ(kesto({"restore", "doc.k09b"}, dir.path()).status, 0);
  EXPECT_EQ(readFile(path("doc")), data);
}

// A stored name a restore refuses is named with the reason; -o restores the archive anyway,
// and so does a restore under the archive's own name.
TEST_F(KestoCli, OutputNameRestoresAnArchiveWhoseStoredNameIsRefused) {
  const Bytes data = sampleText(3000);
  writeFile(path("doc"), data);
  ASSERT_EQ(kesto({"compress", "doc"}, dir.path()).status, 0);
  writeFile(path("evil.k10"), withStoredName(readFile(path("doc.k10")), 10, "../evil"));
  RunResult r = kesto({"restore", "-N", "evil.k10"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "evil.k10: the stored name leaves the current folder")) << r.err;
  r = kesto({"info", "evil.k10"}, dir.path());
  EXPECT_TRUE(contains(r.out, "name=\"../evil\" (refused as a name")) << r.out;
  r = kesto({"restore", "-o", "fine", "evil.k10"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("fine")), data);
  r = kesto({"restore", "evil.k10"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("evil")), data);
}

// With -N a stored name with folders restores into those folders, made inside the current one.
TEST_F(KestoCli, StoredFoldersAreMade) {
  const Bytes data = sampleText(2000);
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
  writeFile(path("sub/doc"), data);
  ASSERT_EQ(kesto({"compress", "sub/doc"}, dir.path()).status, 0);
  ScratchDir back;
  writeFile(back.file("a.k10"), readFile(path("sub/doc.k10")));
  ASSERT_EQ(kesto({"restore", "--name", "a.k10"}, back.path()).status, 0);
  EXPECT_EQ(readFile(back.file("sub/doc")), data);
}

// Where a restore lands, from another folder: beside an archive with a kesto suffix under its
// name without it; beside one without a suffix under its stored name's last part; with -N under
// the stored name in the current folder; an archive that gives no name at all is refused.
TEST_F(KestoCli, RestoresLandBesideTheArchive) {
  const Bytes data = sampleText(2500);
  ASSERT_EQ(::mkdir(path("docs").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(path("docs/sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(path("elsewhere").c_str(), 0755), 0);
  writeFile(path("docs/sub/a.txt"), data);
  ASSERT_EQ(kesto({"compress", "-g", "0.9", "docs/sub/a.txt"}, dir.path()).status, 0);
  const Bytes k09 = readFile(path("docs/sub/a.txt.k09"));
  const RunResult plain = kesto({"compress", "-g", "0.6", "-c", "docs/sub/a.txt"}, dir.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Bytes k06(plain.out.begin(), plain.out.end());
  ASSERT_EQ(::unlink(path("docs/sub/a.txt").c_str()), 0);
  writeFile(path("docs/renamed.k09"), k09);
  writeFile(path("docs/blob"), k09);
  writeFile(path("docs/plain"), k06);

  RunResult r = kesto({"restore", "../docs/renamed.k09"}, path("elsewhere"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("docs/renamed")), data);
  r = kesto({"restore", "../docs/blob"}, path("elsewhere"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("docs/a.txt")), data);
  r = kesto({"restore", "-N", "../docs/blob"}, path("elsewhere"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("elsewhere/docs/sub/a.txt")), data);
  r = kesto({"restore", "../docs/plain"}, path("elsewhere"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "has no kesto suffix to take off and stores no name")) << r.err;
  EXPECT_EQ(readFile(path("docs/plain")), k06);
}

// Twenty files four at a time: each archive the one a run of its own would make, each restored.
TEST_F(KestoCli, JobsRunManyFilesAtOnce) {
  std::vector<std::string> args = {"compress", "-j", "4", "-g", "0.6"};
  for (int i = 0; i < 20; ++i) {
    const std::string name = "f" + std::to_string(i);
    writeFile(path(name), randomBytes(2000 + 300 * static_cast<size_t>(i), static_cast<uint32_t>(i)));
    args.push_back(name);
  }
  const RunResult r = kesto(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "4 jobs at once, each with its own 256 MB pool")) << r.err;
  ScratchDir back;
  std::vector<std::string> restoreArgs = {"restore", "-j", "4"};
  for (int i = 0; i < 20; ++i) {
    const std::string name = "f" + std::to_string(i);
    const Bytes single = programArchive(*findRelease("kesto06"), "c 256 2 0", dir.path(), name);
    EXPECT_EQ(readFile(path(name + ".k06")), single) << name;
    writeFile(back.file(name + ".k06"), single);
    restoreArgs.push_back(name + ".k06");
  }
  // One archive missing: the run fails and names it, the others are restored all the same.
  restoreArgs.insert(restoreArgs.begin() + 8, "missing.k06");
  const RunResult restored = kesto(restoreArgs, back.path());
  EXPECT_EQ(restored.status, 1);
  EXPECT_TRUE(oneLine(restored.err) && contains(restored.err, "kesto: missing.k06: ")) << restored.err;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "f" + std::to_string(i);
    EXPECT_EQ(readFile(back.file(name)), readFile(path(name))) << name;
  }
}

// Refused command lines: status 1 and the offending word named on the error stream.
TEST_F(KestoCli, RefusedCommandLinesNameWhatIsWrong) {
  writeFile(path("doc"), sampleText(100));
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const std::vector<Case> cases = {
      {{"compress", "--bogus", "doc"}, "--bogus"},
      {{"frobnicate", "doc"}, "frobnicate"},
      {{"compress"}, "files"},
      {{"compress", "--limit", "3", "doc"}, "--limit is not a setting of kesto10"},
      {{"compress", "-g", "0.9B", "--limit", "0", "doc"}, "--limit 0 is out of range"},
      {{"compress", "-g", "0.9B", "--lz", "0", "--step", "4", "doc"}, "--step needs"},
      {{"compress", "-m", "54", "doc"}, "--memory 54 is out of range for kesto10: 55 to 65535"},
      {{"compress", "-g", "0.7c", "doc"}, "unknown generation '0.7c'"},
      {{"restore", "-o", "x", "a", "b"}, "-o names the output of one archive"},
      // The program's own range, not a pool check's refusal.
      {{"compress", "-g", "0.7b", "-m", "1", "doc"},
       "--memory 1 is out of range for kesto07b: 2 to "},
      // Unknown options, digits among them, stop the run before any file is compressed.
      {{"compress", "doc", "-x"}, "unknown option '-x'\nRun 'kesto compress --help'"},
      {{"compress", "doc", "-0"}, "unknown option '-0'"},
      {{"doc", "-9", "-q", "-Z"}, "unknown option '-Z'"},
      {{"restore", "-9", "doc.k10"}, "unknown option '-9'\nRun 'kesto restore --help'"},
      {{"test", "--rm", "doc.k10"}, "unknown option '--rm'\nRun 'kesto test --help'"},
      {{"compress", "-m"}, "--memory needs a value"},
      {{"compress", "-m", "lots", "doc"}, "--memory takes a whole number, not 'lots'"},
      {{"compress", "-j", "0", "doc"}, "-j takes 1 to 256 jobs, not 0"},
      {{"compress", "-3", "-m", "5", "doc"}, "-3 and --memory both set the memory"},
      {{}, "no command and no file given"},
  };
  for (const Case& c : cases) {
    const RunResult r = kesto(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.named;
    EXPECT_TRUE(contains(r.err, c.named)) << c.named << "\n" << r.err;
    // The parser's own wording stays out of it.
    for (const char* library : {"required", "At Most", "Could not convert", "not expected",
                                "Value ", "INT"})
      EXPECT_FALSE(contains(r.err, library)) << r.err;
    EXPECT_FALSE(fileExists(path("doc.k10")));
  }
}

// Each command's help lists its own options: --rm only where there is one.
TEST_F(KestoCli, HelpTextsBelongToTheirCommand) {
  for (const char* command : {"compress", "restore", "test", "info"}) {
    SCOPED_TRACE(command);
    const RunResult r = kesto({command, "--help"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(contains(r.out, "--rm"), std::string(command) == "compress") << r.out;
    EXPECT_EQ(contains(r.out, "-o,--output"), std::string(command) == "restore") << r.out;
    EXPECT_TRUE(contains(r.out, "Exit status: 0 ok, 1 an error")) << r.out;
    EXPECT_FALSE(contains(r.out, "INT") || contains(r.out, "REQUIRED")) << r.out;
  }
}

// With the standard output as the archive's place, an input is never removed: the run is
// refused before anything is read or written.
TEST_F(KestoCli, RemoveIsRefusedWithTheStandardOutput) {
  const Bytes data = sampleText(4000);
  writeFile(path("victim.txt"), data);
  const std::vector<std::vector<std::string>> cases = {
      {"compress", "-c", "--rm", "victim.txt"},
      {"compress", "--rm", "--stdout", "-g", "0.6", "victim.txt"},
      {"compress", "--rm", "-"},
      {"-c", "--rm", "victim.txt"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[1]);
    const RunResult r = kesto(args, dir.path(), path("victim.txt"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(oneLine(r.err) && contains(r.err, "--rm is refused with the standard output"))
        << r.err;
    EXPECT_EQ(readFile(path("victim.txt")), data);
    EXPECT_FALSE(fileExists(path("victim.txt.k10")));
    EXPECT_FALSE(fileExists(path("victim.txt.k06")));
  }
}

// Compression words for a level: the standard pool halved (9 - level) times, never below what
// the generation takes; what goes into the archive is the program's own run with those words.
TEST_F(KestoCli, LevelsPickTheMemorySetting) {
  writeFile(path("doc"), sampleText(3000));
  struct Case {
    const char* generation;
    const char* level;
    const char* words;
  };
  const std::vector<Case> cases = {
      {"1.0", "-9", "c 256"},          {"1.0", "-8", "c 128"},
      {"1.0", "-1", "c 55"},           {"0.6", "-5", "c 16 2 0"},
      {"0.6", "-1", "c 1 2 0"},        {"0.9B", "-1", "c 3 2 1 1"},
      {"0.3", "-9", "c 5 1 3"},        {"0.3", "-6", "c 2 1 3"},
      {"0.3", "-2", "c 0 1 3"},        {"0.5b", "-8", "c 128000000 2 4 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.generation) + " " + c.level);
    const ReleaseRow& row = frontend::generationNamed(c.generation);
    const RunResult r = kesto({"compress", "-c", "-g", c.generation, c.level, "doc"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), programArchive(row, c.words, dir.path(), "doc"));
  }
}

// A stored name's control bytes are escaped wherever kesto or a program prints it; info's line
// goes on past a NUL.
TEST_F(KestoCli, StoredNamesArePrintedEscaped) {
  writeFile(path("doc"), sampleText(2000));
  ASSERT_EQ(kesto({"compress", "doc"}, dir.path()).status, 0);
  const Bytes arc = readFile(path("doc.k10"));
  const std::string raw = std::string("a\x1b[2Jb\nc\x7f", 9);
  const std::string escaped = "a\\x1b[2Jb\\nc\\x7f";
  writeFile(path("esc.k10"), withStoredName(arc, 10, raw));
  RunResult r = kesto({"info", "esc.k10"}, dir.path());
  EXPECT_TRUE(contains(r.out, "name=\"" + escaped + "\" type=")) << r.out;
  r = kesto({"restore", "-v", "-N", "esc.k10"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "to " + escaped + "\n")) << r.err;
  EXPECT_TRUE(fileExists(path(raw)));
  r = kesto({"restore", "-N", "esc.k10"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, escaped + ": already exists")) << r.err;
  for (const std::string& text : {r.out, r.err}) EXPECT_FALSE(contains(text, "\x1b"));

  const std::string withNul("x\0y", 3);
  writeFile(path("nul.k10"), withStoredName(arc, 10, withNul));
  r = kesto({"info", "nul.k10"}, dir.path());
  EXPECT_TRUE(contains(r.out, "name=\"x\\x00y\" (refused as a name: the stored name holds a NUL"))
      << r.out;
  // A printable name, backslashes and all, is printed as it stands.
  writeFile(path("plain.k10"), withStoredName(arc, 10, "we\\ird name.txt"));
  r = kesto({"info", "plain.k10"}, dir.path());
  EXPECT_TRUE(contains(r.out, "name=\"we\\ird name.txt\" type=")) << r.out;
}

// The range of every setting in `kesto compress --help` is what the program itself takes: it
// accepts both ends and refuses the values just outside them.
TEST_F(KestoCli, HelpRangesAreWhatEachProgramAccepts) {
  const RunResult help = kesto({"compress", "--help"}, dir.path());
  ASSERT_EQ(help.status, 0);
  writeFile(path("empty"), Bytes{});
  for (const ReleaseRow* r : frontend::offeredGenerations()) {
    SCOPED_TRACE(std::string(r->program));
    const std::string program(r->program);
    const size_t at = help.out.find(" " + program + " ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = help.out.substr(at, help.out.find('\n', at) - at);
    const GenerationOptions& g = *generationOptions(r->program);
    const std::vector<std::string> standard = splitArgs(r->standard);
    for (size_t i = 0; i < g.settings.size(); ++i) {
      const std::string name(g.settings[i].name);
      const size_t p = line.find("--" + name + " ");
      ASSERT_NE(p, std::string::npos) << line;
      const std::string range = line.substr(p + name.size() + 3, line.find(' ', p + 3) - p - name.size() - 3);
      const int64_t lo = std::stoll(range.substr(0, range.find(".."))),
                    hi = std::stoll(range.substr(range.find("..") + 2));
      // The words with setting i at `v`: the step goes with the match stage on.
      auto run = [&](int64_t v) {
        std::vector<std::string> words = standard;
        if (name == "lz") {
          words.resize(i + 1);
          words.push_back(std::to_string(v));
          if (v == 1) words.push_back("1");
        } else if (name == "step") {
          words.resize(i);  // up to the match switch
          words.push_back("1");
          words.push_back(std::to_string(v));
        } else {
          words[i + 1] = std::to_string(v);
        }
        words.push_back("empty");
        words.push_back("out.k");
        return runProgram(program, words, dir.path()).status;
      };
      EXPECT_EQ(run(lo), 0) << name << " " << lo;
      EXPECT_EQ(run(hi), 0) << name << " " << hi;
      // A word that does not start with a digit counts as 0: "-1" is within a range from 0.
      if (lo != 0) {
        EXPECT_EQ(run(lo - 1), 1) << name << " " << lo - 1;
      }
      // A digit setting reads its first character alone: "10" is 1.
      if (hi != 9) {
        EXPECT_EQ(run(hi + 1), 1) << name << " " << hi + 1;
      }
    }
  }
}

// The short forms and the installed links do what the long forms do: the same statuses, texts
// and files.
TEST_F(KestoCli, ShortFormsAndLinksMatchTheLongOnes) {
  const Bytes data = sampleText(6000);
  struct Case {
    std::vector<std::string> shortForm, longForm;
    std::string program = "kesto";
  };
  const std::vector<Case> cases = {
      {{"doc"}, {"compress", "doc"}},
      {{"-c", "doc"}, {"compress", "--stdout", "doc"}},
      {{"-kfq", "-g", "0.6", "doc"}, {"compress", "--force", "--quiet", "-g", "0.6", "doc"}},
      {{"-T", "2", "doc", "two"}, {"compress", "--jobs", "2", "doc", "two"}},
      {{"-q", "-g", "KESTO09B", "doc"}, {"compress", "--quiet", "-g", "0.9B", "doc"}},
      {{"-d", "a.k10"}, {"restore", "a.k10"}},
      {{"-dc", "a.k10"}, {"restore", "--stdout", "a.k10"}},
      {{"--decompress", "-o", "x", "a.k10"}, {"restore", "--output", "x", "a.k10"}},
      {{"-t", "a.k10"}, {"test", "a.k10"}},
      {{"-l", "a.k10"}, {"info", "a.k10"}},
      {{"a.k10"}, {"restore", "a.k10"}, "unkesto"},
      {{"a.k10"}, {"restore", "-c", "a.k10"}, "kestocat"},
      {{"-d", "missing.k10"}, {"restore", "missing.k10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.shortForm.front());
    ScratchDir a, b;
    const bool compressing = c.longForm.front() == "compress";
    for (ScratchDir* d : {&a, &b}) {
      writeFile(d->file("doc"), data);
      writeFile(d->file("two"), sampleText(700));
      const RunResult packed = kesto({"compress", "-c", "doc"}, d->path());
      ASSERT_EQ(packed.status, 0) << packed.err;
      writeFile(d->file("a.k10"), packed.out);
      if (!compressing) {
        ASSERT_EQ(::unlink(d->file("doc").c_str()), 0);
      }
    }
    const RunResult s = runProgram(c.program, c.shortForm, a.path());
    const RunResult l = kesto(c.longForm, b.path());
    EXPECT_EQ(s.status, l.status) << s.err << "\n" << l.err;
    EXPECT_EQ(s.out, l.out);
    EXPECT_EQ(s.err, l.err);
    for (const char* f : {"doc", "doc.k10", "doc.k06", "two.k10", "x"}) {
      EXPECT_EQ(fileExists(a.file(f)), fileExists(b.file(f))) << f;
      if (fileExists(a.file(f)) && fileExists(b.file(f))) {
        EXPECT_EQ(readFile(a.file(f)), readFile(b.file(f))) << f;
      }
    }
  }
}

// "-o -" is the standard output, not a file named "-".
TEST_F(KestoCli, OutputDashIsTheStandardOutput) {
  const Bytes data = sampleText(3000);
  writeFile(path("doc"), data);
  ASSERT_EQ(kesto({"compress", "doc"}, dir.path()).status, 0);
  ASSERT_EQ(::unlink(path("doc").c_str()), 0);
  const RunResult r = kesto({"restore", "-o", "-", "doc.k10"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), data);
  EXPECT_FALSE(fileExists(path("-")));
  EXPECT_FALSE(fileExists(path("doc")));
}

// As gzip: an archive is not compressed again and a link is not followed, unless -f; either is a
// warning (status 2) that leaves no output, and the other files are compressed all the same.
TEST_F(KestoCli, SuffixedInputsAndLinksAreSkippedUnlessForced) {
  const Bytes data = sampleText(2000);
  writeFile(path("doc"), data);
  writeFile(path("old.k09b"), data);
  ASSERT_EQ(::symlink("doc", path("link").c_str()), 0);
  RunResult r = kesto({"compress", "old.k09b", "link", "doc"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "kesto: old.k09b: already has the suffix .k09b; skipped")) << r.err;
  EXPECT_TRUE(contains(r.err, "kesto: link: is a symbolic link; skipped")) << r.err;
  EXPECT_FALSE(fileExists(path("old.k09b.k10")));
  EXPECT_FALSE(fileExists(path("link.k10")));
  EXPECT_TRUE(fileExists(path("doc.k10")));
  // -q keeps the status and drops the notes.
  r = kesto({"compress", "-q", "old.k09b"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.empty()) << r.err;
  r = kesto({"compress", "-f", "old.k09b", "link"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fileExists(path("old.k09b.k10")) && fileExists(path("link.k10")));
}

// -r takes the files under each folder given: every regular one to compress, those with a kesto
// suffix to restore.
TEST_F(KestoCli, RecursionTakesTheFilesInFolders) {
  ASSERT_EQ(::mkdir(path("d").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(path("d/e").c_str(), 0755), 0);
  writeFile(path("d/a"), sampleText(900));
  writeFile(path("d/e/b"), sampleText(1200));
  ASSERT_EQ(::symlink("a", path("d/alias").c_str()), 0);
  RunResult r = kesto({"-r", "-q", "-g", "0.6", "d"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fileExists(path("d/a.k06")) && fileExists(path("d/e/b.k06")));
  EXPECT_FALSE(fileExists(path("d/alias.k06")));
  ASSERT_EQ(::unlink(path("d/a").c_str()), 0);
  ASSERT_EQ(::unlink(path("d/e/b").c_str()), 0);
  r = kesto({"test", "-r", "d"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "d/a.k06: ok, 0.6 (kesto06)\nd/e/b.k06: ok, 0.6 (kesto06)\n");
  r = kesto({"-dr", "d"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("d/a")), sampleText(900));
  EXPECT_EQ(readFile(path("d/e/b")), sampleText(1200));
}

// 0.7b with limit 1 crawls once a file fills its pool: such a file is warned about before the
// work starts (here an existing archive stops the run right after).
TEST_F(KestoCli, SlowSettingsOfSevenBAreWarnedAbout) {
  writeFile(path("big"), randomBytes(2100000, 3));
  writeFile(path("big.k07b"), std::string("keep"));
  RunResult r = kesto({"compress", "-g", "0.7b", "-m", "2", "--limit", "1", "big"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "big: warning: 0.7b with --limit 1 slows to a crawl")) << r.err;
  for (const std::vector<std::string>& quiet :
       {std::vector<std::string>{"--limit", "2", "-m", "2"},
        std::vector<std::string>{"--limit", "1", "-m", "3"}}) {
    std::vector<std::string> args = {"compress", "-g", "0.7b", "big"};
    args.insert(args.begin() + 3, quiet.begin(), quiet.end());
    r = kesto(args, dir.path());
    EXPECT_FALSE(contains(r.err, "crawl")) << r.err;
  }
}

// The man page lists exactly the options that the commands' help texts list.
TEST_F(KestoCli, ManPageAndHelpListTheSameOptions) {
  const std::string page = std::string(KESTO_BIN_DIR) + "/man/kesto.scd";
  if (!fileExists(page)) GTEST_SKIP() << "no man page built (scdoc is missing)";
  const Bytes text = readFile(page);
  const std::string man(text.begin(), text.end());
  const size_t from = man.find("# OPTIONS"), to = man.find("\n# ", from + 1);
  ASSERT_NE(from, std::string::npos);
  std::set<std::string> inMan, inHelp;
  // Option items start a line: "*-g*, *--generation* _generation_".
  for (size_t at = man.find("\n*-", from); at < to; at = man.find("\n*-", at + 1)) {
    const std::string line = man.substr(at + 1, man.find('\n', at + 1) - at - 1);
    for (size_t star = line.find("*-"); star != std::string::npos; star = line.find("*-", star + 1)) {
      const size_t end = line.find('*', star + 1);
      inMan.insert(line.substr(star + 1, end - star - 1));
      star = end;
    }
  }
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"compress", "--help"},
                                             {"restore", "--help"},
                                             {"test", "--help"},
                                             {"info", "--help"}}) {
    const RunResult r = kesto(args, dir.path());
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  -", 0) != 0) continue;
      std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
      for (std::string name; std::getline(names, name, ',');) inHelp.insert(name);
    }
  }
  // The levels are one item in both: "-1 ... -9" in the page, "-1" in the help.
  inMan.erase("-9");
  EXPECT_EQ(inMan, inHelp);
}

TEST_F(KestoCli, HelpAndVersion) {
  RunResult r = kesto({"--help"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "compress") && contains(r.out, "restore") && contains(r.out, "info"));
  r = kesto({"compress", "--help"}, dir.path());
  EXPECT_EQ(r.status, 0);
  for (const ReleaseRow& row : releases())
    EXPECT_TRUE(contains(r.out, std::string(row.program) + " " )) << row.program;
  r = kesto({"--version"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "kesto 1.0")) << r.out;
}

}  // namespace
}  // namespace kesto::test
