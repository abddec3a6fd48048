// Console texts of kesto08 and kesto08b, byte for byte. Usage lines keep their trailing blanks.
#pragma once

#include <string_view>

namespace gen08_08b::texts {

// Supplies the strings that the descriptors V08 and V08b in release.h choose between. Each release
// has its own banner, usage text and LZ-disabled ending, while the memory, limit and LZ-enabled
// pieces and the compression's closing line are shared. The settings and closing strings are
// printf-style formats, so their conversions must keep the number, order and types of the values
// supplied for them.
constexpr std::string_view kBanner08 =
    "Kesto v 0.8 VELD file compressor/archiver, DMC bit predictor\n"
    "and binary arithmetic coder with an LZP match stage\n";

constexpr std::string_view kBanner08b =
    "Kesto v 0.8b VELD file compressor/archiver, DMC bit predictor\n"
    "and binary arithmetic coder with an LZP match stage\n";

// The lower bound of 2 matches kMinMemsize in parseArgs: 1 would give 1,000,000 / 16 = 62,500
// slots, too few even for an initial graph of 256 columns by 255 rows (65,280 nodes). The two
// compress examples give argc 7 and 8, the counts parseArgs demands for LZ 0 and LZ 1.
constexpr std::string_view kUsage08 =
    "                Kesto v 0.8 VELD file compressor/archiver                  \n"
    "                              INSTRUCTION                                 \n"
    "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out       \n"
    "To decompress: kesto d input                                               \n"
    " memsize        -> write MBytes >=2 MB for DMC buffer 1MB=1.000.000 Bytes\n"
    " Limit          -> write [1-255]                                          \n"
    " LZ compression -> write [0-1] 0=disable  1=enable                        \n"
    " LZ step        -> write [1-255] (if enable LZ!)                          \n"
    " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)              \n"
    " Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)               \n"
    " Example decompress: Kesto d in \n";

// The title has one trailing blank fewer than 0.8's, which offsets the longer release name.
constexpr std::string_view kUsage08b =
    "                Kesto v 0.8b VELD file compressor/archiver                 \n"
    "                              INSTRUCTION                                 \n"
    "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out       \n"
    "To decompress: kesto d input                                               \n"
    " memsize        -> write MBytes >=2 MB for DMC buffer 1MB=1.000.000 Bytes\n"
    " Limit          -> write [1-255]                                          \n"
    " LZ compression -> write [0-1] 0=disable  1=enable                        \n"
    " LZ step        -> write [1-255] (if enable LZ!)                          \n"
    " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)              \n"
    " Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)               \n"
    " Example decompress: Kesto d in \n";

// Settings line of a compression, in pieces: memory, limit, then one of the LZ endings.
constexpr const char* kMemory = " memory=%d MBytes";
constexpr const char* kLimit = " limit=%d";
// Picked when lz is 1, with avan as the step; like both disabled endings, it carries the newline
// that ends the settings line.
constexpr const char* kLzEnabled = " LZ enabled step %d \n";
constexpr const char* kLzDisabled08 = " LZ disabled\n";
constexpr const char* kLzDisabled08b = " LZ disabled  \n";

// Closing lines; a 0.8 restore says what it did, a 0.8b restore prints the compression's words.
constexpr const char* kCompressed = "%s (%ld bytes) compress to %s (%ld bytes) in %1.2f s.\n";
// Release::seconds yields a double, as %1.2f needs: 1234 ms becomes 1.234 and prints as 1.23.
constexpr const char* kDecompressed = "%s (%ld bytes) decompress to %s (%ld bytes) in %1.2f s.\n";

}  // namespace gen08_08b::texts
