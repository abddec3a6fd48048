// The 0.9B detection rules and profile table: eight content signatures, fifteen extension rules,
// thirteen profiles of match-hash parameters.
#include <gtest/gtest.h>

#include <string>

#include "core/name_record.h"
#include "gen09b/profiles.h"
#include "profile_checks.h"

namespace {

using namespace std::string_literals;

constexpr const auto& kTable = gen09b::kProfileTable;

// Passes data as the whole first block. A result of 0 means that neither the extension nor the
// content matched.
int detectName(const std::string& name, const std::string& data) {
  std::string ext = kesto::extensionOf(name);
  return kTable.detectf(reinterpret_cast<const uint8_t*>(data.data()), data.size(), ext);
}

// Holds no signature itself, so in the Extensions cases, which use it as content, the type comes
// from the name alone.
const std::string kPad(16, '\x55');

TEST(Detect09b, ContentSignatures) {
  struct Case {
    const char* what;
    std::string data;
    int type;
  };
  // The s suffix matters where a signature contains \0: it keeps the MZ header at eight bytes,
  // where a plain literal would end after the three bytes before the first zero.
  const Case kCases[] = {
      {"BM", "BM"s + kPad, 2},
      {"MZ header", "MZ\x90\0\x03\0\0\0"s + kPad, 4},
      {"%PDF", "%PDF-1.4"s + kPad, 7},
      {"help", "\x3F\x5F\x03\0"s + kPad, 5},
      {"OLE document", "\xD0\xCF\x11\xE0"s + kPad, 6},
      {"JFIF", "\xFF\xD8\xFF\xE0\x12\x34JFIF"s + kPad, 8},
      {"RIFF", "RIFF"s + kPad, 11},
      {"DOOM save", "\x06\x01\x02\x03\x44\x4F\x4F\x4D\x20"s + kPad, 12},
      // Known to 1.0 only.
      {"ID3v2.3 is not known", "ID3\x03"s + kPad, 0},
      {"PGM is not known", "P5\n7"s + kPad, 0},
      {"MZ with other header", "MZ\x90\0\x03\0\0\x01"s + kPad, 0},
      {"JPEG without JFIF", "\xFF\xD8\xFF\xE0\x12\x34JFIG"s + kPad, 0},
      {"empty", "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(detectName("noext", c.data), c.type);
  }
  // A signature needing bytes past a short first block does not match.
  EXPECT_EQ(detectName("noext", "MZ\x90\0\x03\0\0"s), 0);
  // JFIF fills offsets 6 to 9, so a match takes ten bytes and nine are given; the MZ case above
  // has seven of eight.
  EXPECT_EQ(detectName("noext", "\xFF\xD8\xFF\xE0\x12\x34JFI"s), 0);
}

TEST(Detect09b, Extensions) {
  struct Case {
    const char* name;
    int type;
  };
  // PNG is known in capitals only: a.PNG gives 2, a.png 0. Folding case in the lookup would break
  // that pair as well as a.Txt.
  const Case kCases[] = {
      {"a.log", 1},   {"a.LOG", 1},   {"a.bmp", 2},   {"a.BMP", 2},   {"a.PNG", 2},
      {"a.png", 0},   {"a.dic", 3},   {"a.DIC", 3},   {"a.exe", 4},   {"a.EXE", 4},
      {"a.hlp", 5},   {"a.HLP", 5},   {"a.doc", 6},   {"a.DOC", 6},   {"a.xls", 6},
      {"a.XLS", 6},   {"a.pdf", 7},   {"a.PDF", 7},   {"a.jpg", 8},   {"a.JPG", 8},
      {"a.dll", 4},   {"a.DLL", 4},   {"a.txt", 9},   {"a.TXT", 9},   {"a.iso", 10},
      {"a.ISO", 10},  {"a.wav", 11},  {"a.WAV", 11},  {"a.save", 12}, {"a.SAVE", 12},
      // Extensions only 1.0 knows.
      {"a.c", 0},     {"a.cpp", 0},   {"a.h", 0},     {"a.lng", 0},   {"a.asc", 0},
      {"a.mp3", 0},   {"a.PGM", 0},   {"a.aif", 0},   {"a.pps", 0},   {"a.tar", 0},
      // The whole text after the first dot, case-sensitive.
      {"a.b.txt", 0}, {"a.Txt", 0},   {"txt", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detectName(c.name, kPad), c.type);
  }
  // The extension wins over a signature.
  EXPECT_EQ(detectName("notes.txt", "%PDF-1.4"s + kPad), 9);
  // With no extension these bytes reach the MZ rule and give 4, so the 3 on the next line can come
  // only from .dic.
  EXPECT_EQ(detectName("prog", "MZ\x90\0\x03\0\0\0"s + kPad), 4);
  EXPECT_EQ(detectName("prog.dic", "MZ\x90\0\x03\0\0\0"s + kPad), 3);
}

TEST(Detect09b, ProfileTable) {
  // Rows stand in type order: the index is the number detection returns, as with 3 for .dic and
  // Dictionary. If kTypeCount grew without a new row here, the missing row would be zero-filled,
  // not a compile error.
  const kesto::test::HashProfileRow kRows[gen09b::kTypeCount] = {
      {" Default", 2, 0, 2, 0},        {" LOG file", 2, 5, 3, 0},
      {" IMAGE BMP", 2, 6, 2, 0},      {" Dictionary", 2, 8, 2, 2},
      {" EXE file ", 2, 2, 2, 1},      {" Help file ", 2, 0, 2, 0},
      {" DOC file ", 3, 0, 2, 0},      {" Acrobat Reader ", 2, 4, 2, 0},
      {" IMAGE JPEG ", 2, 4, 1, 0},    {" Text ", 2, 4, 3, 0},
      {" ISO image ", 2, 0, 2, 0},     {" Wave Audio ", 2, 2, 2, 0},
      {" Save game ", 2, 1, 2, 0},
  };
  EXPECT_EQ(kTable.profiles, gen09b::kProfiles);
  kesto::test::expectHashProfiles(kTable, kRows);
  // Types run from 0 to 12, so 13 is the first code past the table and 255 the largest that one
  // byte can hold.
  kesto::test::expectStoredCodesRefused(kTable, {13, 14, 255}, "arc.k");
}

}  // namespace
