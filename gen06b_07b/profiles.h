// The type profiles of 0.6c to 0.7b: the extension of the name (as typed when compressing, as
// stored when restoring) picks the seven parameters of the match stage's context; nothing is
// stored. 0.6b has one fixed context, kFixed06b.
//
// With b1, b2, b3 the three bytes before a position, nearest first:
//   rc1 = (b1 >> di1) + (((b2 >> di2) * esis1) << el2) + (((b3 >> di3) * esis2) << el3)
// the index of the match table (and of dct in 0.6c); every row keeps it below 2^24. 0.7b places
// brain2 on node rcx, the same sum with the third byte always shifted by 4 (below 2^20).
//
// Lookup: profileOf(table, extension) — the whole extension equal to one spelling of a row; no
// match (mixed case, longer extensions, none) gives row 0, the default, which prints nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/detect.h"

namespace gen06b_07b {

struct Profile {
  std::string_view name;  // printed as it stands, trailing blanks included; empty: nothing
  uint32_t di1, di2, di3;
  uint32_t el2, el3;
  uint32_t esis1, esis2;
  bool executable;  // from 0.7 on, the call transform runs on every block
};

inline constexpr Profile kFixed06b = {"", 0, 0, 0, 8, 16, 1, 1, false};

// The extensions of both tables, one row each, in the tables' order (row k + 1).
inline constexpr kesto::ExtensionRule kExtensions[] = {
    {"log LOG", 1}, {"bmp BMP", 2}, {"dic DIC", 3}, {"exe EXE", 4},  {"hlp HLP", 5},  {"doc DOC", 6},
    {"pdf PDF", 7}, {"jpg JPG", 8}, {"dll DLL", 9}, {"txt TXT", 10}, {"iso ISO", 11},
};
inline constexpr kesto::DetectionRules kRules = kesto::detectionRules(kExtensions);

inline constexpr Profile kProfiles06c[] = {
    // name               di1 di2 di3 el2 el3 esis1 esis2 executable
    {"",                    0, 0, 4, 8, 16, 1, 1, false},
    {"LOG file",            4, 4, 4, 4, 8, 1, 1, false},
    {"IMAGE BMP",           4, 4, 4, 4, 8, 1, 1, false},
    {"Dictionary",          4, 4, 4, 4, 8, 1, 0, false},
    {"EXE file ",           4, 4, 4, 4, 8, 1, 1, true},
    {"Help file ",          4, 4, 4, 4, 8, 1, 1, false},
    {"DOC file ",           4, 4, 4, 4, 8, 1, 1, false},
    {"Acrobat Reader ",     4, 4, 4, 4, 8, 1, 1, false},
    {"IMAGE JPEG ",         4, 4, 4, 4, 8, 1, 1, false},
    {"EXE Library",         4, 4, 4, 4, 8, 1, 1, true},
    {"Text ",               4, 4, 4, 4, 8, 1, 0, false},
    {"ISO image ",          4, 4, 4, 4, 8, 1, 1, false},
};

inline constexpr Profile kProfiles07[] = {
    // name               di1 di2 di3 el2 el3 esis1 esis2 executable
    {"",                    0, 0, 4, 8, 16, 1, 1, false},
    {"LOG file",            0, 0, 0, 8, 16, 1, 1, false},
    {"IMAGE BMP",           4, 4, 4, 4, 8, 1, 1, false},
    {"Dictionary",          4, 4, 4, 4, 8, 1, 0, false},
    {"EXE file ",           4, 4, 4, 4, 8, 1, 1, true},
    {"Help file ",          0, 0, 0, 8, 16, 1, 1, false},
    {"DOC file ",           0, 0, 0, 8, 16, 1, 1, false},
    {"Acrobat Reader ",     4, 4, 4, 4, 8, 1, 1, false},
    {"IMAGE JPEG ",         4, 4, 4, 4, 8, 1, 1, false},
    {"EXE Library",         4, 4, 4, 4, 8, 1, 1, true},
    {"Text ",               4, 4, 4, 4, 8, 1, 0, false},
    {"ISO image ",          0, 0, 4, 8, 16, 1, 1, false},
};

constexpr size_t kProfileCount = sizeof(kProfiles07) / sizeof(kProfiles07[0]);
static_assert(sizeof(kProfiles06c) == sizeof(kProfiles07), "the same rows");
static_assert(sizeof(kExtensions) / sizeof(kExtensions[0]) + 1 == kProfileCount, "a rule a row");

// The row of table (0.6c or 0.7) that `extension` selects.
inline const Profile& profileOf(const Profile (&table)[kProfileCount],
                                std::string_view extension) {
  return table[kesto::extensionType(kRules, extension)];
}

// rc1 of position i >= 3 of `block`; di3 is the profile's for the table index and 4 for rcx.
inline uint32_t profileContext(const Profile& p, uint32_t di3, const uint8_t* block, uint32_t i) {
  const uint32_t b1 = block[i - 1], b2 = block[i - 2], b3 = block[i - 3];
  return (b1 >> p.di1) + (((b2 >> p.di2) * p.esis1) << p.el2) +
         (((b3 >> di3) * p.esis2) << p.el3);
}

}  // namespace gen06b_07b
