// Console texts of kesto10, byte for byte. The banner and the usage text are 74-column lines;
// the trailing blanks are part of them.
#pragma once

#include <string_view>

#include "gen09b/texts.h"

namespace gen10::texts {

constexpr std::string_view kBanner =
    "               _________________________________________                  \n"
    "              |              KESTO v. 1.0               |                 \n"
    "              |      VELD file compressor/archiver      |                 \n"
    "              |_________________________________________|                 \n"
    "                Full CPU compatibility (Integer version)                  \n"
    "                                                                          \n";

constexpr std::string_view kUsage =
    "               _________________________________________                  \n"
    "              |              KESTO v. 1.0               |                 \n"
    "              |      VELD file compressor/archiver      |                 \n"
    "              |_________________________________________|                 \n"
    "                             INSTRUCTIONS                                 \n"
    " To compress:   kesto c [memsize] in out                                  \n"
    " To decompress: kesto d input                                             \n"
    " memsize        -> write MBytes [55-65535] VELD buffer                    \n"
    " Example   compress: Kesto c 256  in out     (LZ disabled)                \n"
    " Example decompress: Kesto d in                                           \n";

// Settings line when compressing; the type name printed by detection completes it.
constexpr const char* kMemory = " Memory=%d MBytes - ";

// The progress and closing lines of kesto09b.
using gen09b::texts::kClosing;
using gen09b::texts::kPack;
using gen09b::texts::kUnpack;

}  // namespace gen10::texts
