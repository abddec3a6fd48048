// Where `kesto restore` writes, as gunzip and unxz choose it: the standard output; the name -o
// gives; with -N the stored name (made with its folders inside the current folder, confined as
// the programs confine it); else the archive's own name without its kesto suffix, beside it
// ("docs/a.txt.k10" gives "docs/a.txt" from any folder); else, for an archive without such a
// suffix, the last part of its stored name, beside the archive.
#pragma once

#include <string>

#include "core/run_driver.h"
#include "frontend/commands.h"
#include "registry/registry.h"

namespace kesto::frontend {

struct RestoreTarget {
  std::string name;     // the output's name; "(standard output)" for the standard output
  bool stored = false;  // the stored name: created with its folders, under the name checks
  bool storedLastPart = false;  // the last part is the stored name's: a link there is replaced
};

// The output of restoring `archive` (as typed; `shownName` in messages) with `row`, whose header
// reads as `probe`. Refuses (failRefused) a stored name that cannot be used and an archive that
// gives no name at all, both with the advice to use -o.
RestoreTarget restoreTarget(const std::string& archive, const std::string& shownName,
                            const Job& job, bool toStdout, const ReleaseRow& row,
                            const HeaderProbe& probe);

}  // namespace kesto::frontend
