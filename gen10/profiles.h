// Type profiles of kesto10: fourteen sets of model and match-stage parameters, chosen once per
// run and fixed for all blocks.
//
// Compression:   int type = gen10::detectf(block, blockLength, extension);  // first block only
//                const gen10::TypeProfile& tp = gen10::kProfiles[type];
//                write `type` as the type byte; print tp.name followed by "\n".
// Decompression: const gen10::TypeProfile& tp = gen10::storedProfile(archive.get(), archive.name());
//                (a code outside the table is a damaged archive); print tp.name and "\n".
//
// Then: literal clone threshold = tp.multiplier * fct; tp.lz switches the match stage, tp.avan is
// its step, tp.lzctx the context bytes that must agree; tp.exeat == kExeatCalls runs the call
// transform on every block, kExeatDictionary selects the two-byte match hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gen10 {

enum Exeat : int {
  kExeatNone = 0,
  kExeatCalls = 1,       // executable: call-address transform on every block
  kExeatDictionary = 2,  // dictionary: match hash of the two preceding bytes' top bits
};

struct TypeProfile {
  std::string_view name;  // printed as it stands, leading and trailing blanks included
  int multiplier;         // literal brain's clone threshold starts at multiplier * fct
  int lz;                 // 1: the match stage tries matches; 0: every unit is a literal
  uint32_t avan;          // LZ step: bytes per match length step (0 when lz is 0)
  uint32_t lzctx;         // preceding bytes that must agree before a match is tried
  int exeat;              // Exeat
};

constexpr int kTypeCount = 14;

inline constexpr TypeProfile kProfiles[kTypeCount] = {
    // name                 mult lz avan lzctx exeat
    {" Default",              3, 1,  6, 3, kExeatNone},        // 0
    {" LOG file",             1, 1, 24, 3, kExeatNone},        // 1
    {" IMAGE BMP",            2, 0,  0, 2, kExeatNone},        // 2
    {" Dictionary",           3, 1,  1, 1, kExeatDictionary},  // 3
    {" EXE file ",            2, 1,  2, 2, kExeatCalls},       // 4
    {" Help file ",           3, 1,  3, 2, kExeatNone},        // 5
    {" DOC file ",            3, 1,  4, 2, kExeatNone},        // 6
    {" Acrobat Reader ",     12, 1,  2, 2, kExeatNone},        // 7
    {" IMAGE JPEG ",         12, 0,  0, 1, kExeatNone},        // 8
    {" Text ",                1, 1, 12, 3, kExeatNone},        // 9
    {" ISO image ",           3, 1,  2, 2, kExeatNone},        // 10
    {" Wave Audio ",          3, 0,  0, 2, kExeatNone},        // 11
    {" Save game ",           3, 0,  0, 2, kExeatNone},        // 12
    {" PGM Image ",           9, 0,  0, 2, kExeatNone},        // 13
};

// Type code 0..13 for a file whose first block is data[0..size) and whose name has `extension`
// (the text after the first '.'). Content signatures first, then extensions; the last match
// wins, no match gives 0. A signature needing bytes past `size` does not match.
int detectf(const uint8_t* data, size_t size, std::string_view extension);

// The profile of a stored type code; a code outside the table throws a damaged-archive failure
// naming `archiveName`.
const TypeProfile& storedProfile(int code, const std::string& archiveName);

}  // namespace gen10
