// The scaffolding with tables shaped like the older generations' (which supply their own).
#include "core/detect.h"

#include <gtest/gtest.h>

#include <string>

#include "profile_checks.h"

namespace {

using namespace std::string_view_literals;
using kesto::ExtensionRule;
using kesto::SignatureRule;

// Overlapping rules on purpose, to show the order: the later match wins.
constexpr SignatureRule kSignatures[] = {
    {{{0, "MZ"sv}}, 4},              // a two-byte rule, as an extension-era content rule
    {{{0, "MZ\x90"sv}}, 5},
    {{{1, "Z"sv}, {3, "\0"sv}}, 6},  // a part not at offset 0 and a NUL byte
};
constexpr ExtensionRule kExtensions[] = {
    {"exe EXE dll DLL", 4},
    {"dll", 7},
};
constexpr kesto::DetectionRules kRules = kesto::detectionRules(kSignatures, kExtensions);

int detect(const std::string& data, std::string_view ext, int none = 0) {
  return kesto::detectType(kRules, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                           ext, none);
}

TEST(Detect, LastMatchingRuleWins) {
  struct Case {
    const char* what;
    std::string data;
    const char* ext;
    int type;
  };
  const Case kCases[] = {
      {"first signature", "MZ", "", 4},
      {"second overrides first", "MZ\x90", "", 5},
      {"third overrides second", std::string("MZ\x90\0", 4), "", 6},
      {"third alone", std::string("AZB\0", 4), "", 6},
      {"extension overrides signature", "MZ\x90", "EXE", 4},
      {"later extension rule wins", "", "dll", 7},
      {"earlier rule's other spelling", "", "DLL", 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(detect(c.data, c.ext), c.type);
  }
}

TEST(Detect, NoMatchGivesTheCallersNone) {
  EXPECT_EQ(detect("PK", "zip"), 0);
  EXPECT_EQ(detect("PK", "zip", -1), -1);
  EXPECT_EQ(kesto::extensionType(kRules, "zip", -1), -1);
  EXPECT_EQ(kesto::signatureType(kRules, nullptr, 0, -1), -1);
  // Each kind alone, for generations that apply only one.
  EXPECT_EQ(kesto::signatureType(kRules, reinterpret_cast<const uint8_t*>("MZ"), 2), 4);
  EXPECT_EQ(kesto::extensionType(kRules, "exe"), 4);
}

TEST(Detect, ExtensionOnlyRulesIgnoreTheContent) {
  constexpr kesto::DetectionRules kNameOnly = kesto::detectionRules(kExtensions);
  const std::string data("MZ\x90\0", 4);
  auto detectNameOnly = [&](std::string_view ext) {
    return kesto::detectType(kNameOnly, reinterpret_cast<const uint8_t*>(data.data()),
                             data.size(), ext);
  };
  EXPECT_EQ(detectNameOnly(""), 0);
  EXPECT_EQ(detectNameOnly("dll"), 7);
  EXPECT_EQ(detectNameOnly("EXE"), 4);
}

TEST(Detect, ProfileTableBindsRowsAndRules) {
  struct Row {
    int id;
  };
  static constexpr Row kRows[8] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};
  constexpr kesto::ProfileTable<Row> kTable = kesto::profileTable(kRows, kRules);
  EXPECT_EQ(kTable.detectf(reinterpret_cast<const uint8_t*>("MZ\x90"), 3, "zip"), 5);
  EXPECT_EQ(kTable.detectf(nullptr, 0, "dll"), 7);
  EXPECT_EQ(&kTable.storedProfile(0, "a"), &kRows[0]);
  EXPECT_EQ(&kTable.storedProfile(7, "a"), &kRows[7]);
  kesto::test::expectStoredCodesRefused(kTable, {-1, 8, 255}, "arc");
}

TEST(Detect, PartBeyondTheDataFails) {
  // The third rule's last part is at offset 3: four bytes are needed.
  const std::string data("AZB\0", 4);
  EXPECT_EQ(kesto::signatureType(kRules, reinterpret_cast<const uint8_t*>(data.data()), 3, -1),
            -1);
}

}  // namespace
