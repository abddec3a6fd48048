/*
 * Picks the output name by trying each source in turn, and the first that applies returns. The
 * stored name is checked only in the branches that use it, so a bad one does not stop a restore to
 * standard output, to a given name or by suffix.
 */
#include "frontend/restore_name.h"

#include "core/failure.h"
#include "frontend/options.h"

namespace kesto::frontend {

RestoreTarget restoreTarget(const std::string& archive, const std::string& shownName,
                            const Job& job, bool toStdout, const ReleaseRow& row,
                            const HeaderProbe& probe) {
  if (toStdout) return {"(standard output)", false};
  if (!job.output.empty()) return {job.output, false};
  const std::string advice = "; restore it with -o NAME";
  // For a release that stores no name the request is passed over, and the suffix decides.
  if (job.storedName && row.storesName) {
    if (!probe.nameProblem.empty()) failRefused(shownName, probe.nameProblem + advice);
    // Leading slashes are dropped, so "/a/b" becomes the relative "a/b".
    return {probe.storedName.substr(probe.storedName.find_first_not_of('/')), true};
  }
  if (const ReleaseRow* r = releaseBySuffix(archive))
    return {archive.substr(0, archive.size() - suffixOf(r->program).size()), false};
  if (row.storesName) {
    // Only the last part is taken, so no folder of the stored name matters here.
    const std::string last = probe.storedName.substr(probe.storedName.find_last_of('/') + 1);
    if (!probe.nameProblem.empty()) failRefused(shownName, probe.nameProblem + advice);
    if (last.empty() || last == "." || last == "..")
      failRefused(shownName, "the stored name ends in no file name" + advice);
    const size_t slash = archive.find_last_of('/');
    // Archive "docs/x.bin" with stored name "src/a.txt" gives "docs/a.txt".
    return {slash == std::string::npos ? last : archive.substr(0, slash + 1) + last, false, true};
  }
  failRefused(shownName, "has no kesto suffix to take off and stores no name; name the output "
                         "with -o");
}

}  // namespace kesto::frontend
