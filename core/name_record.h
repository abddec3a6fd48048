// NameRecord: the stored file name of an archive, one length byte L (0..255) followed by L name
// bytes, no terminator. Every generation that stores a name uses this form.
//
// Compression (driver order: validate, then act):
//   checkNameFits(inName);                        // before the archive is created
//   ...create the archive, write the header fields...
//   std::string ext = writename(out, inName);     // the name exactly as typed
//
// Decompression:
//   StoredName sn = readname(archive);            // damaged / same-file checks, nothing created yet
//   std::fputs(nameLine(sn).c_str(), stdout);     // "name=<stored> \n"
//   ByteWriter out = createStoredOutput(sn);      // system error report if it cannot be created
//
// The extension (text after the FIRST '.', all of it; empty without a dot) drives type detection.
// On decompression it is taken from the name as stored, so both directions see the same text; the
// only rewrite applied for safety is dropping leading '/', which never touches the text after a
// dot, so the extension of `stored` and of `path` are always equal. The console line and the
// closing line show the name as stored, as the format prints it.
#pragma once

#include <string>
#include <string_view>

#include "core/byte_io.h"

namespace kesto {

// Longest name the length byte can hold.
constexpr size_t kMaxStoredName = 255;

// Text after the first '.' of `name` (later dots included); empty when there is none.
// "data.tar" -> "tar", "archive.tar.gz" -> "tar.gz", "./file.txt" -> "/file.txt".
std::string extensionOf(std::string_view name);

// Refuses (failRefused naming the file) a name longer than the length byte can hold, and one
// that readname would refuse (empty once leading '/' are dropped, or with a ".." component).
// Call it before the archive is created.
void checkNameFits(const std::string& name);

// Writes the length byte and the name bytes; returns the extension of `name`. The name must have
// passed checkNameFits.
std::string writename(ByteWriter& out, const std::string& name);

struct StoredName {
  std::string stored;     // the bytes of the record, as stored: printed and used for the extension
  std::string path;       // where the output is created: `stored` relative to the current folder
  std::string extension;  // extensionOf(stored)
};

// Reads a NameRecord and decides where its file goes. Throws failDamaged (naming the archive)
// when the record ends early, or the name is empty once leading '/' are dropped, holds a ".."
// component, or holds a NUL byte (the compressor never stores one); failRefused when the name
// is the archive being read. Creates nothing.
// kUnchecked reads the record only (for a restore to a name the user gives, and for reports):
// `path` is then `stored` without its leading '/' and nothing is refused.
enum class NameCheck { kSafe, kUnchecked };
StoredName readname(ByteReader& archive, NameCheck check = NameCheck::kSafe);
// Why readname would refuse `stored` as a restore's name; empty when it would not (the check
// against the archive being read aside).
std::string storedNameProblem(const std::string& stored);

// The stored-name line: "name=" + the stored name, control bytes escaped (escapedText) + " \n".
std::string nameLine(const StoredName& name);

// Creates the output under the safe path, making its missing folders (inside the current folder,
// as tar does; an existing folder is used as it is). No symbolic link is followed: a name through
// a linked folder is refused, and a link in the name's place is replaced by the file. A failure
// throws the system error report for that name.
ByteWriter createStoredOutput(const StoredName& name);

}  // namespace kesto
