/*
 * Holds the banner and usage texts of the two releases as constants with internal linkage and
 * hands out a table row by release number. Adjacent literals join into one view, and literals last
 * for the whole run, so a view taken from them stays valid.
 */
#include "gen05b_06/settings.h"

namespace gen05b_06 {

namespace {

constexpr std::string_view kBanner05b =
    "Kesto v 0.5b VELD+LZP file compressor/archiver, two DMC brains and an LZP stage\n"
    "Dynamic Markov coding with a carry-less binary arithmetic coder\n";

constexpr std::string_view kBanner06 =
    "Kesto v 0.6 VELD+LZP file compressor/archiver, two DMC brains and an LZP stage\n"
    "Dynamic Markov coding with a carry-less binary arithmetic coder\n";

// Trailing blanks are part of the lines.
constexpr std::string_view kUsage05b =
    "Kesto v 0.5b file compressor/archiver, \n"
    "                              INSTRUCTION                                       \n"
    "To compress:   kesto c [memsize][limit][lenght][enable lz] {[lz step]} in out \n"
    "To decompress: kesto d input output\n"
    " memsize = digit Bytes for DMC buffer                          \n"
    " Limit   = digit [1-255]                                       \n"
    " Length  = digit [1-255]                                       \n"
    " LZ compression  = digit [0-1] 0=disable  1=enable             \n"
    " LZ step = digit [1-255] (if enable LZ!)                       \n"
    " Example compress: Kesto c 100000000 1 7 0 in out     (LZ disabled) \n"
    " Example compress: Kesto c 100000000 1 7 1 255 in out (LZ enabled)\n";

// There is no length line here because 0.6 takes no clone margin, which moves the LZ switch from
// argument 5 to 4. The parser wants argc to be 4 + 3 + lz: "c 256 2 1 255 in out" gives 8 with the
// program name, and 256 becomes a pool of 256,000,000 bytes.
constexpr std::string_view kUsage06 =
    "Kesto v 0.6 file compressor/archiver, \n"
    "                              INSTRUCTION                                       \n"
    "To compress:   kesto c [memsize][limit][enable lz]{[lz step]} in out \n"
    "To decompress: kesto d input output\n"
    " memsize        -> write MBytes for DMC buffer 1MB=1.000.000 Bytes\n"
    " Limit          -> write [1-255]                                  \n"
    " LZ compression -> write [0-1] 0=disable  1=enable                \n"
    " LZ step        -> write [1-255] (if enable LZ!)                  \n"
    " Example compress: Kesto c 256 2 0 in out     (LZ disabled) \n"
    " Example compress: Kesto c 256 2 1 255 in out (LZ enabled)\n";

// Row order is fixed by kRelease in the generation traits: 0 for Gen05b, 1 for Gen06.
const Release kReleases[] = {
    {kBanner05b, kUsage05b},  // 0.5b
    {kBanner06, kUsage06},    // 0.6
};

}  // namespace

// The index is used unchecked, so it must be 0 or 1; the reference points into static storage.
const Release& releaseRow(int release) { return kReleases[release]; }

}  // namespace gen05b_06
