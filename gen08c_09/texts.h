// Console texts of kesto08c, kesto08d, kesto08e and kesto09, byte for byte. Banner lines are
// 64 columns, usage lines 74; the trailing blanks are part of them.
#pragma once

#include <string_view>

namespace gen08c_09::texts {

// The literals join into one string of three lines, each 64 columns and a newline, 195 characters
// in all. The title fills the 44 columns between the bars with one blank at either end, so a
// longer version number would push the right bar out of line.
constexpr std::string_view kBanner08c =
    "         ____________________________________________           \n"
    "        | Kesto v 0.8c VELD file compressor/archiver |          \n"
    "        |____________________________________________|          \n";

// Thirteen lines of 74 columns and a newline, 975 characters. The bracketed values are separate
// arguments although no blank is printed between them; the braces mark the step, given only when
// LZ is 1: "256 2 0" has none, "256 2 1 255" has step 255.
constexpr std::string_view kUsage08c =
    "              ____________________________________________                \n"
    "             | Kesto v 0.8c VELD file compressor/archiver |               \n"
    "             |____________________________________________|               \n"
    "                              INSTRUCTION                                 \n"
    "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out      \n"
    "To decompress: kesto d input                                              \n"
    " memsize        -> write MBytes [2-65535] VELD buffer                     \n"
    " Limit          -> write [1-255]                                          \n"
    " LZ compression -> write [0-1]  (0=disabled, 1=enabled)                   \n"
    " LZ step        -> write [1-255] (if enable LZP mode!)                    \n"
    " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)             \n"
    " Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)              \n"
    " Example decompress: Kesto d in                                           \n";

// Differs from kBanner08c in the version letter alone, so the frame keeps its width.
constexpr std::string_view kBanner08d =
    "         ____________________________________________           \n"
    "        | Kesto v 0.8d VELD file compressor/archiver |          \n"
    "        |____________________________________________|          \n";

// A separate copy of kUsage08c with the letter d, so a change to the shared wording has to be
// repeated in each text.
constexpr std::string_view kUsage08d =
    "              ____________________________________________                \n"
    "             | Kesto v 0.8d VELD file compressor/archiver |               \n"
    "             |____________________________________________|               \n"
    "                              INSTRUCTION                                 \n"
    "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out      \n"
    "To decompress: kesto d input                                              \n"
    " memsize        -> write MBytes [2-65535] VELD buffer                     \n"
    " Limit          -> write [1-255]                                          \n"
    " LZ compression -> write [0-1]  (0=disabled, 1=enabled)                   \n"
    " LZ step        -> write [1-255] (if enable LZP mode!)                    \n"
    " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)             \n"
    " Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)              \n"
    " Example decompress: Kesto d in                                           \n";

// "0.8e" is as long as "0.8c" and "0.8d", so the padding is the same in all three banners.
constexpr std::string_view kBanner08e =
    "         ____________________________________________           \n"
    "        | Kesto v 0.8e VELD file compressor/archiver |          \n"
    "        |____________________________________________|          \n";

// Arguments, ranges and examples are those of kUsage08c and kUsage08d; only the version letter
// tells the three apart.
constexpr std::string_view kUsage08e =
    "              ____________________________________________                \n"
    "             | Kesto v 0.8e VELD file compressor/archiver |               \n"
    "             |____________________________________________|               \n"
    "                              INSTRUCTION                                 \n"
    "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out      \n"
    "To decompress: kesto d input                                              \n"
    " memsize        -> write MBytes [2-65535] VELD buffer                     \n"
    " Limit          -> write [1-255]                                          \n"
    " LZ compression -> write [0-1]  (0=disabled, 1=enabled)                   \n"
    " LZ step        -> write [1-255] (if enable LZP mode!)                    \n"
    " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)             \n"
    " Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)              \n"
    " Example decompress: Kesto d in                                           \n";

// "0.9" is one character shorter than "0.8e", so a second blank before the right bar keeps the
// frame closed. The fourth, blank line brings the length to 4 · 65 = 260 characters.
constexpr std::string_view kBanner09 =
    "         ____________________________________________           \n"
    "        | Kesto v 0.9 VELD file compressor/archiver  |          \n"
    "        |____________________________________________|          \n"
    "                                                                \n";

// The printed ranges fit the archive fields in release09.h: 65535 is the most two bytes of memsize
// hold, 255 the most the one-byte limit and step hold. The command lines start with a blank,
// unlike the 0.8 texts, and give up one trailing blank to stay at 74 columns.
constexpr std::string_view kUsage09 =
    "              ____________________________________________                \n"
    "             | Kesto v 0.9 VELD file compressor/archiver  |               \n"
    "             |____________________________________________|               \n"
    "                             INSTRUCTIONS                                 \n"
    " To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out     \n"
    " To decompress: kesto d input                                             \n"
    " memsize        -> write MBytes [2-65535] VELD buffer                     \n"
    " Limit          -> write [1-255]                                          \n"
    " LZ compression -> write [0-1]  (0=disabled, 1=enabled)                   \n"
    " LZ step        -> write [1-255] (if enable LZP mode!)                    \n"
    " Example   compress: Kesto c 256 2 0 in out     (LZ disabled)             \n"
    " Example   compress: Kesto c 256 2 1 255 in out (LZ enabled)              \n"
    " Example decompress: Kesto d in                                           \n";

// Settings line of a compression, in pieces: memory, limit, then one of the two LZ endings.
constexpr const char* kMemory = "Memory=%d MBytes";
// Starts with a blank to stand apart from "MBytes" and has no newline; the LZ ending closes the
// line.
constexpr const char* kLimit = " Limit=%d";
// Takes the step as its argument: memsize 256, limit 2 and step 255 give "Memory=256 MBytes
// Limit=2 LZ enabled step 255".
constexpr const char* kLzEnabled = " LZ enabled step %d \n";
// Has no conversion, as there is no step to print without LZ.
constexpr const char* kLzDisabled = " LZ disabled  \n";

// Progress lines: each overwrites the previous one.
constexpr const char* kPackLiterals = "pack %s %d bytes to %s %d bytes, ratio %f\r";
// Takes one name, two counts and the ratio, while kPackLiterals takes a second name between the
// counts, so the two formats cannot share an argument list.
constexpr const char* kPackMatches = "pack %s %d to %d bytes, ratio %f\r";
// The speed, an int, comes before the ratio, a double; swapping them would make printf read the
// wrong types.
constexpr const char* kPack09 = "pack %s %d to %d %dKB/s. ratio %f\r";
// Gives the position out of the total instead of a ratio, for example "500 / 1000 bytes".
constexpr const char* kUnpack = "unpack %s to %s %d / %d bytes\r";

// Closing lines; a restore prints the same words ("compress to" included).
constexpr const char* kClosing08 = "%s (%ld bytes) compress to %s (%ld bytes) in %1.2f s.\n";
// Takes a sixth argument, the int speed, which kClosing08 lacks. Seconds are rounded to two
// decimals, so 3.456 prints as 3.46.
constexpr const char* kClosing09 = "%s (%ld) to %s (%ld ) in %1.2f s. %dKB/s.\n";

}  // namespace gen08c_09::texts
