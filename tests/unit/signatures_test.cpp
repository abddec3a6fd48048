// The signature catalogue: each signature matches the bytes its format begins with, fails when
// any one of its bytes differs or lies past the end of the data, and ignores the bytes between
// its parts.
#include "core/signatures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
namespace sig = kesto::signatures;

bool matches(const kesto::Signature& s, const std::string& data) {
  return kesto::signatureMatches(s, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

struct Case {
  const char* what;
  const kesto::Signature& signature;
  std::string start;     // the first bytes of such a file, as the format gives them
  const char* any = "";  // '.' where start may hold any byte, else every byte counts
};

const Case kCases[] = {
    {"bitmap", sig::kBitmap, "\x42\x4D"s},
    {"MZ executable", sig::kMzExecutable, "\x4D\x5A\x90\x00\x03\x00\x00\x00"s},
    {"PDF", sig::kPdf, "\x25\x50\x44\x46"s},
    {"Windows help", sig::kWinHelp, "\x3F\x5F\x03\x00"s},
    {"OLE compound", sig::kOleCompound, "\xD0\xCF\x11\xE0"s},
    {"JFIF", sig::kJfif, "\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46"s, "xxxx..xxxx"},
    {"RIFF", sig::kRiff, "\x52\x49\x46\x46"s},
    {"DOOM save", sig::kDoomSave, "\x06\x00\x00\x00\x44\x4F\x4F\x4D\x20"s, "x...xxxxx"},
    {"ID3v2.3", sig::kId3v23, "\x49\x44\x33\x03"s},
    {"PGM", sig::kPgm, "\x50\x35\x0A\x37"s},
};

TEST(Signatures, MatchTheirFormatsFirstBytes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(matches(c.signature, c.start));
    EXPECT_TRUE(matches(c.signature, c.start + "\x55\xAA"s));
  }
}

TEST(Signatures, EveryByteCountsAndNoneBetweenParts) {
  for (const Case& c : kCases) {
    for (size_t k = 0; k < c.start.size(); ++k) {
      SCOPED_TRACE(std::string(c.what) + ", byte " + std::to_string(k));
      std::string other = c.start;
      other[k] = static_cast<char>(other[k] ^ 0x20);
      const bool free = k < std::string(c.any).size() && c.any[k] == '.';
      EXPECT_EQ(matches(c.signature, other), free);
    }
  }
}

TEST(Signatures, NeverMatchPastTheEndOfTheData) {
  for (const Case& c : kCases) {
    for (size_t n = 0; n < c.start.size(); ++n) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(n) + " bytes");
      EXPECT_FALSE(matches(c.signature, c.start.substr(0, n)));
    }
  }
}

}  // namespace
