// Console texts of kesto09b, byte for byte. The banner and the usage text are 74-column lines;
// the trailing blanks are part of them. kesto10 prints the same progress and closing lines.
//
// The counters of the progress lines are printed at full width: for files under 2 GiB the
// output is what the 32-bit "%d" fields print.
#pragma once

#include <cinttypes>
#include <string_view>

namespace gen09b::texts {

constexpr std::string_view kBanner =
    "               _________________________________________                  \n"
    "              |              KESTO v. 0.9B              |                 \n"
    "              |      VELD file compressor/archiver      |                 \n"
    "              |_________________________________________|                 \n"
    "                Full CPU compatibility (Integer version)                  \n"
    "                                                                          \n";

constexpr std::string_view kUsage =
    "               _________________________________________                  \n"
    "              |              KESTO v. 0.9B              |                 \n"
    "              |      VELD file compressor/archiver      |                 \n"
    "              |_________________________________________|                 \n"
    "                             INSTRUCTIONS                                 \n"
    " To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out     \n"
    " To decompress: kesto d input                                             \n"
    " memsize        -> write MBytes [3-65535] VELD buffer                     \n"
    " Limit          -> write [1-255]                                          \n"
    " LZ compression -> write [0-1]  (0=disabled, 1=enabled)                   \n"
    " LZ step        -> write [1-255] (if enable LZP mode!)                    \n"
    " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)             \n"
    " Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)              \n"
    " Example decompress: Kesto d in                                           \n";

// Settings line of a compression, in pieces: memory, limit, then one of the two LZ endings. The
// type name follows on a line of its own.
constexpr const char* kMemory = " Memory=%d MBytes";
constexpr const char* kLimit = " set Limit=%d";
constexpr const char* kLzEnabled = " LZ enabled step %d \n";
constexpr const char* kLzDisabled = " LZ disabled  \n";

// Progress lines: each overwrites the previous one.
constexpr const char* kPack = "pack %s %" PRIu64 " to %" PRIu64 " %dKB/s. ratio %f\r";
constexpr const char* kUnpack = "unpack %s to %s %" PRIu64 " / %" PRIu64 " bytes\r";

constexpr const char* kClosing = "%s (%ld) to %s (%ld ) in %1.2f s. %dKB/s.\n";

}  // namespace gen09b::texts
