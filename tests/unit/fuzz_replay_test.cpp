// The decoder fuzz targets' rule, for every program of the program table, on the in-memory
// restore they drive: a restore fails as a damaged archive or gives exactly the size its header
// declares. Fed with the saved fuzz inputs of the program's target (each as it is, and without
// the first byte that picks a release in a target with several), and with the program's own
// archives cut at every length. The fuzz target's own replay (fuzz_regressions.*) picks releases
// by that first byte; this one tries every input on every release of the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/failure.h"
#include "e2e_helpers.h"
#include "programs.h"
#include "registry/registry.h"

using namespace kesto::test;
namespace fs = std::filesystem;

namespace {

// The fuzz targets' limits: pools above 64 MiB are damage, declared files above 1 MiB not tried.
constexpr uint32_t kMaxPool = 64u << 20;
constexpr uint64_t kMaxFile = 1u << 20;

const fs::path kRepository = fs::path(__FILE__).parent_path().parent_path().parent_path();

fs::path regressionsFolder(const ProgramRow& p) {
  return kRepository / "tests" / "fuzz_regressions" / p.fuzzTarget;
}

// The program's in-memory restore, through the registry row the fuzz target drives.
const kesto::ReleaseRow& releaseOf(const ProgramRow& p) {
  const kesto::ReleaseRow* r = kesto::findRelease(p.program);
  if (r == nullptr) throw std::runtime_error(std::string(p.program) + " is not in the registry");
  return *r;
}

Bytes restore(const ProgramRow& p, const Bytes& archive) {
  return releaseOf(p).restore(archive.data(), archive.size(), kesto::Limits{kMaxPool, kMaxFile});
}

// Checks the rule on one input; returns true when the restore succeeded. The declared size is
// read from the table's size-field width, apart from the registry's own probe.
bool restoresAsDeclaredOrIsDamaged(const ProgramRow& p, const Bytes& archive) {
  uint64_t declared = 0;
  const bool known = archive.size() >= static_cast<size_t>(p.sizeBytes);
  for (int i = 0; known && i < p.sizeBytes; ++i) declared |= uint64_t{archive[i]} << (8 * i);
  if (declared > kMaxFile) return false;
  try {
    const Bytes out = restore(p, archive);
    EXPECT_TRUE(releaseOf(p).probe(archive.data(), archive.size()).plausible);
    EXPECT_TRUE(known) << "restored from fewer bytes than the size field";
    EXPECT_EQ(out.size(), declared);
    return true;
  } catch (const kesto::Failure& f) {
    EXPECT_EQ(f.kind, kesto::Failure::Kind::kDamaged) << f.name << ": " << f.text;
  }
  return false;
}

class FuzzReplay : public ::testing::TestWithParam<ProgramRow> {};

TEST_P(FuzzReplay, SavedInputsRestoreAsDeclaredOrAreDamaged) {
  const ProgramRow& p = GetParam();
  ASSERT_NE(kesto::findRelease(p.program), nullptr) << p.program << " is not in the registry";
  const fs::path folder = regressionsFolder(p);
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << folder;
  ScratchDir here;  // a stored name is looked up against the archive in the current folder
  InFolder in(here.path());
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    const Bytes input = readFile(f.string());
    restoresAsDeclaredOrIsDamaged(p, input);
    if (!input.empty()) restoresAsDeclaredOrIsDamaged(p, Bytes(input.begin() + 1, input.end()));
  }
}

// fuzz/run makes the seed archives of a target from its entries ({"kesto10", 0}): a program
// without one there is never fuzzed. The registry row the target drives must agree with the
// table on the size field.
TEST_P(FuzzReplay, TargetHasAnEntryForTheProgram) {
  const ProgramRow& p = GetParam();
  const fs::path target = kRepository / "fuzz" / (std::string(p.fuzzTarget) + ".cpp");
  ASSERT_TRUE(fs::exists(target)) << target;
  const Bytes source = readFile(target.string());
  const std::string text(source.begin(), source.end());
  const std::string row = "{\"" + std::string(p.program) + "\", ";
  const size_t at = text.find(row);
  ASSERT_NE(at, std::string::npos) << target << " has no entry for " << p.program;
  ASSERT_NE(kesto::findRelease(p.program), nullptr) << p.program << " is not in the registry";
  EXPECT_EQ(releaseOf(p).sizeBytes, p.sizeBytes);
}

// The program's archive restores in memory to its input; every shorter prefix is damage.
TEST_P(FuzzReplay, OwnArchiveRestoresAndEveryCutIsDamaged) {
  const ProgramRow& p = GetParam();
  ASSERT_NE(kesto::findRelease(p.program), nullptr) << p.program << " is not in the registry";
  for (size_t n : {size_t{0}, size_t{40}, size_t{3000}}) {
    SCOPED_TRACE(n);
    const Bytes data = sampleText(n);
    ScratchDir d;
    writeFile(d.file("data.txt"), data);
    const RunResult r = runProgram(p.program, compressCommand(p.quick, "data.txt", "a.k"), d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes archive = readFile(d.file("a.k"));
    InFolder in(d.path());  // a stored name is looked up against the archive here
    EXPECT_EQ(restore(p, archive), data);
    for (size_t cut = 0; cut < archive.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      EXPECT_FALSE(restoresAsDeclaredOrIsDamaged(p, Bytes(archive.begin(), archive.begin() + cut)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, FuzzReplay, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<ProgramRow>& i) {
                           return testName(i.param.program);
                         });

}  // namespace
