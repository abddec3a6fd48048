// The content signatures that the type-detecting generations know, each once, under the name of
// the format it marks. A release's rule table lists the ones it applies and the type each
// selects (core/detect.h); the byte strings are those the formats begin with.
#pragma once

#include <string_view>

#include "core/detect.h"

namespace kesto::signatures {

using namespace std::string_view_literals;

inline constexpr Signature kBitmap{{0, "BM"sv}};                     // Windows bitmap
inline constexpr Signature kMzExecutable{{0, "MZ\x90\0\x03\0\0\0"sv}};  // DOS/Windows program
inline constexpr Signature kPdf{{0, "%PDF"sv}};
inline constexpr Signature kWinHelp{{0, "\x3F\x5F\x03\0"sv}};        // Windows help file
inline constexpr Signature kOleCompound{{0, "\xD0\xCF\x11\xE0"sv}};  // Office document
inline constexpr Signature kJfif{{0, "\xFF\xD8\xFF\xE0"sv}, {6, "JFIF"sv}};  // JPEG
inline constexpr Signature kRiff{{0, "RIFF"sv}};                     // WAVE audio and kin
inline constexpr Signature kDoomSave{{0, "\x06"sv}, {4, "DOOM "sv}};
inline constexpr Signature kId3v23{{0, "ID3\x03"sv}};                // tagged MP3
inline constexpr Signature kPgm{{0, "P5\n7"sv}};                     // binary grey map

}  // namespace kesto::signatures
