// Type profiles of kesto08c, kesto08d and kesto08e (stored in the archive as the profile byte)
// and of kesto08 and kesto08b (chosen from the name alone, nothing stored). A profile holds the
// LZP hash and brain-2 start parameters, the candidate test's context length and `exeat`.
//
// With b1, b2, b3 the bytes at pos - 1, pos - 2, pos - 3 (0 before the block start), all
// arithmetic on uint32_t:
//
//   rc1  0.8, 0.8b, 0.8c, 0.8d  ((b3 >> ri1) * gsis1) + (((b2 >> ri2) * gsis2) << gl2)
//                                 + (((b1 >> ri3) * gsis3) << gl3)
//        0.8e                   the same with b1 and b3 swapped: b1 in the first term
//   rcx  every release          (b1 >> di1) + (((b2 >> di2) * esis1) << el2)
//                                 + (((b3 >> di3) * esis2) << el3)
//
// Before 0.8e the start node always shifts b3 by 4, so those rows carry di3 = 4; their candidate
// test always compares the two preceding bytes, so those rows carry lzctx = 2 (their tests'
// thresholds on the table entry are the releases' own, not lzctx + 3).
//
// kesto08c, kesto08d (one table) and kesto08e:
//   compressing:    int profile = kProfileTable08c.detectf(block, blockLength, extension);
//                   write `profile` as the profile byte;
//   restoring 0.8c: int profile = restoredProfile08c(byte, storedExtension, archiveName);
//   restoring 0.8d: kProfileTable08d.storedProfile(byte, archiveName) is the row, `byte` the
//                   profile (0.8e: kProfileTable08e); a byte outside the table is damage.
// kesto08 and kesto08b (no content rules in either, so both directions reach one profile):
//   int profile = kProfileTable08.detectf(nullptr, 0, extension);
// Then print typeLine(row): the name and "\n", or nothing for a row without a name (0.8c's and
// 0.8d's profile 0, the defaults of 0.8 and 0.8b). exeat == kExeatCalls runs the call transform
// on every block; in kesto08 the driver's rule "the extension is exe, EXE, dll or DLL" picks
// exactly the rows that carry it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/detect.h"
#include "core/signatures.h"
#include "gen08c_09/profiles.h"

namespace gen08c_09 {

struct TypeProfile08 {
  std::string_view name;  // printed as it stands, trailing blanks included; empty: nothing
  uint32_t ri1, ri2, ri3;        // hash: right shifts of the three bytes
  uint32_t gsis1, gsis2, gsis3;  // hash: multipliers
  uint32_t gl2, gl3;             // hash: left shifts of the second and third terms
  uint32_t di1, di2, di3;        // start node: right shifts of b1, b2, b3
  uint32_t esis1, esis2;         // start node: multipliers of the b2 and b3 terms
  uint32_t el2, el3;             // start node: left shifts of the b2 and b3 terms
  uint32_t lzctx;                // preceding bytes the candidate test compares
  int exeat;                     // kesto::Exeat: kExeatCalls or kExeatNone
};

// The name line a profile prints when it is applied.
inline std::string typeLine(const TypeProfile08& p) {
  return p.name.empty() ? std::string() : std::string(p.name) + "\n";
}

// A row in the column order of the 0.8c and 0.8 tables (start node b3 >> 4, two bytes tested).
constexpr TypeProfile08 row08c(std::string_view name, uint32_t ri1, uint32_t ri2, uint32_t ri3,
                               uint32_t gsis1, uint32_t gsis2, uint32_t gsis3, uint32_t gl2,
                               uint32_t gl3, uint32_t di1, uint32_t di2, uint32_t esis1,
                               uint32_t esis2, uint32_t el2, uint32_t el3, int exeat) {
  return TypeProfile08{name, ri1, ri2, ri3, gsis1, gsis2, gsis3, gl2, gl3,
                       di1,  di2, 4,   esis1, esis2, el2,   el3,   2,   exeat};
}

// A row in the column order of the 0.8e table.
constexpr TypeProfile08 row08e(std::string_view name, uint32_t ri1, uint32_t gsis1, uint32_t ri2,
                               uint32_t gsis2, uint32_t gl2, uint32_t ri3, uint32_t gsis3,
                               uint32_t gl3, uint32_t di1, uint32_t di2, uint32_t esis1,
                               uint32_t el2, uint32_t di3, uint32_t esis2, uint32_t el3,
                               uint32_t lzctx, int exeat) {
  return TypeProfile08{name, ri1, ri2, ri3,   gsis1, gsis2, gsis3, gl2,   gl3,
                       di1,  di2, di3, esis1, esis2, el2,   el3,   lzctx, exeat};
}

// ---- kesto08c and kesto08d --------------------------------------------------------------------

constexpr int kTypeCount08c = 11;

inline constexpr TypeProfile08 kProfiles08c[kTypeCount08c] = {
    // name, ri1 ri2 ri3, gsis1 gsis2 gsis3, gl2 gl3, di1 di2, esis1 esis2, el2 el3, exeat
    row08c("",                0, 0, 0, 1, 1, 1, 8,16, 0, 0, 1, 1, 8,16, 0),  // 0
    row08c("LOG file",        0, 0, 0, 1, 1, 1, 0, 8, 0, 0, 1, 1, 8,16, 0),  // 1
    row08c("IMAGE BMP",       0, 0, 0, 1, 1, 1, 8,16, 4, 4, 1, 1, 4, 8, 0),  // 2
    row08c("Dictionary",      4, 4, 4, 0, 1, 1, 0, 4, 4, 4, 1, 1, 4, 8, 0),  // 3
    row08c("EXE file ",       0, 0, 0, 1, 1, 1, 8,16, 4, 4, 1, 1, 4, 8, 1),  // 4
    row08c("Help file ",      0, 0, 0, 1, 1, 1, 8,16, 0, 0, 1, 1, 8,16, 0),  // 5
    row08c("DOC file ",       0, 0, 0, 1, 1, 1, 8,16, 0, 0, 1, 1, 8,16, 0),  // 6
    row08c("Acrobat Reader ", 0, 0, 0, 1, 1, 1, 8,16, 4, 4, 1, 1, 4, 8, 0),  // 7
    row08c("IMAGE JPEG ",     0, 0, 0, 1, 1, 1, 8,16, 0, 0, 1, 1, 0,16, 0),  // 8
    row08c("Text ",           4, 4, 4, 0, 1, 1, 0, 4, 4, 4, 1, 0, 4, 8, 0),  // 9
    row08c("ISO image ",      0, 0, 0, 1, 1, 1, 8,16, 0, 0, 1, 1, 8,16, 0),  // 10
};

// Content rules first, then extensions; an extension overrides a content rule, no match gives 0.
inline constexpr kesto::SignatureRule kSignatures08c[] = {
    {kesto::signatures::kBitmap, 2},
    {kesto::signatures::kMzExecutable, 4},
    {kesto::signatures::kPdf, 7},
    {kesto::signatures::kWinHelp, 5},
    {kesto::signatures::kOleCompound, 6},
    {kesto::signatures::kJfif, 8},
};

inline constexpr kesto::ExtensionRule kExtensions08c[] = {
    {"log LOG", 1},
    {"bmp BMP", 2},
    {"dic DIC", 3},
    {"exe EXE dll DLL", 4},
    {"hlp HLP", 5},
    {"doc DOC", 6},
    {"pdf PDF", 7},
    {"jpg JPG", 8},
    {"txt TXT", 9},
    {"iso ISO", 10},
};

inline constexpr kesto::DetectionRules kRules08c =
    kesto::detectionRules(kSignatures08c, kExtensions08c);

inline constexpr kesto::ProfileTable<TypeProfile08> kProfileTable08c =
    kesto::profileTable(kProfiles08c, kRules08c);

// 0.8d has 0.8c's rules and rows; only its restore differs (it takes the byte as stored).
inline constexpr const kesto::ProfileTable<TypeProfile08>& kProfileTable08d = kProfileTable08c;

// 0.8c restores with its extension rules applied again to the stored name: a matching rule
// overrides the stored byte (the compressor, whose extension rules also win, stored that same
// code). A byte outside the table is a damaged archive.
inline int restoredProfile08c(int storedByte, std::string_view extension,
                              const std::string& archiveName) {
  kProfileTable08c.storedProfile(storedByte, archiveName);
  return kesto::extensionType(kRules08c, extension, storedByte);
}

// ---- kesto08e ---------------------------------------------------------------------------------

constexpr int kTypeCount08e = 13;

inline constexpr TypeProfile08 kProfiles08e[kTypeCount08e] = {
    // name, ri1 gsis1 ri2 gsis2 gl2 ri3 gsis3 gl3, di1 di2 esis1 el2 di3 esis2 el3, lzctx, exeat
    row08e("Default",         1, 1, 1, 1, 7, 4, 1,14, 1, 1, 1, 7, 2, 1,14, 2, 0),  // 0
    row08e("LOG file",        2, 1, 2, 1, 7, 5, 1,14, 1, 1, 1, 7, 2, 1,14, 4, 0),  // 1
    row08e("IMAGE BMP",       0, 1, 0, 1, 8, 0, 1,16, 4, 4, 1, 4, 4, 1, 8, 3, 0),  // 2
    row08e("Dictionary",      6, 1, 6, 1, 2, 6, 0, 4, 4, 4, 1, 4, 4, 1, 8, 2, 0),  // 3
    row08e("EXE file ",       0, 1, 0, 1, 8, 0, 1,16, 4, 4, 1, 4, 4, 1, 8, 2, 1),  // 4
    row08e("Help file ",      0, 1, 0, 1, 8, 0, 1,16, 0, 0, 1, 8, 4, 1,16, 4, 0),  // 5
    row08e("DOC file ",       0, 1, 0, 1, 8, 0, 1,16, 2, 2, 1, 6, 2, 1,12, 4, 0),  // 6
    row08e("Acrobat Reader ", 0, 1, 0, 1, 8, 0, 1,16, 4, 4, 1, 4, 4, 1, 8, 4, 0),  // 7
    row08e("IMAGE JPEG ",     0, 1, 0, 1, 8, 0, 1,16, 4, 4, 1, 4, 4, 1, 8, 1, 0),  // 8
    row08e("Text ",           4, 1, 4, 1, 4, 4, 0, 8, 0, 0, 1, 8, 4, 1,16, 2, 0),  // 9
    row08e("ISO image ",      1, 1, 1, 1, 7, 4, 1,14, 0, 0, 1, 8, 4, 1,16, 4, 0),  // 10
    row08e("Wave Audio ",     6, 1, 6, 1, 6, 2, 1, 4, 2, 2, 1, 6, 2, 1,12, 4, 0),  // 11
    row08e("Save game ",      0, 1, 0, 1, 8, 0, 1,16, 1, 1, 1, 7, 2, 1,14, 3, 0),  // 12
};

// 0.8e already has 0.9's content and extension rules.
inline constexpr kesto::ProfileTable<TypeProfile08> kProfileTable08e =
    kesto::profileTable(kProfiles08e, kRules09);

// ---- kesto08 and kesto08b ---------------------------------------------------------------------

// The 0.8c rows of the same types, except dll and DLL, which have a row of their own. The codes
// are only indices: nothing is stored.
inline constexpr TypeProfile08 kProfiles08[] = {
    kProfiles08c[0],  // 0 defaults, no name
    kProfiles08c[1],  // 1 log
    kProfiles08c[2],  // 2 bmp
    kProfiles08c[3],  // 3 dic
    kProfiles08c[4],  // 4 exe
    kProfiles08c[5],  // 5 hlp
    kProfiles08c[6],  // 6 doc
    kProfiles08c[7],  // 7 pdf
    kProfiles08c[8],  // 8 jpg
    // name, ri1 ri2 ri3, gsis1 gsis2 gsis3, gl2 gl3, di1 di2, esis1 esis2, el2 el3, exeat
    row08c("EXE Library",     0, 0, 0, 0, 1, 1, 8,16, 4, 4, 1, 1, 4, 8, 1),  // 9 dll
    kProfiles08c[9],   // 10 txt
    kProfiles08c[10],  // 11 iso
};

inline constexpr kesto::ExtensionRule kExtensions08[] = {
    {"log LOG", 1}, {"bmp BMP", 2}, {"dic DIC", 3},  {"exe EXE", 4},
    {"hlp HLP", 5}, {"doc DOC", 6}, {"pdf PDF", 7},  {"jpg JPG", 8},
    {"dll DLL", 9}, {"txt TXT", 10}, {"iso ISO", 11},
};

inline constexpr kesto::ProfileTable<TypeProfile08> kProfileTable08 =
    kesto::profileTable(kProfiles08, kesto::detectionRules(kExtensions08));

}  // namespace gen08c_09
