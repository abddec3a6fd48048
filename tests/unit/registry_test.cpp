// The registry's rows against the programs they stand for: names, the in-memory compression
// (archive for archive with the built program), restore, header probe and restore limits.
#include "registry/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"
#include "test_support.h"

namespace {

using kesto::test::Bytes;

struct Expected {
  const char* release;
  const char* program;
  // Width in bytes of the size field that opens an archive; the cut-header test cuts one byte
  // before and one byte after its end.
  int sizeBytes;
};

// Rows are compared with releases() by position, so a new release must go in at the same place in
// both tables.
constexpr Expected kExpected[] = {
    {"0.2", "kesto02", 4},   {"0.3", "kesto03", 4}, {"0.3a", "kesto03a", 4}, {"0.4", "kesto04", 4},
    {"0.5b", "kesto05b", 4}, {"0.6", "kesto06", 4}, {"0.8", "kesto08", 8},   {"0.8b", "kesto08b", 8},
    {"0.8c", "kesto08c", 8}, {"0.8d", "kesto08d", 8}, {"0.8e", "kesto08e", 8}, {"0.9", "kesto09", 8},
    {"0.9B", "kesto09b", 8}, {"1.0", "kesto10", 8},
};

// Builds a fixed text, so every test sees the same bytes. i * 7 % 13 runs 0, 7, 1, 8, 2 and so on,
// repeating after 13 lines or 601 bytes; the loop stops at the first full line past the bound,
// giving 65 lines and 3005 bytes.
Bytes sample() {
  std::string s;
  for (int i = 0; s.size() < 3000; ++i)
    s += "line " + std::to_string(i * 7 % 13) + " of a text that repeats itself, mostly.\n";
  return Bytes(s.begin(), s.end());
}

// Takes a plain function pointer, so a lambda passed here can't capture and gets its row as the
// argument. An exception other than kesto::Failure passes through and fails the test.
kesto::Failure::Kind failureOf(void (*job)(const kesto::ReleaseRow&), const kesto::ReleaseRow& r) {
  try {
    job(r);
  } catch (const kesto::Failure& f) {
    return f.kind;
  }
  return kesto::Failure::Kind::kQuiet;  // stands for "no failure"
}

TEST(Registry, RowsNameEveryProgramAsItPrintsItself) {
  // This has to be an ASSERT: the loop indexes kExpected by a running counter and would read past
  // its end if releases() were longer.
  ASSERT_EQ(kesto::releases().size(), std::size(kExpected));
  size_t i = 0;
  for (const kesto::ReleaseRow& r : kesto::releases()) {
    const Expected& e = kExpected[i++];
    SCOPED_TRACE(e.program);
    EXPECT_EQ(r.release, e.release);
    EXPECT_EQ(r.program, e.program);
    EXPECT_EQ(r.sizeBytes, e.sizeBytes);
    // Comparing addresses shows that both spellings lead to the table's own row, not to an equal
    // copy.
    EXPECT_EQ(kesto::findRelease(e.program), &r);
    EXPECT_EQ(kesto::findRelease(e.release), &r);
    // The later tests use seeds[0] without checking it, while an empty seeds[1] is skipped.
    EXPECT_FALSE(r.seeds[0].empty());
    // The usage text carries the release name: "Kesto v 0.3a ..." or "KESTO v. 0.9B".
    kesto::test::ScratchDir dir;
    const kesto::test::RunResult run = kesto::test::runProgram(e.program, {}, dir.path());
    const std::string name = e.release;
    // The space after the name keeps "0.3" from being found in the usage text of "0.3a".
    EXPECT_TRUE(run.out.find("v " + name + " ") != std::string::npos ||
                run.out.find("v. " + name + " ") != std::string::npos)
        << run.out;
  }
  EXPECT_EQ(kesto::findRelease("kesto11"), nullptr);
}

TEST(Registry, SplitArgs) {
  EXPECT_EQ(kesto::splitArgs("c 256  2 0"), (std::vector<std::string>{"c", "256", "2", "0"}));
  EXPECT_TRUE(kesto::splitArgs("").empty());
}

// Every seed and the standard settings: the in-memory compression writes the program's
// archive, the restore gives the data back and the probe reads the header as plausible with
// its size.
TEST(Registry, InMemoryCompressionIsTheProgramsArchive) {
  const Bytes data = sample();
  for (const kesto::ReleaseRow& r : kesto::releases()) {
    EXPECT_FALSE(r.standard.empty()) << r.program;
    for (std::string_view seed : {r.seeds[0], r.seeds[1], r.standard}) {
      if (seed.empty()) continue;
      SCOPED_TRACE(std::string(r.program) + " " + std::string(seed));
      kesto::test::ScratchDir dir;
      kesto::test::writeFile(dir.file("sample.txt"), data);
      std::vector<std::string> args = kesto::splitArgs(seed);
      // The name and data must equal those given to the program below, as the archives are
      // compared byte for byte and kesto10, for one, stores the name.
      const Bytes archive = r.compress(data.data(), data.size(), "sample.txt", args);
      // The file names join the arguments only now, because compress takes settings alone.
      args.push_back("sample.txt");
      args.push_back("a.k");
      const kesto::test::RunResult run =
          kesto::test::runProgram(std::string(r.program), args, dir.path());
      // Stops here on a failed run, before an archive that may not exist is read.
      ASSERT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(archive, kesto::test::readFile(dir.file("a.k")));
      EXPECT_EQ(r.restore(archive.data(), archive.size(), kesto::Limits{}), data);
      const kesto::HeaderProbe p = r.probe(archive.data(), archive.size());
      EXPECT_TRUE(p.plausible);
      EXPECT_EQ(p.filesize, data.size());
    }
  }
}

// A header cut short: no size at all, or a size without its fields.
TEST(Registry, ProbeAndRestoreOfCutHeaders) {
  const Bytes data = sample();
  for (const kesto::ReleaseRow& r : kesto::releases()) {
    SCOPED_TRACE(r.program);
    const Bytes archive = r.compress(data.data(), data.size(), "s", kesto::splitArgs(r.seeds[0]));
    // For an 8-byte size field the cuts are 7 and 9 bytes.
    const size_t cuts[] = {static_cast<size_t>(r.sizeBytes) - 1,
                           static_cast<size_t>(r.sizeBytes) + 1};
    for (size_t cut : cuts) {
      const kesto::HeaderProbe p = r.probe(archive.data(), cut);
      EXPECT_FALSE(p.plausible) << cut;
      // The probe still reports the size once its field is complete, even though the header isn't
      // plausible.
      EXPECT_EQ(p.filesize, cut < static_cast<size_t>(r.sizeBytes) ? 0 : data.size()) << cut;
      try {
        r.restore(archive.data(), cut, kesto::Limits{});
        ADD_FAILURE() << "a cut header restored";
      } catch (const kesto::Failure& f) {
        EXPECT_EQ(f.kind, kesto::Failure::Kind::kDamaged);
      }
    }
  }
}

// Limits refuse a header as damage before anything is built; at the limit it restores.
TEST(Registry, RestoreLimits) {
  const Bytes data = sample();
  for (const kesto::ReleaseRow& r : kesto::releases()) {
    SCOPED_TRACE(r.program);
    const Bytes archive = r.compress(data.data(), data.size(), "s", kesto::splitArgs(r.seeds[0]));
    // Each entry trips one limit. The second field bounds the restored size: with 3005 bytes of
    // data, 3004 is refused here and 3005 is accepted below. A first field of 0 doesn't refuse.
    const kesto::Limits refused[] = {{1, 0}, {0, data.size() - 1}};
    for (const kesto::Limits& l : refused) {
      try {
        r.restore(archive.data(), archive.size(), l);
        ADD_FAILURE() << "restored above a limit";
      } catch (const kesto::Failure& f) {
        EXPECT_EQ(f.kind, kesto::Failure::Kind::kDamaged);
      }
    }
    EXPECT_EQ(r.restore(archive.data(), archive.size(), kesto::Limits{0, data.size()}), data);
  }
}

TEST(Registry, RefusedArgumentsAreTheUsageFailure) {
  using Kind = kesto::Failure::Kind;
  for (const kesto::ReleaseRow& r : kesto::releases()) {
    SCOPED_TRACE(r.program);
    EXPECT_EQ(
        failureOf([](const kesto::ReleaseRow& row) { row.compress(nullptr, 0, "s", {"c"}); }, r),
        Kind::kUsage);
    EXPECT_EQ(
        failureOf([](const kesto::ReleaseRow& row) { row.compress(nullptr, 0, "s", {"d"}); }, r),
        Kind::kUsage);
    // The counter-check: the same null, empty input compresses under a valid seed, so the failures
    // above come from the arguments and not from the missing data.
    EXPECT_EQ(failureOf(
                  [](const kesto::ReleaseRow& row) {
                    row.compress(nullptr, 0, "s", kesto::splitArgs(row.seeds[0]));
                  },
                  r),
              Kind::kQuiet);
  }
}

}  // namespace
