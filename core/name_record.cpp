/*
 * Turns a file name into the archive's length-prefixed record and back, and settles which names
 * may be stored or restored. A compression runs checkNameFits before writename; a restore runs
 * readname, then hands its result to createStoredOutput. One component test serves both
 * directions, so a name that would leave the folder is refused in each.
 */
#include "core/name_record.h"

#include <cstdint>

#include "core/console.h"
#include "core/failure.h"

namespace kesto {

namespace {

// Matches whole components only: "a/../b" and "a/.." count, "a..b" and "..." do not.
bool hasDotDotComponent(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (path.substr(start, end - start) == "..") return true;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

}  // namespace

std::string extensionOf(std::string_view name) {
  size_t dot = name.find('.');
  // A trailing dot gives an empty extension: for "a." the position is 2, equal to the size, which
  // substr accepts.
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

void checkNameFits(const std::string& name) {
  if (name.size() > kMaxStoredName)
    failRefused(name, "name too long to store (more than 255 bytes)");
  // The restore refuses these names; an archive that cannot be restored is never written.
  if (name.find_first_not_of('/') == std::string::npos)
    failRefused(name, "a stored name may not be empty; compress from the file's folder");
  if (hasDotDotComponent(name))
    failRefused(name,
                "a stored name may not leave the folder it is restored in; compress from the "
                "file's folder");
}

std::string writename(ByteWriter& out, const std::string& name) {
  // The length fits one byte only because checkNameFits has capped it at 255.
  out.put(static_cast<int>(name.size()));
  out.write(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  return extensionOf(name);
}

std::string storedNameProblem(const std::string& stored) {
  // A NUL would make the file system see a shorter name than the one printed.
  if (stored.find('\0') != std::string::npos) return "the stored name holds a NUL byte";
  const size_t first = stored.find_first_not_of('/');
  if (first == std::string::npos) return "the stored name is empty";
  if (hasDotDotComponent(std::string_view(stored).substr(first)))
    return "the stored name leaves the current folder";
  return {};
}

StoredName readname(ByteReader& archive, NameCheck check) {
  StoredName sn;
  size_t length = static_cast<size_t>(archive.get());
  sn.stored.reserve(length);
  for (size_t i = 0; i < length; ++i) sn.stored.push_back(static_cast<char>(archive.get()));
  sn.extension = extensionOf(sn.stored);
  // "//tmp/a.txt" becomes "tmp/a.txt", a relative path; a name of slashes alone leaves the path
  // empty.
  const size_t first = sn.stored.find_first_not_of('/');
  sn.path = first == std::string::npos ? std::string() : sn.stored.substr(first);
  if (check == NameCheck::kUnchecked) return sn;

  // Tested before sameFile, which then gets a path that is neither empty nor cut short by a NUL.
  const std::string problem = storedNameProblem(sn.stored);
  if (!problem.empty()) failDamaged(archive.name(), problem);
  bool isArchive = archive.fd() >= 0 ? sameFile(sn.path, archive.fd())
                                     : sameFile(sn.path, archive.name());
  if (isArchive) failRefused(sn.path, "is the archive being read");
  return sn;
}

std::string nameLine(const StoredName& name) { return "name=" + escapedText(name.stored) + " \n"; }

ByteWriter createStoredOutput(const StoredName& name) {
  return ByteWriter::createFile(name.path, ByteWriter::Folders::kStored);
}

}  // namespace kesto
