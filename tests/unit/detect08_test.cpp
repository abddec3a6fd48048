// Detection and type profiles of 0.8c, 0.8d and 0.8e (content and extension rules, the stored
// profile byte, each release's rows and names) and of 0.8 and 0.8b (extension rules only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/name_record.h"
#include "gen08c_09/profiles08.h"
#include "profile_checks.h"

namespace {

using namespace std::string_literals;
using gen08c_09::TypeProfile08;
using Table = kesto::ProfileTable<TypeProfile08>;

int detectName(const Table& table, const std::string& name, const std::string& data) {
  const std::string ext = kesto::extensionOf(name);
  return table.detectf(reinterpret_cast<const uint8_t*>(data.data()), data.size(), ext);
}

const std::string kPad(16, '\x55');  // neutral bytes after a signature
const std::string kMz = "MZ\x90\0\x03\0\0\0"s;

// The stored-byte releases, in the order of the expectation columns below.
struct Release {
  const char* name;
  const Table& table;
};
const Release kStoring[] = {
    {"0.8c", gen08c_09::kProfileTable08c},
    {"0.8d", gen08c_09::kProfileTable08d},
    {"0.8e", gen08c_09::kProfileTable08e},
};

struct Case {
  const char* name;  // the input file name
  std::string data;  // the first block
  int profile[3];    // 0.8c, 0.8d, 0.8e
};

void expectDetected(const Case* cases, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const Case& c = cases[k];
    for (size_t r = 0; r < 3; ++r) {
      SCOPED_TRACE(std::string(kStoring[r].name) + " " + c.name + " " + c.data.substr(0, 10));
      EXPECT_EQ(detectName(kStoring[r].table, c.name, c.data), c.profile[r]);
    }
  }
}

TEST(Detect08, ContentRules) {
  const Case kCases[] = {
      {"noext", "BM"s + kPad, {2, 2, 2}},
      {"noext", kMz + kPad, {4, 4, 4}},
      {"noext", "%PDF-1.2"s + kPad, {7, 7, 7}},
      {"noext", "\x3F\x5F\x03\0"s + kPad, {5, 5, 5}},
      {"noext", "\xD0\xCF\x11\xE0"s + kPad, {6, 6, 6}},
      {"noext", "\xFF\xD8\xFF\xE0\xAB\xCDJFIF"s + kPad, {8, 8, 8}},
      // Known from 0.8e on.
      {"noext", "RIFF"s + kPad, {0, 0, 11}},
      {"noext", "\x06\xAB\xCD\xEF" "DOOM "s + kPad, {0, 0, 12}},
      // Near misses: every byte of a rule counts.
      {"noext", "Bm"s + kPad, {0, 0, 0}},
      {"noext", "MZ"s + kPad, {0, 0, 0}},
      {"noext", "MZ\x90\0\x03\0\0\x01"s + kPad, {0, 0, 0}},
      {"noext", "%pdf"s + kPad, {0, 0, 0}},
      {"noext", "\x3F\x5F\x03\x01"s + kPad, {0, 0, 0}},
      {"noext", "\xD0\xCF\x11\xE1"s + kPad, {0, 0, 0}},
      {"noext", "\xFF\xD8\xFF\xE1\xAB\xCDJFIF"s + kPad, {0, 0, 0}},
      {"noext", "\xFF\xD8\xFF\xE0\xABJFIF"s + kPad, {0, 0, 0}},
      {"noext", "\x06\xAB\xCD\xEF" "DOOMX"s + kPad, {0, 0, 0}},
      // 1.0 knows these; none of these releases does.
      {"noext", "ID3\x03"s + kPad, {0, 0, 0}},
      {"noext", "P5\n7"s + kPad, {0, 0, 0}},
      // A rule needing bytes past a short first block does not match.
      {"noext", "", {0, 0, 0}},
      {"noext", "BM", {2, 2, 2}},
      {"noext", kMz, {4, 4, 4}},
      {"noext", kMz.substr(0, 7), {0, 0, 0}},
      {"noext", "\xFF\xD8\xFF\xE0\0\0JFIF"s, {8, 8, 8}},
      {"noext", "\xFF\xD8\xFF\xE0\0\0JFI"s, {0, 0, 0}},
      {"noext", "\x06\0\0\0DOOM"s, {0, 0, 0}},
  };
  expectDetected(kCases, std::size(kCases));
}

TEST(Detect08, Extensions) {
  struct Ext {
    const char* extension;
    int profile[3];  // 0.8c, 0.8d, 0.8e
  };
  const Ext kCases[] = {
      {"log", {1, 1, 1}},    {"LOG", {1, 1, 1}},    {"bmp", {2, 2, 2}},    {"BMP", {2, 2, 2}},
      {"dic", {3, 3, 3}},    {"DIC", {3, 3, 3}},    {"exe", {4, 4, 4}},    {"EXE", {4, 4, 4}},
      {"dll", {4, 4, 4}},    {"DLL", {4, 4, 4}},    {"hlp", {5, 5, 5}},    {"HLP", {5, 5, 5}},
      {"doc", {6, 6, 6}},    {"DOC", {6, 6, 6}},    {"pdf", {7, 7, 7}},    {"PDF", {7, 7, 7}},
      {"jpg", {8, 8, 8}},    {"JPG", {8, 8, 8}},    {"txt", {9, 9, 9}},    {"TXT", {9, 9, 9}},
      {"iso", {10, 10, 10}}, {"ISO", {10, 10, 10}},
      // Known from 0.8e on.
      {"PNG", {0, 0, 2}},    {"xls", {0, 0, 6}},    {"XLS", {0, 0, 6}},    {"wav", {0, 0, 11}},
      {"WAV", {0, 0, 11}},   {"save", {0, 0, 12}},  {"SAVE", {0, 0, 12}},
      // Only the listed spellings, whole and case-sensitive.
      {"png", {0, 0, 0}},    {"Txt", {0, 0, 0}},    {"Exe", {0, 0, 0}},    {"txtx", {0, 0, 0}},
      {"", {0, 0, 0}},       {"tar", {0, 0, 0}},    {"c", {0, 0, 0}},
  };
  for (const Ext& c : kCases) {
    for (size_t r = 0; r < 3; ++r) {
      SCOPED_TRACE(std::string(kStoring[r].name) + " ." + c.extension);
      EXPECT_EQ(detectName(kStoring[r].table, "file."s + c.extension, kPad), c.profile[r]);
    }
  }
}

TEST(Detect08, ExtensionOverridesContent) {
  const Case kCases[] = {
      {"data.txt", "%PDF-1.2"s + kPad, {9, 9, 9}},
      {"prog.dic", kMz + kPad, {3, 3, 3}},
      {"picture", "BM"s + kPad, {2, 2, 2}},      // no extension: the content rule stays
      {"picture.xyz", "BM"s + kPad, {2, 2, 2}},  // an unknown one neither
      {"data.Txt", "BM"s + kPad, {2, 2, 2}},
      {"data.Txt", kPad, {0, 0, 0}},
      {"photo.png", kPad, {0, 0, 0}},
      {"photo.PNG", kPad, {0, 0, 2}},
      {"photo.PNG", "%PDF"s + kPad, {7, 7, 2}},
      {"archive.tar.txt", kPad, {0, 0, 0}},  // extension "tar.txt"
      {"./notes.txt", kPad, {0, 0, 0}},      // extension "/notes.txt"
      {"./notes.txt", "BM"s + kPad, {2, 2, 2}},
      {"wave.wav", "BM"s + kPad, {2, 2, 11}},
  };
  expectDetected(kCases, std::size(kCases));
}

// Restoring takes the stored byte; 0.8c applies its extension rules to the stored name again,
// which override the byte when one matches.
TEST(Detect08, StoredByteAndTheStoredName) {
  struct Restore {
    const char* storedName;
    int byte;
    int profile[3];  // 0.8c, 0.8d, 0.8e
  };
  const Restore kCases[] = {
      {"x.txt", 9, {9, 9, 9}},
      {"x.txt", 2, {9, 2, 2}},      // a byte whose name has another extension
      {"x.dat", 2, {2, 2, 2}},      // no rule for the name: the byte stands
      {"x.Txt", 7, {7, 7, 7}},
      {"noext", 4, {4, 4, 4}},      // content chose it; no rule sees content on restore
      {"x.exe", 0, {4, 0, 0}},
      {"x.tar.txt", 3, {3, 3, 3}},
      {"x.wav", 10, {10, 10, 10}},  // 0.8c knows no wav rule
  };
  for (const Restore& c : kCases) {
    SCOPED_TRACE(std::string(c.storedName) + " byte " + std::to_string(c.byte));
    const std::string ext = kesto::extensionOf(c.storedName);
    EXPECT_EQ(gen08c_09::restoredProfile08c(c.byte, ext, "arc.k8c"), c.profile[0]);
    for (size_t r = 1; r < 3; ++r) {
      const Table& t = kStoring[r].table;
      EXPECT_EQ(&t.storedProfile(c.byte, "arc") - t.profiles, c.profile[r]) << kStoring[r].name;
    }
  }
}

TEST(Detect08, StoredByteOutsideTheTableIsADamagedArchive) {
  kesto::test::expectStoredCodesRefused(gen08c_09::kProfileTable08c, {11, 12, 255}, "a.k8c");
  kesto::test::expectStoredCodesRefused(gen08c_09::kProfileTable08e, {13, 14, 255}, "a.k8e");
  // Even when the stored name's extension would choose a row.
  for (int byte : {11, 200}) {
    SCOPED_TRACE(byte);
    try {
      gen08c_09::restoredProfile08c(byte, "txt", "a.k8c");
      ADD_FAILURE() << "accepted";
    } catch (const kesto::Failure& f) {
      EXPECT_EQ(f.kind, kesto::Failure::Kind::kDamaged);
      EXPECT_EQ(f.name, "a.k8c");
    }
  }
}

// A row as the release's table prints it: the name, the values in the table's column order,
// then exeat.
struct Row {
  const char* name;
  std::vector<uint32_t> values;
  int exeat;
};
using Field = uint32_t TypeProfile08::*;

// The older rows' start node shifts b3 by 4 and their test compares two bytes.
const std::vector<Field> kColumns08c = {
    &TypeProfile08::ri1,   &TypeProfile08::ri2,   &TypeProfile08::ri3,   &TypeProfile08::gsis1,
    &TypeProfile08::gsis2, &TypeProfile08::gsis3, &TypeProfile08::gl2,   &TypeProfile08::gl3,
    &TypeProfile08::di1,   &TypeProfile08::di2,   &TypeProfile08::esis1, &TypeProfile08::esis2,
    &TypeProfile08::el2,   &TypeProfile08::el3};
const std::vector<Field> kColumns08e = {
    &TypeProfile08::ri1, &TypeProfile08::gsis1, &TypeProfile08::ri2,   &TypeProfile08::gsis2,
    &TypeProfile08::gl2, &TypeProfile08::ri3,   &TypeProfile08::gsis3, &TypeProfile08::gl3,
    &TypeProfile08::di1, &TypeProfile08::di2,   &TypeProfile08::esis1, &TypeProfile08::el2,
    &TypeProfile08::di3, &TypeProfile08::esis2, &TypeProfile08::el3,   &TypeProfile08::lzctx};

void expectRows(const Table& table, const std::vector<Field>& columns,
                const std::vector<Row>& rows) {
  ASSERT_EQ(table.count, rows.size());
  for (size_t code = 0; code < rows.size(); ++code) {
    SCOPED_TRACE(code);
    const TypeProfile08& p = table.profiles[code];
    EXPECT_EQ(p.name, rows[code].name);
    ASSERT_EQ(rows[code].values.size(), columns.size());
    for (size_t k = 0; k < columns.size(); ++k) {
      EXPECT_EQ(p.*columns[k], rows[code].values[k]) << "column " << k;
    }
    if (columns.size() == kColumns08c.size()) {
      EXPECT_EQ(p.di3, 4u);
      EXPECT_EQ(p.lzctx, 2u);
    }
    EXPECT_EQ(p.exeat, rows[code].exeat);
  }
}

TEST(Profiles08, Rows08cAnd08d) {
  const std::vector<Row> kRows = {
      {"", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}, 0},
      {"LOG file", {0, 0, 0, 1, 1, 1, 0, 8, 0, 0, 1, 1, 8, 16}, 0},
      {"IMAGE BMP", {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}, 0},
      {"Dictionary", {4, 4, 4, 0, 1, 1, 0, 4, 4, 4, 1, 1, 4, 8}, 0},
      {"EXE file ", {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}, 1},
      {"Help file ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}, 0},
      {"DOC file ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}, 0},
      {"Acrobat Reader ", {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}, 0},
      {"IMAGE JPEG ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 0, 16}, 0},
      {"Text ", {4, 4, 4, 0, 1, 1, 0, 4, 4, 4, 1, 0, 4, 8}, 0},
      {"ISO image ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}, 0},
  };
  expectRows(gen08c_09::kProfileTable08c, kColumns08c, kRows);
  expectRows(gen08c_09::kProfileTable08d, kColumns08c, kRows);
}

TEST(Profiles08, Rows08e) {
  const std::vector<Row> kRows = {
      {"Default", {1, 1, 1, 1, 7, 4, 1, 14, 1, 1, 1, 7, 2, 1, 14, 2}, 0},
      {"LOG file", {2, 1, 2, 1, 7, 5, 1, 14, 1, 1, 1, 7, 2, 1, 14, 4}, 0},
      {"IMAGE BMP", {0, 1, 0, 1, 8, 0, 1, 16, 4, 4, 1, 4, 4, 1, 8, 3}, 0},
      {"Dictionary", {6, 1, 6, 1, 2, 6, 0, 4, 4, 4, 1, 4, 4, 1, 8, 2}, 0},
      {"EXE file ", {0, 1, 0, 1, 8, 0, 1, 16, 4, 4, 1, 4, 4, 1, 8, 2}, 1},
      {"Help file ", {0, 1, 0, 1, 8, 0, 1, 16, 0, 0, 1, 8, 4, 1, 16, 4}, 0},
      {"DOC file ", {0, 1, 0, 1, 8, 0, 1, 16, 2, 2, 1, 6, 2, 1, 12, 4}, 0},
      {"Acrobat Reader ", {0, 1, 0, 1, 8, 0, 1, 16, 4, 4, 1, 4, 4, 1, 8, 4}, 0},
      {"IMAGE JPEG ", {0, 1, 0, 1, 8, 0, 1, 16, 4, 4, 1, 4, 4, 1, 8, 1}, 0},
      {"Text ", {4, 1, 4, 1, 4, 4, 0, 8, 0, 0, 1, 8, 4, 1, 16, 2}, 0},
      {"ISO image ", {1, 1, 1, 1, 7, 4, 1, 14, 0, 0, 1, 8, 4, 1, 16, 4}, 0},
      {"Wave Audio ", {6, 1, 6, 1, 6, 2, 1, 4, 2, 2, 1, 6, 2, 1, 12, 4}, 0},
      {"Save game ", {0, 1, 0, 1, 8, 0, 1, 16, 1, 1, 1, 7, 2, 1, 14, 3}, 0},
  };
  expectRows(gen08c_09::kProfileTable08e, kColumns08e, kRows);
}

TEST(Profiles08, TypeLine) {
  EXPECT_EQ(typeLine(gen08c_09::kProfiles08c[0]), "");  // 0.8c and 0.8d print no line
  EXPECT_EQ(typeLine(gen08c_09::kProfiles08c[4]), "EXE file \n");
  EXPECT_EQ(typeLine(gen08c_09::kProfiles08e[0]), "Default\n");
  EXPECT_EQ(typeLine(gen08c_09::kProfiles08[0]), "");
  EXPECT_EQ(typeLine(gen08c_09::kProfiles08[9]), "EXE Library\n");
}

// With all preceding bytes 0xFF every term is at its largest: the table index stays below the
// 16,777,216 entries and the start node among brain 2's 1,048,576 initial nodes.
TEST(Profiles08, HashAndStartNodeStayInRange) {
  const Release kAll[] = {{"0.8c", gen08c_09::kProfileTable08c},
                          {"0.8e", gen08c_09::kProfileTable08e},
                          {"0.8", gen08c_09::kProfileTable08}};
  const uint32_t b = 0xFF;
  for (const Release& r : kAll) {
    for (size_t code = 0; code < r.table.count; ++code) {
      SCOPED_TRACE(std::string(r.name) + " profile " + std::to_string(code));
      const TypeProfile08& p = r.table.profiles[code];
      const uint32_t rc1 = ((b >> p.ri1) * p.gsis1) + (((b >> p.ri2) * p.gsis2) << p.gl2) +
                           (((b >> p.ri3) * p.gsis3) << p.gl3);
      const uint32_t rcx = (b >> p.di1) + (((b >> p.di2) * p.esis1) << p.el2) +
                           (((b >> p.di3) * p.esis2) << p.el3);
      EXPECT_LT(rc1, 16777216u);
      EXPECT_LT(rcx, 1048576u);
    }
  }
}

// 0.8 and 0.8b choose a row by the name alone; the exe and dll rows carry the call transform
// (0.8b's exeat; 0.8 transforms exactly those four extensions).
TEST(Detect08b, ExtensionOnly) {
  struct NameCase {
    const char* name;
    std::string data;
    const char* printed;  // the row's name
    int exeat;
  };
  const NameCase kCases[] = {
      {"prog.exe", kPad, "EXE file ", 1},
      {"prog.EXE", kPad, "EXE file ", 1},
      {"lib.dll", kPad, "EXE Library", 1},
      {"lib.DLL", kPad, "EXE Library", 1},
      {"prog.Exe", kPad, "", 0},
      {"prog.exe.bak", kPad, "", 0},  // extension "exe.bak"
      {"./prog.exe", kPad, "", 0},
      {"prog", kMz + kPad, "", 0},  // no content rules in either release
      {"image", "BM"s + kPad, "", 0},
      {"data.txt", "%PDF"s + kPad, "Text ", 0},
      {"data.Txt", kPad, "", 0},
      {"a.log", kPad, "LOG file", 0},   {"a.LOG", kPad, "LOG file", 0},
      {"a.bmp", kPad, "IMAGE BMP", 0},  {"a.BMP", kPad, "IMAGE BMP", 0},
      {"a.dic", kPad, "Dictionary", 0}, {"a.DIC", kPad, "Dictionary", 0},
      {"a.hlp", kPad, "Help file ", 0}, {"a.HLP", kPad, "Help file ", 0},
      {"a.doc", kPad, "DOC file ", 0},  {"a.DOC", kPad, "DOC file ", 0},
      {"a.pdf", kPad, "Acrobat Reader ", 0}, {"a.PDF", kPad, "Acrobat Reader ", 0},
      {"a.jpg", kPad, "IMAGE JPEG ", 0},     {"a.JPG", kPad, "IMAGE JPEG ", 0},
      {"a.TXT", kPad, "Text ", 0},
      {"a.iso", kPad, "ISO image ", 0},      {"a.ISO", kPad, "ISO image ", 0},
      // Rows of later releases only.
      {"a.PNG", kPad, "", 0},  {"a.xls", kPad, "", 0},  {"a.wav", kPad, "", 0},
      {"a.save", kPad, "", 0},
  };
  const Table& table = gen08c_09::kProfileTable08;
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int code = detectName(table, c.name, c.data);
    EXPECT_EQ(table.profiles[code].name, c.printed);
    EXPECT_EQ(table.profiles[code].exeat, c.exeat);
  }
}

TEST(Profiles08, Rows08And08b) {
  // Defaults first, then the rows in the order of their extensions: log, bmp, dic, exe, hlp,
  // doc, pdf, jpg, dll, txt, iso.
  const std::vector<Row> kRows = {
      {"", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}, 0},
      {"LOG file", {0, 0, 0, 1, 1, 1, 0, 8, 0, 0, 1, 1, 8, 16}, 0},
      {"IMAGE BMP", {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}, 0},
      {"Dictionary", {4, 4, 4, 0, 1, 1, 0, 4, 4, 4, 1, 1, 4, 8}, 0},
      {"EXE file ", {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}, 1},
      {"Help file ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}, 0},
      {"DOC file ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}, 0},
      {"Acrobat Reader ", {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}, 0},
      {"IMAGE JPEG ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 0, 16}, 0},
      {"EXE Library", {0, 0, 0, 0, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}, 1},
      {"Text ", {4, 4, 4, 0, 1, 1, 0, 4, 4, 4, 1, 0, 4, 8}, 0},
      {"ISO image ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}, 0},
  };
  expectRows(gen08c_09::kProfileTable08, kColumns08c, kRows);
}

}  // namespace
