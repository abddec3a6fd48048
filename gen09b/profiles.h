// Type profiles of kesto09b: 0.9's thirteen sets of match-hash parameters and 0.9's detection
// rules (gen08c_09/profiles.h), printed under names of their own, which begin with a blank (1.0
// keeps them and adds one). The type code is stored in the archive and restoring uses it without
// detecting again.
//
// The command line, not the type, gives the clone limit and switches the match stage; a
// profile only says how the stage hashes and tests (when it is on) and whether the call
// transform runs: the table index is 0.9's hash (gen08c_09/lzp_hash.h) of lzback and lzshift,
// or its dictionary hash when exeat is kExeatDictionary; lzctx bytes must agree.
#pragma once

#include <string_view>

#include "core/detect.h"
#include "gen08c_09/profiles.h"

namespace gen09b {

using TypeProfile = gen08c_09::TypeProfile09;

constexpr int kTypeCount = gen08c_09::kTypeCount09;

// Printed as they stand, leading and trailing blanks included.
inline constexpr std::string_view kTypeNames[kTypeCount] = {
    " Default",         // 0
    " LOG file",        // 1
    " IMAGE BMP",       // 2
    " Dictionary",      // 3
    " EXE file ",       // 4
    " Help file ",      // 5
    " DOC file ",       // 6
    " Acrobat Reader ", // 7
    " IMAGE JPEG ",     // 8
    " Text ",           // 9
    " ISO image ",      // 10
    " Wave Audio ",     // 11
    " Save game ",      // 12
};

namespace detail {
// 0.9's row of `code` under 0.9B's name of the same code.
constexpr TypeProfile renamed(int code) {
  TypeProfile p = gen08c_09::kProfiles09[code];
  p.name = kTypeNames[code];
  return p;
}
}  // namespace detail

inline constexpr TypeProfile kProfiles[kTypeCount] = {
    detail::renamed(0),  detail::renamed(1),  detail::renamed(2),  detail::renamed(3),
    detail::renamed(4),  detail::renamed(5),  detail::renamed(6),  detail::renamed(7),
    detail::renamed(8),  detail::renamed(9),  detail::renamed(10), detail::renamed(11),
    detail::renamed(12),
};

inline constexpr kesto::ProfileTable<TypeProfile> kProfileTable =
    kesto::profileTable(kProfiles, gen08c_09::kRules09);

}  // namespace gen09b
