// Type profiles of kesto09: thirteen sets of LZP parameters, chosen once per run and stored in
// the archive as the profile byte (0 … 12), which restoring uses without detecting again.
//
// Compression:   int profile = kProfileTable09.detectf(block, blockLength, extension);
//                write `profile` as the profile byte; print kProfiles09[profile].name, "\n".
// Decompression: const TypeProfile09& tp = kProfileTable09.storedProfile(byte, archiveName);
//                (a byte outside the table is a damaged archive); print tp.name and "\n".
//
// Then the LZP table index is hash09 (gen08c_09/lzp_hash.h) of tp.lzback and tp.lzshift, or the
// dictionary hash when tp.exeat is kExeatDictionary; tp.lzctx preceding bytes must agree before
// a candidate is used; tp.exeat == kExeatCalls runs the call transform on every block.
//
// kesto09b reuses these rules and parameter rows under 1.0's names (gen09b/profiles.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/detect.h"
#include "core/signatures.h"

namespace gen08c_09 {

struct TypeProfile09 {
  std::string_view name;  // printed as it stands, trailing blanks included
  uint32_t lzback;        // the hashed word's low byte is the one lzback before the unit
  uint32_t lzshift;       // the hashed word is shifted right by this
  uint32_t lzctx;         // preceding bytes that must agree before a candidate is used
  int exeat;              // kesto::Exeat
};

constexpr int kTypeCount09 = 13;

inline constexpr TypeProfile09 kProfiles09[kTypeCount09] = {
    // name              lzback lzshift lzctx exeat
    {"Default",               2, 0, 2, kesto::kExeatNone},        // 0
    {"LOG file",              2, 5, 3, kesto::kExeatNone},        // 1
    {"IMAGE BMP",             2, 6, 2, kesto::kExeatNone},        // 2
    {"Dictionary",            2, 8, 2, kesto::kExeatDictionary},  // 3 (lzback, lzshift unused)
    {"EXE file ",             2, 2, 2, kesto::kExeatCalls},       // 4
    {"Help file ",            2, 0, 2, kesto::kExeatNone},        // 5
    {"DOC file ",             3, 0, 2, kesto::kExeatNone},        // 6
    {"Acrobat Reader ",       2, 4, 2, kesto::kExeatNone},        // 7
    {"IMAGE JPEG ",           2, 4, 1, kesto::kExeatNone},        // 8
    {"Text ",                 2, 4, 3, kesto::kExeatNone},        // 9
    {"ISO image ",            2, 0, 2, kesto::kExeatNone},        // 10
    {"Wave Audio ",           2, 2, 2, kesto::kExeatNone},        // 11
    {"Save game ",            2, 1, 2, kesto::kExeatNone},        // 12
};

// Content signatures first, then extensions; an extension overrides a signature, no match
// gives 0. The signatures begin with different bytes and the spellings are all different, so
// at most one of each kind matches.
inline constexpr kesto::SignatureRule kSignatures09[] = {
    {kesto::signatures::kBitmap, 2},
    {kesto::signatures::kMzExecutable, 4},
    {kesto::signatures::kPdf, 7},
    {kesto::signatures::kWinHelp, 5},
    {kesto::signatures::kOleCompound, 6},
    {kesto::signatures::kJfif, 8},
    {kesto::signatures::kRiff, 11},
    {kesto::signatures::kDoomSave, 12},
};

inline constexpr kesto::ExtensionRule kExtensions09[] = {
    {"log LOG", 1},
    {"bmp BMP", 2},
    {"PNG", 2},
    {"dic DIC", 3},
    {"exe EXE dll DLL", 4},
    {"hlp HLP", 5},
    {"doc DOC", 6},
    {"xls XLS", 6},
    {"pdf PDF", 7},
    {"jpg JPG", 8},
    {"txt TXT", 9},
    {"iso ISO", 10},
    {"wav WAV", 11},
    {"save SAVE", 12},
};

inline constexpr kesto::DetectionRules kRules09 =
    kesto::detectionRules(kSignatures09, kExtensions09);

inline constexpr kesto::ProfileTable<TypeProfile09> kProfileTable09 =
    kesto::profileTable(kProfiles09, kRules09);

}  // namespace gen08c_09
