// Type profiles of kesto10: fourteen sets of model and match-stage parameters, chosen once per
// run and fixed for all blocks.
//
// Compression:   int type = kProfileTable.detectf(block, blockLength, extension);  // first block
//                const TypeProfile& tp = kProfiles[type];
//                write `type` as the type byte; print tp.name followed by "\n".
// Decompression: const TypeProfile& tp = kProfileTable.storedProfile(code, archiveName);
//                (a code outside the table is a damaged archive); print tp.name and "\n".
//
// Then: literal clone threshold = tp.multiplier * fct; tp.lz switches the match stage, tp.avan is
// its step, tp.lzctx the context bytes that must agree; tp.exeat == kExeatCalls runs the call
// transform on every block, kExeatDictionary selects the two-byte match hash.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/detect.h"
#include "core/signatures.h"
#include "gen09b/profiles.h"

namespace gen10 {

using kesto::Exeat;
using kesto::kExeatCalls;
using kesto::kExeatDictionary;
using kesto::kExeatNone;

struct TypeProfile {
  std::string_view name;  // printed as it stands, leading and trailing blanks included
  int multiplier;         // literal brain's clone threshold starts at multiplier * fct
  int lz;                 // 1: the match stage tries matches; 0: every unit is a literal
  uint32_t avan;          // LZ step: bytes per match length step (0 when lz is 0)
  uint32_t lzctx;         // preceding bytes that must agree before a match is tried
  int exeat;              // Exeat
};

constexpr int kTypeCount = 14;

// 0.9B's names, and one more.
using gen09b::kTypeNames;

inline constexpr TypeProfile kProfiles[kTypeCount] = {
    // name          mult lz avan lzctx exeat
    {kTypeNames[0],     3, 1,  6, 3, kExeatNone},        //  0 " Default"
    {kTypeNames[1],     1, 1, 24, 3, kExeatNone},        //  1 " LOG file"
    {kTypeNames[2],     2, 0,  0, 2, kExeatNone},        //  2 " IMAGE BMP"
    {kTypeNames[3],     3, 1,  1, 1, kExeatDictionary},  //  3 " Dictionary"
    {kTypeNames[4],     2, 1,  2, 2, kExeatCalls},       //  4 " EXE file "
    {kTypeNames[5],     3, 1,  3, 2, kExeatNone},        //  5 " Help file "
    {kTypeNames[6],     3, 1,  4, 2, kExeatNone},        //  6 " DOC file "
    {kTypeNames[7],    12, 1,  2, 2, kExeatNone},        //  7 " Acrobat Reader "
    {kTypeNames[8],    12, 0,  0, 1, kExeatNone},        //  8 " IMAGE JPEG "
    {kTypeNames[9],     1, 1, 12, 3, kExeatNone},        //  9 " Text "
    {kTypeNames[10],    3, 1,  2, 2, kExeatNone},        // 10 " ISO image "
    {kTypeNames[11],    3, 0,  0, 2, kExeatNone},        // 11 " Wave Audio "
    {kTypeNames[12],    3, 0,  0, 2, kExeatNone},        // 12 " Save game "
    {" PGM Image ",     9, 0,  0, 2, kExeatNone},        // 13
};

// Content signatures first, then extensions; the last match wins, no match gives 0.
inline constexpr kesto::SignatureRule kSignatures[] = {
    {kesto::signatures::kBitmap, 2},
    {kesto::signatures::kMzExecutable, 4},
    {kesto::signatures::kPdf, 7},
    {kesto::signatures::kWinHelp, 5},
    {kesto::signatures::kOleCompound, 6},
    {kesto::signatures::kJfif, 8},
    {kesto::signatures::kRiff, 11},
    {kesto::signatures::kDoomSave, 12},
    {kesto::signatures::kId3v23, 8},
    {kesto::signatures::kPgm, 13},
};

inline constexpr kesto::ExtensionRule kExtensions[] = {
    {"log LOG", 1},
    {"bmp BMP", 2},
    {"PNG", 2},
    {"dic DIC", 3},
    {"exe EXE", 4},
    {"hlp HLP", 5},
    {"doc DOC xls XLS", 6},
    {"pdf PDF", 7},
    {"jpg JPG", 8},
    {"dll DLL", 4},
    {"txt TXT lng LNG asc ASC c C cc CC cxx CXX cpp CPP h H bas BAS", 9},
    {"iso ISO", 10},
    {"wav WAV", 11},
    {"save SAVE", 12},
    {"wma WMA mp3 MP3 mp2 MP2 m2a M2A aac AAC vob VOB", 8},
    {"PGM", 13},
    {"aif AIF", 11},
    {"pps PPS", 6},
    {"tar TAR", 10},
};

inline constexpr kesto::ProfileTable<TypeProfile> kProfileTable =
    kesto::profileTable(kProfiles, kesto::detectionRules(kSignatures, kExtensions));

}  // namespace gen10
