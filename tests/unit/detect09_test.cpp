// The 0.9 detection rules, profile table and LZP hash: eight content signatures, fourteen
// extension rules, thirteen profiles, the stored profile byte, the hash's byte order and shifts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/name_record.h"
#include "gen08c_09/lzp_hash.h"
#include "gen08c_09/profiles.h"
#include "profile_checks.h"

namespace {

using namespace std::string_literals;
using gen08c_09::hash09;
using gen08c_09::kProfiles09;
using gen08c_09::kTypeCount09;

// The reference binds to the library's own table and makes no copy, so all the tests below
// exercise the same rows and rules.
constexpr const auto& kTable = gen08c_09::kProfileTable09;

// Runs detection from a file name and the first bytes of its content. The length comes from
// data.size(), because the samples hold NUL bytes, and ext is a named local so that its characters
// live until detectf returns.
int detectName(const std::string& name, const std::string& data) {
  std::string ext = kesto::extensionOf(name);
  return kTable.detectf(reinterpret_cast<const uint8_t*>(data.data()), data.size(), ext);
}

// With these 16 bytes each padded sample is longer than the longest signature, ten bytes for JFIF,
// so a near miss fails on a wrong byte and not for lack of data.
const std::string kPad(16, '\x55');  // neutral bytes after a signature

struct Case {
  const char* what;  // in Precedence: the file name
  // Samples with a NUL inside need the s suffix: a plain literal converts only up to its first
  // NUL.
  std::string data;
  // Expected row number; 0 is the Default row and also the result when no rule matches.
  int profile;
};

TEST(Detect09, ContentSignatures) {
  // The DOOM literals are split after \xEF because D is a hex digit and would otherwise be read as
  // part of the escape.
  const Case kCases[] = {
      {"BM", "BM"s + kPad, 2},
      {"MZ header", "MZ\x90\0\x03\0\0\0"s + kPad, 4},
      {"%PDF", "%PDF-1.2"s + kPad, 7},
      {"help", "\x3F\x5F\x03\0"s + kPad, 5},
      {"OLE document", "\xD0\xCF\x11\xE0"s + kPad, 6},
      {"JFIF, any two bytes between", "\xFF\xD8\xFF\xE0\xAB\xCDJFIF"s + kPad, 8},
      {"RIFF", "RIFF"s + kPad, 11},
      {"DOOM save, any three bytes between", "\x06\xAB\xCD\xEF" "DOOM "s + kPad, 12},
      // Near misses: every byte of a signature counts.
      {"B alone", "Bm"s + kPad, 0},
      {"MZ with another last byte", "MZ\x90\0\x03\0\0\x01"s + kPad, 0},
      {"MZ alone", "MZ"s + kPad, 0},
      {"%PDF lower case", "%pdf"s + kPad, 0},
      {"help with another last byte", "\x3F\x5F\x03\x01"s + kPad, 0},
      {"OLE with another last byte", "\xD0\xCF\x11\xE1"s + kPad, 0},
      {"Exif JPEG", "\xFF\xD8\xFF\xE1\xAB\xCDJFIF"s + kPad, 0},
      {"JPEG without JFIF", "\xFF\xD8\xFF\xE0\xAB\xCDJFIG"s + kPad, 0},
      {"JFIF one byte early", "\xFF\xD8\xFF\xE0\xABJFIF"s + kPad, 0},
      {"RIFX", "RIFX"s + kPad, 0},
      {"DOOM without the blank", "\x06\xAB\xCD\xEF" "DOOMX"s + kPad, 0},
      {"DOOM after another first byte", "\x07\xAB\xCD\xEF" "DOOM "s + kPad, 0},
      // 1.0 knows these; 0.9 does not.
      {"ID3v2.3", "ID3\x03"s + kPad, 0},
      {"PGM", "P5\n7"s + kPad, 0},
      {"nothing", kPad, 0},
      {"empty", "", 0},
      // A signature needing bytes past a short first block does not match.
      {"BM exactly", "BM", 2},
      {"MZ header exactly", "MZ\x90\0\x03\0\0\0"s, 4},
      {"MZ header one short", "MZ\x90\0\x03\0\0"s, 0},
      {"JFIF exactly ten bytes", "\xFF\xD8\xFF\xE0\0\0JFIF"s, 8},
      {"JFIF nine bytes", "\xFF\xD8\xFF\xE0\0\0JFI"s, 0},
      {"DOOM exactly nine bytes", "\x06\0\0\0DOOM "s, 12},
      {"DOOM eight bytes", "\x06\0\0\0DOOM"s, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // "noext" brings no listed extension, so the result comes from the content alone.
    EXPECT_EQ(detectName("noext", c.data), c.profile);
  }
}

TEST(Detect09, EveryExtensionSpelling) {
  // Hides the outer Case; here the content is fixed and only the extension varies.
  struct Case {
    const char* extension;
    int profile;
  };
  // The refused entries rule out a loose search: "tx" is only a part of a spelling, "txtx"
  // contains one, and "exe dll" is two spellings joined by a blank. PNG is listed in upper case
  // only, so "png" gives 0.
  const Case kCases[] = {
      {"log", 1},  {"LOG", 1},  {"bmp", 2},   {"BMP", 2},   {"PNG", 2},  {"dic", 3},
      {"DIC", 3},  {"exe", 4},  {"EXE", 4},   {"dll", 4},   {"DLL", 4},  {"hlp", 5},
      {"HLP", 5},  {"doc", 6},  {"DOC", 6},   {"xls", 6},   {"XLS", 6},  {"pdf", 7},
      {"PDF", 7},  {"jpg", 8},  {"JPG", 8},   {"txt", 9},   {"TXT", 9},  {"iso", 10},
      {"ISO", 10}, {"wav", 11}, {"WAV", 11},  {"save", 12}, {"SAVE", 12},
      // Only the listed spellings, whole and case-sensitive.
      {"png", 0},  {"Txt", 0},  {"tXT", 0},   {"Exe", 0},   {"tx", 0},   {"txtx", 0},
      {"", 0},     {"txt ", 0}, {"exe dll", 0},
      // Extensions only 1.0 knows.
      {"c", 0},    {"cpp", 0},  {"h", 0},     {"mp3", 0},   {"PGM", 0},  {"tar", 0},
      {"pps", 0},  {"aif", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.extension);
    // With no content at all, only an extension rule can supply the result.
    EXPECT_EQ(kTable.detectf(nullptr, 0, c.extension), c.profile);
    // The same answer is due when the extension is cut from a whole name and the content matches
    // no signature.
    EXPECT_EQ(detectName("file."s + c.extension, kPad), c.profile);
  }
}

TEST(Detect09, Precedence) {
  const Case kCases[] = {
      {"data.txt", "%PDF-1.2"s + kPad, 9},  // the extension overrides the content rule
      {"prog.dic", "MZ\x90\0\x03\0\0\0"s + kPad, 3},
      {"image.bmp", "MZ\x90\0\x03\0\0\0"s + kPad, 2},
      {"picture", "BM"s + kPad, 2},         // no known extension: the content rule stays
      {"picture.xyz", "BM"s + kPad, 2},
      {"data.Txt", "BM"s + kPad, 2},
      {"photo.png", kPad, 0},
      {"photo.PNG", kPad, 2},
      {"archive.tar.txt", kPad, 0},         // extension "tar.txt"
      {"./notes.txt", kPad, 0},             // extension "/notes.txt"
      {"prog", "MZ\x90\0\x03\0\0\0"s + kPad, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(detectName(c.what, c.data), c.profile);
  }
}

TEST(Profiles09, TableAsPrinted) {
  // The position of a row is its stored code, so the order matters as much as the values. A
  // surplus row does not compile. The blanks at the end of some names belong to the expected text.
  const kesto::test::HashProfileRow kRows[kTypeCount09] = {
      {"Default", 2, 0, 2, 0},        {"LOG file", 2, 5, 3, 0},    {"IMAGE BMP", 2, 6, 2, 0},
      {"Dictionary", 2, 8, 2, 2},     {"EXE file ", 2, 2, 2, 1},   {"Help file ", 2, 0, 2, 0},
      {"DOC file ", 3, 0, 2, 0},      {"Acrobat Reader ", 2, 4, 2, 0},
      {"IMAGE JPEG ", 2, 4, 1, 0},    {"Text ", 2, 4, 3, 0},       {"ISO image ", 2, 0, 2, 0},
      {"Wave Audio ", 2, 2, 2, 0},    {"Save game ", 2, 1, 2, 0},
  };
  // Ties the table to kProfiles09, which the hash test below reads directly.
  EXPECT_EQ(kTable.profiles, kProfiles09);
  // The stored byte selects its row, whatever the stored name's extension.
  kesto::test::expectHashProfiles(kTable, kRows);
}

TEST(Profiles09, StoredByteOutsideTheTableIsADamagedArchive) {
  // 13 is the first code after the last row, 12, and 255 is the largest value a byte can hold.
  kesto::test::expectStoredCodesRefused(kTable, {13, 14, 255}, "arc.k9");
}

// b1, b2, b3 are the bytes just before pos, nearest first.
TEST(Hash09, ByteOrderShiftAndDictionary) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;  // the unit is at the last position
    // lzback picks the pair of bytes: 2 takes b1 and b2, 3 takes b2 and b3. The nearer byte of the
    // pair becomes the high one, and lzshift then drops low bits of the word.
    uint32_t lzback, lzshift;
    bool dictionary;
    uint32_t rc1;
  };
  // All four bytes differ, so a swapped order or a hashed unit shows in the result. With lzback 2,
  // b1 = 0x56 and b2 = 0x34 give 0x34 + 256 * 0x56 = 0x5634, and a shift of 4 leaves 0x563.
  const std::vector<uint8_t> kBytes = {0x12, 0x34, 0x56, 0x9A};  // b3 b2 b1, then the unit
  // The dictionary form keeps the top two bits of b1 and b2. For 00 C0 80 and the unit, b1 = 0x80
  // gives 2 and b2 = 0xC0 gives 3, so the hash is 2 + 4 * 3 = 14.
  const Case kCases[] = {
      {"lzback 2: b2 + 256 b1", kBytes, 2, 0, false, 0x5634},
      {"lzback 3: b3 + 256 b2, b1 not hashed", kBytes, 3, 0, false, 0x3412},
      {"shift 4", kBytes, 2, 4, false, 0x563},
      {"shift 5", kBytes, 2, 5, false, 0x5634 >> 5},
      {"shift 8 keeps only the high byte", kBytes, 2, 8, false, 0x56},
      {"lzback 3, shift 8: b2 alone", kBytes, 3, 8, false, 0x34},
      {"dictionary: (b1 >> 6) + 4 (b2 >> 6)", {0x00, 0xC0, 0x80, 0x00}, 2, 0, true, 2 + 4 * 3},
      {"dictionary ignores lzback and lzshift", {0x00, 0xC0, 0x80, 0x00}, 3, 8, true, 14},
      {"dictionary, low six bits dropped", {0xFF, 0x3F, 0x7F, 0xFF}, 2, 0, true, 1},
      {"dictionary maximum", {0xFF, 0xFF, 0xFF}, 2, 0, true, 15},
      {"largest word", {0xFF, 0xFF, 0xFF}, 2, 0, false, 0xFFFF},
      // Bytes before the block start count as 0.
      {"pos 0", {0x9A}, 2, 0, false, 0},
      {"pos 1: b1 only", {0x56, 0x9A}, 2, 0, false, 0x5600},
      {"pos 1, lzback 3", {0x56, 0x9A}, 3, 0, false, 0},
      {"pos 2, lzback 3: b2 only", {0x34, 0x56, 0x9A}, 3, 0, false, 0x3400},
      {"pos 1, dictionary", {0xC0, 0x9A}, 2, 0, true, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each block needs at least the unit itself, as an empty one would wrap this to a huge
    // position.
    const uint32_t pos = static_cast<uint32_t>(c.block.size() - 1);
    EXPECT_EQ(hash09(c.block.data(), pos, c.lzback, c.lzshift, c.dictionary), c.rc1);
  }
}

TEST(Hash09, EveryProfileStaysInsideTheTable) {
  // Bytes of 0xFF give the largest hash a profile can produce. Position 4 has more than three
  // bytes before it, so none is replaced by 0.
  const std::vector<uint8_t> ones(8, 0xFF);
  for (int code = 0; code < kTypeCount09; ++code) {
    SCOPED_TRACE(code);
    const gen08c_09::TypeProfile09& p = kProfiles09[code];
    // The hash takes the dictionary choice as a flag, which is derived here from the row's exeat
    // value.
    const bool dictionary = p.exeat == kesto::kExeatDictionary;
    const uint32_t top = hash09(ones.data(), 4, p.lzback, p.lzshift, dictionary);
    // The dictionary form peaks at 3 + 4 * 3 = 15 whatever the shift; the others peak at the
    // shifted 16-bit word, for example 2047 for a shift of 5.
    EXPECT_EQ(top, dictionary ? 15u : 0xFFFFu >> p.lzshift);
  }
}

}  // namespace
