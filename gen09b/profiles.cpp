/*
 * Turns a file's bytes and extension into a type code, and a type code into its profile. detectf
 * does the first through kRules, built at compile time from the two tables; storedProfile does the
 * second through kProfiles, where code n is row n, so both tables must keep to those codes.
 */
#include "gen09b/profiles.h"

#include "core/detect.h"

namespace gen09b {

namespace {

using namespace std::string_view_literals;
using kesto::ExtensionRule;
using kesto::Signature;

// The first eight signatures of kesto10; ID3 and P5 are not known yet.
constexpr Signature kSignatures[] = {
    {{{0, "BM"sv}}, 2},
    {{{0, "MZ\x90\0\x03\0\0\0"sv}}, 4},
    {{{0, "%PDF"sv}}, 7},
    {{{0, "\x3F\x5F\x03\0"sv}}, 5},
    {{{0, "\xD0\xCF\x11\xE0"sv}}, 6},
    {{{0, "\xFF\xD8\xFF\xE0"sv}, {6, "JFIF"sv}}, 8},
    {{{0, "RIFF"sv}}, 11},
    {{{0, "\x06"sv}, {4, "DOOM "sv}}, 12},
};

// Codes 1, 3, 9 and 10 stand in this table but in no signature.
constexpr ExtensionRule kExtensions[] = {
    {"log LOG", 1},
    {"bmp BMP", 2},
    {"PNG", 2},
    {"dic DIC", 3},
    {"exe EXE", 4},
    {"hlp HLP", 5},
    {"doc DOC", 6},
    {"xls XLS", 6},
    {"pdf PDF", 7},
    {"jpg JPG", 8},
    {"dll DLL", 4},
    {"txt TXT", 9},
    {"iso ISO", 10},
    {"wav WAV", 11},
    {"save SAVE", 12},
};

constexpr kesto::DetectionRules kRules = kesto::detectionRules(kSignatures, kExtensions);

}  // namespace

int detectf(const uint8_t* data, size_t size, std::string_view extension) {
  return kesto::detectType(kRules, data, size, extension);
}

const TypeProfile& storedProfile(int code, const std::string& archiveName) {
  return kesto::storedProfileOf(kProfiles, code, archiveName);
}

}  // namespace gen09b
