// The scaffolding with tables shaped like the older generations' (which supply their own).
#include "core/detect.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_view_literals;
using kesto::ExtensionRule;
using kesto::Signature;

// Overlapping rules on purpose, to show the order: the later match wins.
constexpr Signature kSignatures[] = {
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

TEST(Detect, PartBeyondTheDataFails) {
  // The third rule's last part is at offset 3: four bytes are needed.
  const std::string data("AZB\0", 4);
  EXPECT_EQ(kesto::signatureType(kRules, reinterpret_cast<const uint8_t*>(data.data()), 3, -1),
            -1);
}

}  // namespace
