// Type detection scaffolding shared by the generations that choose a type profile.
//
// A generation supplies two tables: content signature rules, tested in order on the first bytes
// of the first block, and extension rules, tested in order after all signatures on the extension
// of the file name (see core/name_record.h). Every matching rule overwrites the type chosen so
// far, so the last match wins (an extension overrides a signature) and no match leaves `none`.
// The signatures themselves are named once in core/signatures.h; a table says which type each
// one selects:
//
//   constexpr SignatureRule kSignatures[] = {{signatures::kBitmap, 2}, ...};
//   constexpr ExtensionRule kExtensions[] = {{"log LOG", 1}, ...};
//   constexpr DetectionRules kRules = detectionRules(kSignatures, kExtensions);
//   int type = detectType(kRules, block, blockLength, extension);   // 0 when nothing matches
//
// A generation that applies only one kind of rule calls signatureType or extensionType. The
// returned value is the table's type code (a profile index); `none` lets a caller that must know
// "no rule matched" pass, say, -1.
//
// A release binds its profiles and rules once in a ProfileTable, which is what its driver calls:
//
//   constexpr ProfileTable<TypeProfile> kProfileTable = profileTable(kProfiles, kRules);
//   int type = kProfileTable.detectf(block, blockLength, extension);      // compressing
//   const TypeProfile& tp = kProfileTable.storedProfile(code, archiveName);  // decompressing
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace kesto {

// A profile's transform mode (`exeat`): a profile field from 0.8b on, the dictionary mode only
// from 0.9 on.
enum Exeat : int {
  kExeatNone = 0,
  kExeatCalls = 1,       // executable: call-address transform on every block
  kExeatDictionary = 2,  // dictionary: match hash of the two preceding bytes' top bits
};

// `bytes` must equal the data at `offset` .. offset + bytes.size() - 1. Write byte strings as
// std::string_view literals with an explicit length when they hold NULs ("MZ\x90\0\3\0\0\0"sv).
struct BytePattern {
  uint8_t offset = 0;
  std::string_view bytes;  // empty: unused part
};

// The fixed bytes of a file format. All parts must hold. A part that would read past the end of
// a short first block fails, so a signature never matches on bytes the file does not have.
struct Signature {
  static constexpr int kMaxParts = 2;
  constexpr Signature(BytePattern first, BytePattern second = {}) : parts{first, second} {}
  BytePattern parts[kMaxParts];
};

struct SignatureRule {
  Signature signature;
  int type;
};

// The whole extension compared, case-sensitive, with each spelling; `spellings` lists them
// separated by single blanks ("txt TXT c C").
struct ExtensionRule {
  std::string_view spellings;
  int type;
};

struct DetectionRules {
  const SignatureRule* signatures = nullptr;
  size_t signatureCount = 0;
  const ExtensionRule* extensions = nullptr;
  size_t extensionCount = 0;
};

template <size_t S, size_t E>
constexpr DetectionRules detectionRules(const SignatureRule (&signatures)[S],
                                        const ExtensionRule (&extensions)[E]) {
  return DetectionRules{signatures, S, extensions, E};
}

// For the generations that look at the name only.
template <size_t E>
constexpr DetectionRules detectionRules(const ExtensionRule (&extensions)[E]) {
  return DetectionRules{nullptr, 0, extensions, E};
}

bool signatureMatches(const Signature& s, const uint8_t* data, size_t size);
bool extensionMatches(const ExtensionRule& r, std::string_view extension);

// Type of the last matching signature, or `none`.
int signatureType(const DetectionRules& rules, const uint8_t* data, size_t size, int none = 0);
// Type of the last matching extension rule, or `none`.
int extensionType(const DetectionRules& rules, std::string_view extension, int none = 0);
// Signatures first, then extensions; the last match wins.
int detectType(const DetectionRules& rules, const uint8_t* data, size_t size,
               std::string_view extension, int none = 0);

// One release's type profiles with the rules that choose among them.
template <class Profile>
struct ProfileTable {
  const Profile* profiles = nullptr;
  size_t count = 0;
  DetectionRules rules;

  // Type code for a file whose first block is data[0..size) and whose name has `extension`
  // (the text after the first '.'); 0 when no rule matches.
  int detectf(const uint8_t* data, size_t size, std::string_view extension) const {
    return detectType(rules, data, size, extension);
  }

  // The profile of a type code read from an archive; a code outside the table is damage.
  const Profile& storedProfile(int code, const std::string& archiveName) const {
    if (code < 0 || static_cast<size_t>(code) >= count)
      failDamaged(archiveName, "unknown type code");
    return profiles[code];
  }
};

template <class Profile, size_t N>
constexpr ProfileTable<Profile> profileTable(const Profile (&profiles)[N], DetectionRules rules) {
  return ProfileTable<Profile>{profiles, N, rules};
}

}  // namespace kesto
