// The jobs of `kesto`: one file each, compress, restore, test or info. Each returns its exit
// status (0 ok, 1 error, 2 warning) after printing its own messages on the error stream, one line
// each beginning with "kesto: " and the file concerned; results of test and info go to the
// standard output.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "registry/registry.h"

namespace kesto::frontend {

struct Job {
  const ReleaseRow* generation = nullptr;  // -g; compress always has one
  std::vector<std::string> words;          // compress: the program's own words ("c", "256")
  std::string output;                      // restore -o
  bool storedName = false;                 // restore -N: under the stored name
  bool force = false, toStdout = false, quiet = false, verbose = false;
  bool remove = false, verify = false;
  bool progress = false;  // a bar on the error stream
  // Runs on the complete archive, before verification; tests damage it here.
  std::function<void(const std::string& written)> beforeVerify;
};

int compressOne(const std::string& input, const Job& job);
int restoreOne(const std::string& archive, const Job& job);
int testOne(const std::string& archive, const Job& job);
int infoOne(const std::string& archive, const Job& job);

// Restores `archive` with `row` without writing and compares the result with the file
// `original`; throws a damaged-archive failure naming `archiveName` at the first difference.
void verifyArchive(const ReleaseRow& row, ByteReader& archive, const std::string& original,
                   const std::string& archiveName);

// `names` with each folder replaced by the files under it, at any depth and in name order:
// every regular file when compressing, else every file with a kesto suffix; links inside folders
// are not followed. Throws OptionError for a folder that cannot be read.
std::vector<std::string> expandFolders(const std::vector<std::string>& names, bool compressing);

// Runs `job` on every file, up to `jobs` at once (each in its own process); the combined status:
// 1 when any failed, else 2 when any warned, else 0.
int runJobs(const std::vector<std::string>& files, int jobs,
            const std::function<int(const std::string&)>& job);

}  // namespace kesto::frontend
