// Typed failures of a run. Library code throws them; only a driver catches them, prints the one
// line that belongs to the failure, removes the output the run created and exits with status 1.
#pragma once

#include <string>

namespace kesto {

struct Failure {
  enum class Kind {
    kUsage,     // refused command line: the generation's usage text on the standard output
    kSystem,    // a file operation failed: "name: strerror(err)" on the error stream
    kDamaged,   // an archive that cannot be what the compressor wrote
    kNoMemory,  // a large area could not be allocated: "No Memory!"
    kRefused,   // any other refusal, with its own text: "name: text"
    kQuiet,     // already reported (or reported by nothing, as the format asks): just exit 1
  };
  Kind kind;
  std::string name;  // the file concerned (empty for kUsage and kNoMemory)
  std::string text;  // the reason, for kDamaged and kRefused
  int err = 0;       // errno, for kSystem
};

[[noreturn]] void failUsage();
[[noreturn]] void failSystem(const std::string& name, int err);
[[noreturn]] void failDamaged(const std::string& name, const std::string& why);
[[noreturn]] void failNoMemory();
[[noreturn]] void failRefused(const std::string& name, const std::string& why);
[[noreturn]] void failQuiet();

// Prints the message of a failure other than kUsage (whose text only the driver knows) to the
// error stream.
void reportFailure(const Failure& f);

}  // namespace kesto
