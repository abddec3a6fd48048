/*
 * Checks how the 1.0 rules choose a type from a file's first bytes and its name, and what the
 * profile table holds for each type. Samples go through detectName, which cuts the extension from
 * the name and hands it to the table with the content, or straight to detectf when one input is to
 * be tested alone. Content rules give a first result, a matching extension rule replaces it, and 0
 * remains when neither matches. The type found is also the row number in the profile table, so the
 * detection cases and the expected rows must change together.
 */
#include "gen10/profiles.h"

#include <gtest/gtest.h>

#include <string>

#include "core/name_record.h"
#include "profile_checks.h"

namespace {

using namespace std::string_literals;

constexpr const auto& kTable = gen10::kProfileTable;

// Detection as the driver runs it: the extension comes from the name, the bytes from the block.
int detectName(const std::string& name, const std::string& data) {
  // The string is kept in a local so that its characters outlive the detectf call.
  std::string ext = kesto::extensionOf(name);
  return kTable.detectf(reinterpret_cast<const uint8_t*>(data.data()), data.size(), ext);
}

// It makes each padded sample longer than the ten bytes of the JFIF signature, so the near misses
// below fail on their content and not on their length.
const std::string kPad(16, '\x55');  // neutral bytes after a signature

TEST(Detect10, ContentSignatures) {
  struct Case {
    const char* what;
    std::string data;
    // Expected profile row; 0 stands for Default as well as for no match.
    int type;
  };
  // The s suffix keeps the NUL bytes inside a sample. Some literals are split before DOOM or doom
  // because D and d are hex digits and would extend the escape in front of them.
  const Case kCases[] = {
      {"BM", "BM"s + kPad, 2},
      {"MZ header", "MZ\x90\0\x03\0\0\0"s + kPad, 4},
      {"%PDF", "%PDF-1.4"s + kPad, 7},
      {"help", "\x3F\x5F\x03\0"s + kPad, 5},
      {"OLE document", "\xD0\xCF\x11\xE0"s + kPad, 6},
      {"JFIF", "\xFF\xD8\xFF\xE0\x12\x34JFIF"s + kPad, 8},
      {"RIFF", "RIFF"s + kPad, 11},
      {"DOOM save", "\x06\x01\x02\x03\x44\x4F\x4F\x4D\x20"s + kPad, 12},
      {"ID3v2.3", "ID3\x03"s + kPad, 8},
      {"PGM", "P5\n7"s + kPad, 13},
      // Near misses: every byte of a signature counts.
      {"MZ with other header", "MZ\x90\0\x03\0\0\x01"s + kPad, 0},
      {"MZ alone", "MZ"s + kPad, 0},
      {"JPEG without JFIF", "\xFF\xD8\xFF\xE0\x12\x34JFIG"s + kPad, 0},
      {"Exif JPEG", "\xFF\xD8\xFF\xE1\x12\x34JFIF"s + kPad, 0},
      {"DOOM lower case", "\x06\x01\x02\x03" "doom "s + kPad, 0},
      {"DOOM without blank", "\x06\x01\x02\x03" "DOOMX"s + kPad, 0},
      {"DOOM with other first byte", "\x07\x01\x02\x03" "DOOM "s + kPad, 0},
      {"ID3v2.4", "ID3\x04"s + kPad, 0},
      {"PGM other", "P5\n8"s + kPad, 0},
      {"bm lower case", "bm"s + kPad, 0},
      {"nothing", kPad, 0},
      {"empty", "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The name has no listed extension, so only the content rules can set the type.
    EXPECT_EQ(detectName("noext", c.data), c.type);
  }
}

// A rule matches only if all its parts lie inside the given length. The JFIF text starts at offset
// 4 + 2 = 6 and ends at 10, so ten bytes match and nine do not.
TEST(Detect10, SignatureNeedingBytesPastAShortBlockDoesNotMatch) {
  struct Case {
    const char* what;
    std::string data;
    int type;
  };
  const Case kCases[] = {
      {"BM exactly", "BM", 2},
      {"B only", "B", 0},
      {"MZ header exactly", "MZ\x90\0\x03\0\0\0"s, 4},
      {"MZ header one short", "MZ\x90\0\x03\0\0"s, 0},
      {"JFIF exactly ten bytes", "\xFF\xD8\xFF\xE0\0\0JFIF"s, 8},
      {"JFIF nine bytes", "\xFF\xD8\xFF\xE0\0\0JFI"s, 0},
      {"JPEG start only", "\xFF\xD8\xFF\xE0"s, 0},
      {"DOOM exactly nine", "\x06\0\0\0DOOM "s, 12},
      {"DOOM eight", "\x06\0\0\0DOOM"s, 0},
      {"06 alone", "\x06", 0},
      {"%PD", "%PD", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(detectName("noext", c.data), c.type);
  }
  // The length given is what counts, not what lies in memory behind it.
  const std::string full = "\xFF\xD8\xFF\xE0\0\0JFIF"s;
  // The loop stops at nine bytes, one short of a match. The complete signature is in memory
  // throughout, so a read past n would return 8 instead of 0.
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(kTable.detectf(reinterpret_cast<const uint8_t*>(full.data()), n, ""), 0);
  }
}

TEST(Detect10, EveryExtensionSpelling) {
  struct Case {
    const char* extension;
    int type;
  };
  // Entries such as "c C" and " txt" make sure that a blank never counts as part of a spelling,
  // and "b.txt" that a listed ending is not enough. PNG and PGM exist in upper case only.
  const Case kCases[] = {
      {"log", 1},  {"LOG", 1},  {"bmp", 2},  {"BMP", 2},   {"PNG", 2},  {"dic", 3},
      {"DIC", 3},  {"exe", 4},  {"EXE", 4},  {"hlp", 5},   {"HLP", 5},  {"doc", 6},
      {"DOC", 6},  {"xls", 6},  {"XLS", 6},  {"pdf", 7},   {"PDF", 7},  {"jpg", 8},
      {"JPG", 8},  {"dll", 4},  {"DLL", 4},  {"txt", 9},   {"TXT", 9},  {"lng", 9},
      {"LNG", 9},  {"asc", 9},  {"ASC", 9},  {"c", 9},     {"C", 9},    {"cc", 9},
      {"CC", 9},   {"cxx", 9},  {"CXX", 9},  {"cpp", 9},   {"CPP", 9},  {"h", 9},
      {"H", 9},    {"bas", 9},  {"BAS", 9},  {"iso", 10},  {"ISO", 10}, {"wav", 11},
      {"WAV", 11}, {"save", 12}, {"SAVE", 12}, {"wma", 8}, {"WMA", 8},  {"mp3", 8},
      {"MP3", 8},  {"mp2", 8},  {"MP2", 8},  {"m2a", 8},   {"M2A", 8},  {"aac", 8},
      {"AAC", 8},  {"vob", 8},  {"VOB", 8},  {"PGM", 13},  {"aif", 11}, {"AIF", 11},
      {"pps", 6},  {"PPS", 6},  {"tar", 10}, {"TAR", 10},
      // Only the listed spellings, whole and case-sensitive.
      {"png", 0},  {"pgm", 0},  {"Txt", 0},  {"tXT", 0},   {"jpeg", 0}, {"tx", 0},
      {"txtx", 0}, {"", 0},     {"tar.gz", 0}, {"b.txt", 0}, {"/file.txt", 0},
      {"txt ", 0}, {" txt", 0}, {"c C", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.extension);
    // A null pointer with length 0 leaves the extension as the only source of a type.
    EXPECT_EQ(kTable.detectf(nullptr, 0, c.extension), c.type);
    // Content that matches no signature must not change that result.
    EXPECT_EQ(kTable.detectf(reinterpret_cast<const uint8_t*>(kPad.data()), kPad.size(),
                             c.extension),
              c.type);
  }
}

TEST(Detect10, Precedence) {
  struct Case {
    const char* name;
    std::string data;
    int type;
  };
  // The extension begins at the first dot of the whole name, directories included: "dir.d/file"
  // has "d/file", which no rule lists, so RIFF decides and gives 11. Likewise archive.tar.gz has
  // "tar.gz" and gets 0, although "tar" alone gives 10. In song.wav the ID3 bytes give 8 first and
  // the extension then makes it 11.
  const Case kCases[] = {
      {"notes.txt", "%PDF-1.4"s + kPad, 9},  // the extension wins
      {"photo.png", "\x89PNG\r\n"s + kPad, 0},
      {"photo.PNG", "\x89PNG\r\n"s + kPad, 2},
      {"a.b.txt", kPad, 0},
      {"a.b.txt", "BM"s + kPad, 2},          // no extension rule, so the signature stays
      {"prog", "MZ\x90\0\x03\0\0\0"s + kPad, 4},
      {"image.bmp", "MZ\x90\0\x03\0\0\0"s + kPad, 2},
      {"song.mp3", "ID3\x03"s + kPad, 8},
      {"song.wav", "ID3\x03"s + kPad, 11},
      {"./file.txt", kPad, 0},               // extension "/file.txt"
      {"dir.d/file", "RIFF"s + kPad, 11},
      {"data.tar", kPad, 10},
      {"archive.tar.gz", kPad, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detectName(c.name, c.data), c.type);
  }
}

TEST(Detect10, ExecutableWithoutExtensionGetsTheCallTransform) {
  int type = detectName("prog", "MZ\x90\0\x03\0\0\0"s + kPad);
  // ASSERT stops the test here on a wrong type, before the value is used as an index.
  ASSERT_EQ(type, 4);
  EXPECT_EQ(gen10::kProfiles[type].name, " EXE file ");
  EXPECT_EQ(gen10::kProfiles[type].exeat, gen10::kExeatCalls);
}

TEST(Profiles10, TableAsPrinted) {
  struct Row {
    const char* name;
    int multiplier, lz;
    uint32_t avan, lzctx;
    int exeat;
  };
  // Rows stand in the order of their codes, because the loop compares by index. The leading blank
  // and, in some names, the trailing one are compared too.
  const Row kRows[gen10::kTypeCount] = {
      {" Default", 3, 1, 6, 3, 0},          {" LOG file", 1, 1, 24, 3, 0},
      {" IMAGE BMP", 2, 0, 0, 2, 0},        {" Dictionary", 3, 1, 1, 1, 2},
      {" EXE file ", 2, 1, 2, 2, 1},        {" Help file ", 3, 1, 3, 2, 0},
      {" DOC file ", 3, 1, 4, 2, 0},        {" Acrobat Reader ", 12, 1, 2, 2, 0},
      {" IMAGE JPEG ", 12, 0, 0, 1, 0},     {" Text ", 1, 1, 12, 3, 0},
      {" ISO image ", 3, 1, 2, 2, 0},       {" Wave Audio ", 3, 0, 0, 2, 0},
      {" Save game ", 3, 0, 0, 2, 0},       {" PGM Image ", 9, 0, 0, 2, 0},
  };
  for (int code = 0; code < gen10::kTypeCount; ++code) {
    SCOPED_TRACE(code);
    // This must stay a reference: the last check in the loop compares its address.
    const gen10::TypeProfile& p = gen10::kProfiles[code];
    EXPECT_EQ(p.name, kRows[code].name);
    EXPECT_EQ(p.multiplier, kRows[code].multiplier);
    EXPECT_EQ(p.lz, kRows[code].lz);
    EXPECT_EQ(p.avan, kRows[code].avan);
    EXPECT_EQ(p.lzctx, kRows[code].lzctx);
    EXPECT_EQ(p.exeat, kRows[code].exeat);
    // Looking up a stored code has to yield the row itself and not a copy with equal values.
    EXPECT_EQ(&kTable.storedProfile(code, "arc"), &p);
  }
}

TEST(Profiles10, StoredCodeOutsideTheTableIsADamagedArchive) {
  // The last valid code is 13, so 14 is the nearest one to be refused, and 255 is the top of the
  // byte range.
  kesto::test::expectStoredCodesRefused(kTable, {14, 15, 255}, "arc.kst");
}

}  // namespace
