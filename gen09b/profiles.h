// Type profiles of kesto09b: thirteen sets of match-hash parameters, chosen once per run by
// the detection design of core/detect.h and stored in the archive as the type code.
//
// The command line, not the type, gives the clone limit and switches the match stage; a
// profile only says how the stage hashes and tests (when it is on) and whether the call
// transform runs:
//   rc1 = (B[pos - lzback] + 256 · B[pos - lzback + 1]) >> lzshift, or with exeat ==
//   kExeatDictionary the top two bits of the two preceding bytes; lzctx bytes must agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gen10/profiles.h"

namespace gen09b {

using gen10::Exeat;
using gen10::kExeatCalls;
using gen10::kExeatDictionary;
using gen10::kExeatNone;

struct TypeProfile {
  std::string_view name;  // printed as it stands, leading and trailing blanks included
  uint32_t lzback;        // the hash's low byte is the one lzback before the unit
  uint32_t lzshift;       // the two hashed bytes are shifted right by this
  uint32_t lzctx;         // preceding bytes that must agree before a match is tried
  int exeat;              // Exeat
};

constexpr int kTypeCount = 13;

inline constexpr TypeProfile kProfiles[kTypeCount] = {
    // name              lzback lzshift lzctx exeat
    {" Default",              2, 0, 2, kExeatNone},        // 0
    {" LOG file",             2, 5, 3, kExeatNone},        // 1
    {" IMAGE BMP",            2, 6, 2, kExeatNone},        // 2
    {" Dictionary",           2, 8, 2, kExeatDictionary},  // 3
    {" EXE file ",            2, 2, 2, kExeatCalls},       // 4
    {" Help file ",           2, 0, 2, kExeatNone},        // 5
    {" DOC file ",            3, 0, 2, kExeatNone},        // 6
    {" Acrobat Reader ",      2, 4, 2, kExeatNone},        // 7
    {" IMAGE JPEG ",          2, 4, 1, kExeatNone},        // 8
    {" Text ",                2, 4, 3, kExeatNone},        // 9
    {" ISO image ",           2, 0, 2, kExeatNone},        // 10
    {" Wave Audio ",          2, 2, 2, kExeatNone},        // 11
    {" Save game ",           2, 1, 2, kExeatNone},        // 12
};

// Type code 0..12 for a file whose first block is data[0..size) and whose name has `extension`
// (the text after the first '.'). Content signatures first, then extensions; the last match
// wins, no match gives 0. A signature needing bytes past `size` does not match.
int detectf(const uint8_t* data, size_t size, std::string_view extension);

// The profile of a stored type code; a code outside the table throws a damaged-archive failure
// naming `archiveName`.
const TypeProfile& storedProfile(int code, const std::string& archiveName);

}  // namespace gen09b
