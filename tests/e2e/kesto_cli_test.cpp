// `kesto`, run as a user runs it: for every release in the registry its archives are the
// program's own, `info` names their maker and only it, `restore` gives the input back; damaged
// archives, existing outputs, the standard streams, --rm, --verify and -j.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// A stored name a restore refuses is named with the reason; -o restores the archive anyway.
TEST_F(KestoCli, OutputNameRestoresAnArchiveWhoseStoredNameIsRefused) {
  const Bytes data = sampleText(3000);
  writeFile(path("doc"), data);
  ASSERT_EQ(kesto({"compress", "doc"}, dir.path()).status, 0);
  writeFile(path("evil.k10"), withStoredName(readFile(path("doc.k10")), 10, "../evil"));
  RunResult r = kesto({"restore", "evil.k10"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "evil.k10: the stored name leaves the current folder")) << r.err;
  r = kesto({"info", "evil.k10"}, dir.path());
  EXPECT_TRUE(contains(r.out, "name=\"../evil\" (refused as a name")) << r.out;
  r = kesto({"restore", "-o", "fine", "evil.k10"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path("fine")), data);
}

// A stored name with folders restores into those folders, made inside the current one.
TEST_F(KestoCli, StoredFoldersAreMade) {
  const Bytes data = sampleText(2000);
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
  writeFile(path("sub/doc"), data);
  ASSERT_EQ(kesto({"compress", "sub/doc"}, dir.path()).status, 0);
  ScratchDir back;
  writeFile(back.file("a.k10"), readFile(path("sub/doc.k10")));
  ASSERT_EQ(kesto({"restore", "a.k10"}, back.path()).status, 0);
  EXPECT_EQ(readFile(back.file("sub/doc")), data);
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
  };
  for (const Case& c : cases) {
    const RunResult r = kesto(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.named;
    EXPECT_TRUE(contains(r.err, c.named)) << c.named << "\n" << r.err;
    EXPECT_FALSE(fileExists(path("doc.k10")));
  }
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
