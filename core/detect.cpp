/*
 * Picks a type code by scanning the rule tables to their end, with the signature result handed to
 * the extension scan as its fallback.
 */
#include "core/detect.h"

#include <cstring>

namespace kesto {

bool signatureMatches(const Signature& s, const uint8_t* data, size_t size) {
  for (const BytePattern& part : s.parts) {
    // A defaulted part has a null data pointer, which memcmp must not receive even for zero bytes.
    if (part.bytes.empty()) continue;
    // Comparing size with offset first keeps the unsigned subtraction from wrapping, as 3 - 4
    // would.
    if (size < part.offset || size - part.offset < part.bytes.size()) return false;
    if (std::memcmp(data + part.offset, part.bytes.data(), part.bytes.size()) != 0) return false;
  }
  return true;
}

bool extensionMatches(const ExtensionRule& r, std::string_view extension) {
  std::string_view rest = r.spellings;
  while (!rest.empty()) {
    // For "TXT" in "txt TXT", the first spelling fails, four characters are dropped, and the rest
    // matches whole.
    size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == extension) return true;
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  return false;
}

int signatureType(const DetectionRules& rules, const uint8_t* data, size_t size, int none) {
  int type = none;
  for (size_t k = 0; k < rules.signatureCount; ++k)
    if (signatureMatches(rules.signatures[k].signature, data, size))
      type = rules.signatures[k].type;
  return type;
}

int extensionType(const DetectionRules& rules, std::string_view extension, int none) {
  int type = none;
  for (size_t k = 0; k < rules.extensionCount; ++k)
    if (extensionMatches(rules.extensions[k], extension)) type = rules.extensions[k].type;
  return type;
}

int detectType(const DetectionRules& rules, const uint8_t* data, size_t size,
               std::string_view extension, int none) {
  int type = signatureType(rules, data, size, none);
  return extensionType(rules, extension, type);
}

}  // namespace kesto
