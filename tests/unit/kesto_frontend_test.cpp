// The pieces of `kesto` below its command line: the option rows against the registry, the
// suffix hint, verification catching an archive damaged after it was written, and the rules
// that bound trial restores and judge their outcomes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "frontend/commands.h"
#include "frontend/identify.h"
#include "frontend/options.h"
#include "registry/registry.h"
#include "test_support.h"

namespace kesto::test {
namespace {

using namespace kesto::frontend;

// The standard settings, read into named values and written back, are the registry's words,
// and info reads every one of them back out of the header.
TEST(KestoOptions, StandardSettingsRoundTripThroughTheNamedOptions) {
  for (const ReleaseRow& r : releases()) {
    SCOPED_TRACE(std::string(r.program));
    const GenerationOptions* g = generationOptions(r.program);
    ASSERT_NE(g, nullptr);
    const std::vector<std::string> words = splitArgs(r.standard);
    EXPECT_EQ(g->words(g->defaults(r)), words);
    const Bytes data = randomBytes(300, 7);
    const Bytes arc = r.compress(data.data(), data.size(), "doc", words);
    const HeaderProbe p = r.probe(arc.data(), arc.size());
    ASSERT_TRUE(p.plausible);
    EXPECT_EQ(p.filesize, data.size());
    EXPECT_EQ(p.hasName, r.storesName);
    if (r.storesName) {
      EXPECT_EQ(p.storedName, "doc");
    }
    const std::string fields = g->describeFields(arc.data(), arc.size(), r.sizeBytes, p.fieldsEnd);
    ASSERT_FALSE(fields.empty());
    // From 0.5b on the header holds the settings as typed.
    if (g->settings.size() > 3 || r.program == "kesto10") {
      std::string expected;
      for (size_t i = 1; i < words.size(); ++i) expected += " =" + words[i];
      std::string values;
      for (size_t at = fields.find('='); at != std::string::npos; at = fields.find('=', at + 1))
        values += " =" + fields.substr(at + 1, fields.find(' ', at) - at - 1);
      EXPECT_EQ(values, expected) << fields;
    }
  }
}

TEST(KestoOptions, ValuesOutsideTheProgramsRangesAreRefused) {
  struct Case {
    const char* program;
    SettingValues values;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"kesto10", {{"memory", 54}}, "--memory 54 is out of range for kesto10: 55 to 65535"},
      {"kesto10", {{"memory", 65536}}, "--memory 65536 is out of range"},
      {"kesto09b", {{"memory", 256}, {"limit", 256}, {"lz", 0}}, "--limit 256 is out of range"},
      {"kesto09b", {{"memory", 256}, {"limit", 2}, {"lz", 2}}, "--lz 2 is out of range"},
      {"kesto09b", {{"memory", 256}, {"limit", 2}, {"lz", 1}, {"step", 0}}, "--step 0 is out"},
      {"kesto06", {{"memory", 256}, {"limit", 2}, {"lz", 0}, {"step", 3}}, "--step needs"},
      {"kesto02", {{"memory", 8}, {"limit", 1}, {"length", 3}}, "--memory 8 is out of range"},
      {"kesto04", {{"memory", 5}, {"limit", 0}, {"length", 9}, {"lz", 1}}, "--lz is not"},
      {"kesto05b", {{"memory", 335}, {"limit", 2}, {"length", 4}, {"lz", 0}}, "--memory 335"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      generationOptions(c.program)->words(c.values);
      ADD_FAILURE() << "accepted";
    } catch (const OptionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The match stage on without a step takes the default step.
  const SettingValues on = {{"memory", 256}, {"limit", 2}, {"lz", 1}};
  EXPECT_EQ(generationOptions("kesto06")->words(on),
            (std::vector<std::string>{"c", "256", "2", "1", "1"}));
}

TEST(KestoOptions, SuffixesNameTheirProgram) {
  struct Case {
    const char* name;
    const char* program;  // "" for none
  };
  for (const Case& c : std::vector<Case>{{"a.k10", "kesto10"},
                                         {"a.k03a", "kesto03a"},
                                         {"a.k03", "kesto03"},
                                         {"x.tar.k09b", "kesto09b"},
                                         {"a.k10.txt", ""},
                                         {".k10", ""}}) {
    const ReleaseRow* r = releaseBySuffix(c.name);
    EXPECT_EQ(r == nullptr ? std::string() : std::string(r->program), c.program) << c.name;
  }
}

// A byte of the written archive changed before verification: the run fails, the archive is not
// left under its name and the input stays, also with --rm; undamaged, --rm removes the input.
TEST(KestoVerify, ADamagedArchiveIsCaughtAndTheInputKept) {
  for (const char* program : {"kesto10", "kesto06", "kesto02"}) {
    SCOPED_TRACE(program);
    ScratchDir dir;
    InFolder in(dir.path());
    // Longer than one output buffer, so that the comparison meets the damage before the end.
    const Bytes data = randomBytes(150000, 3);
    writeFile("doc", data);
    Job job;
    job.generation = findRelease(program);
    job.words = splitArgs(job.generation->standard);
    job.quiet = true;
    job.remove = true;
    const std::string arc = "doc" + suffixOf(program);
    job.beforeVerify = [](const std::string& written) {
      Bytes bytes = readFile(written);
      bytes[bytes.size() / 2] ^= 0x10;
      writeFile(written, bytes);
    };
    EXPECT_EQ(compressOne("doc", job), 1);
    EXPECT_FALSE(fileExists(arc));
    EXPECT_EQ(readFile("doc"), data);

    // An archive already there, replaced with -f, stays as it was when verification fails.
    writeFile(arc, std::string("old"));
    job.force = true;
    EXPECT_EQ(compressOne("doc", job), 1);
    EXPECT_EQ(readFile(arc), Bytes({'o', 'l', 'd'}));

    job.beforeVerify = nullptr;
    EXPECT_EQ(compressOne("doc", job), 0);
    EXPECT_FALSE(fileExists("doc"));
    EXPECT_TRUE(fileExists(arc));
  }
}

// The input renamed away and another file put under its name while the run goes on: --verify
// still compares with the file compressed, and --rm removes nothing, since the name no longer
// leads to that file.
TEST(KestoVerify, AnInputRenamedDuringTheRunIsNeitherComparedNorRemovedByName) {
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "--rm" : "--verify");
    ScratchDir dir;
    InFolder in(dir.path());
    const Bytes data = randomBytes(90000, 4), other = randomBytes(90000, 5);
    writeFile("doc", data);
    Job job;
    job.generation = findRelease("kesto10");
    job.words = splitArgs(job.generation->standard);
    job.quiet = true;
    job.verify = true;
    job.remove = remove;
    job.beforeVerify = [&](const std::string&) {
      ASSERT_EQ(::rename("doc", "moved"), 0);
      writeFile("doc", other);
    };
    EXPECT_EQ(compressOne("doc", job), remove ? 2 : 0);
    EXPECT_EQ(readFile("doc"), other);
    EXPECT_EQ(readFile("moved"), data);
    const ReleaseRow& r = *job.generation;
    const Bytes arc = readFile("doc.k10");
    EXPECT_EQ(r.restore(arc.data(), arc.size(), Limits{}), data);
  }
}

// Control bytes of a name are escaped, everything else is kept as it is.
TEST(KestoConsole, EscapedTextEscapesControlBytesOnly) {
  EXPECT_EQ(escapedText(std::string("a\x1b[31mb\n\t\r\a\b\f\v\x7f\x00z", 17)),
            "a\\x1b[31mb\\n\\t\\r\\a\\b\\f\\v\\x7f\\x00z");
  EXPECT_EQ(escapedText("plain \\ name.t\xc3\xa4t"), "plain \\ name.t\xc3\xa4t");
}

// A whole archive checked against the wrong original: a changed byte, and one byte more.
TEST(KestoVerify, AnArchiveOfOtherDataIsNotTheInput) {
  ScratchDir dir;
  const ReleaseRow& r = *findRelease("kesto09b");
  const Bytes data = randomBytes(100000, 5);
  const Bytes arc = r.compress(data.data(), data.size(), "doc", splitArgs(r.standard));
  writeFile(dir.file("same"), data);
  Bytes changed = data, longer = data;
  changed[70000] ^= 1;
  longer.push_back(0);
  writeFile(dir.file("changed"), changed);
  writeFile(dir.file("longer"), longer);
  {
    ByteReader in(arc.data(), arc.size(), "a");
    EXPECT_NO_THROW(verifyArchive(r, in, dir.file("same"), "a"));
  }
  for (const char* other : {"changed", "longer"}) {
    ByteReader in(arc.data(), arc.size(), "a");
    try {
      verifyArchive(r, in, dir.file(other), "a");
      ADD_FAILURE() << other << " passed";
    } catch (const Failure& f) {
      EXPECT_NE(f.text.find("does not restore the input"), std::string::npos) << f.text;
    }
  }
}


using Trial = Candidate::Trial;

// A candidate as the trials leave it: its outcome, cost, and whether its header is plausible
// (a believable size) and sound (a stored name a restore accepts).
Candidate tried(Trial t, double cpu, bool believable = true, bool soundName = true,
                uint64_t digest = 1) {
  Candidate c;
  c.trial = t;
  c.cpuSeconds = cpu;
  c.believable = believable;
  if (!soundName) c.probe.nameProblem = "the stored name holds a NUL byte";
  c.digest = digest;
  c.length = 10;
  return c;
}

// What a running trial is measured against: the costliest whole fit; else the costliest
// plausible trial, running or not; else the costliest one that ended; else nothing.
TEST(KestoTrials, TheReferenceIsTheCostOfTheBestReadingSoFar) {
  struct Case {
    const char* what;
    std::vector<Candidate> cands;
    double reference;
  };
  const std::vector<Case> cases = {
      {"nothing ended", {tried(Trial::kNotRun, 3, false), tried(Trial::kNotRun, 5, false)}, -1},
      {"a whole fit", {tried(Trial::kFits, 2), tried(Trial::kDamaged, 7), tried(Trial::kNotRun, 9)}, 2},
      {"the costlier of two fits", {tried(Trial::kFits, 2), tried(Trial::kFits, 4)}, 4},
      {"a fit through a refused name is no reference",
       {tried(Trial::kFits, 1, true, false), tried(Trial::kNotRun, 6)}, 6},
      {"plausible ones still running", {tried(Trial::kDamaged, 1), tried(Trial::kNotRun, 3),
                                        tried(Trial::kNotRun, 50, false)}, 3},
      {"no plausible header: what ended",
       {tried(Trial::kDamaged, 0.5, false), tried(Trial::kNotRun, 20, false),
        tried(Trial::kUndecided, 30, false)}, 0.5},
  };
  for (const Case& c : cases) {
    std::vector<const Candidate*> all;
    for (const Candidate& k : c.cands) all.push_back(&k);
    EXPECT_DOUBLE_EQ(trialReference(all), c.reference) << c.what;
  }
}

// The verdict the three commands share.
TEST(KestoTrials, VerdictsRestOnWholeFitsAndOnWhatIsUndecided) {
  using Kind = Verdict::Kind;
  struct Case {
    const char* what;
    std::vector<Candidate> cands;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {"one fit", {tried(Trial::kFits, 1), tried(Trial::kDamaged, 1)}, Kind::kOne},
      {"same data", {tried(Trial::kFits, 1), tried(Trial::kFits, 1)}, Kind::kSame},
      {"different data", {tried(Trial::kFits, 1), tried(Trial::kFits, 1, true, true, 2)},
       Kind::kDifferent},
      {"only a fit through a refused name", {tried(Trial::kFits, 1, true, false)}, Kind::kNone},
      {"nothing fits", {tried(Trial::kDamaged, 1)}, Kind::kNone},
      {"a plausible trial stopped beside a fit",
       {tried(Trial::kFits, 1), tried(Trial::kUndecided, 9)}, Kind::kUndecided},
      {"an implausible trial stopped beside a fit",
       {tried(Trial::kFits, 1), tried(Trial::kUndecided, 9, false)}, Kind::kOne},
      {"an implausible trial stopped, nothing fits",
       {tried(Trial::kDamaged, 1), tried(Trial::kUndecided, 9, false)}, Kind::kUndecided},
      {"a stopped trial through a refused name",
       {tried(Trial::kDamaged, 1), tried(Trial::kUndecided, 9, false, false)}, Kind::kNone},
      {"no memory for a sound header", {tried(Trial::kNoMemory, 0)}, Kind::kNoMemory},
  };
  for (Case c : cases) EXPECT_EQ(judge(c.cands).kind, c.kind) << c.what;
}

}  // namespace
}  // namespace kesto::test
