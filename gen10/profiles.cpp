/*
 * Picks a type code from a block's bytes and its file extension, and turns a stored code back into
 * its profile, so the codes in both tables must stay in step with the order of kProfiles.
 */
#include "gen10/profiles.h"

#include "core/detect.h"

namespace gen10 {

namespace {

using namespace std::string_view_literals;
using kesto::ExtensionRule;
using kesto::Signature;

// The sv suffix keeps the zero bytes inside a pattern, where a plain C string would end at the
// first.
constexpr Signature kSignatures[] = {
    {{{0, "BM"sv}}, 2},
    {{{0, "MZ\x90\0\x03\0\0\0"sv}}, 4},
    {{{0, "%PDF"sv}}, 7},
    {{{0, "\x3F\x5F\x03\0"sv}}, 5},
    {{{0, "\xD0\xCF\x11\xE0"sv}}, 6},
    {{{0, "\xFF\xD8\xFF\xE0"sv}, {6, "JFIF"sv}}, 8},
    {{{0, "RIFF"sv}}, 11},
    {{{0, "\x06"sv}, {4, "DOOM "sv}}, 12},
    {{{0, "ID3\x03"sv}}, 8},
    {{{0, "P5\n7"sv}}, 13},
};

// Formats share a profile by code: mp3 and vob get 8, whose lz of 0 codes every unit as a literal.
constexpr ExtensionRule kExtensions[] = {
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

constexpr kesto::DetectionRules kRules = kesto::detectionRules(kSignatures, kExtensions);

}  // namespace

int detectf(const uint8_t* data, size_t size, std::string_view extension) {
  return kesto::detectType(kRules, data, size, extension);
}

const TypeProfile& storedProfile(int code, const std::string& archiveName) {
  return kesto::storedProfileOf(kProfiles, code, archiveName);
}

}  // namespace gen10
