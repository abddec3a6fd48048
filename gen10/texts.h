// Console texts of kesto10, byte for byte. The banner and the usage text are 74-column lines;
// the trailing blanks are part of them.
//
// The counters of the progress lines are printed at full width: for files under 2 GiB the
// output is what the 32-bit "%d" fields print.
#pragma once

#include <cinttypes>
#include <string_view>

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

// Progress lines: each overwrites the previous one.
constexpr const char* kPack = "pack %s %" PRIu64 " to %" PRIu64 " %dKB/s. ratio %f\r";
constexpr const char* kUnpack = "unpack %s to %s %" PRIu64 " / %" PRIu64 " bytes\r";

constexpr const char* kClosing = "%s (%ld) to %s (%ld ) in %1.2f s. %dKB/s.\n";

}  // namespace gen10::texts
