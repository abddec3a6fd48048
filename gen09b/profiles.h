// Type profiles of kesto09b: thirteen sets of match-hash parameters, chosen once per run by
// the detection design of core/detect.h and stored in the archive as the type code.
//
// The command line, not the type, gives the clone limit and switches the match stage; a
// profile only says how the stage hashes and tests (when it is on) and whether the call
// transform runs:
//   rc1 = (B[pos - lzback] + 256 · B[pos - lzback + 1]) >> lzshift, or with exeat ==
//   kExeatDictionary the top two bits of the two preceding bytes; lzctx bytes must agree.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/detect.h"
#include "core/signatures.h"

namespace gen09b {

using kesto::kExeatCalls;
using kesto::kExeatDictionary;
using kesto::kExeatNone;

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

// Content signatures first, then extensions; the last match wins, no match gives 0. The
// first eight signatures of kesto10; ID3 and P5 are not known yet.
inline constexpr kesto::SignatureRule kSignatures[] = {
    {kesto::signatures::kBitmap, 2},
    {kesto::signatures::kMzExecutable, 4},
    {kesto::signatures::kPdf, 7},
    {kesto::signatures::kWinHelp, 5},
    {kesto::signatures::kOleCompound, 6},
    {kesto::signatures::kJfif, 8},
    {kesto::signatures::kRiff, 11},
    {kesto::signatures::kDoomSave, 12},
};

inline constexpr kesto::ExtensionRule kExtensions[] = {
    {"log LOG", 1},
    {"bmp BMP", 2},
    {"PNG", 2},
    {"dic DIC", 3},
    {"exe EXE", 4},
    {"hlp HLP", 5},
    {"doc DOC", 6},
    {"xls XLS", 6},
    {"pdf PDF", 7},
    {"jpg JPG", 8},
    {"dll DLL", 4},
    {"txt TXT", 9},
    {"iso ISO", 10},
    {"wav WAV", 11},
    {"save SAVE", 12},
};

inline constexpr kesto::ProfileTable<TypeProfile> kProfileTable =
    kesto::profileTable(kProfiles, kesto::detectionRules(kSignatures, kExtensions));

}  // namespace gen09b
