/*
 * Builds and throws the typed failures, and turns a caught one into its line on the error stream.
 */
#include "failure.h"

#include <cstdio>
#include <cstring>

namespace kesto {

void failUsage() { throw Failure{Failure::Kind::kUsage, {}, {}}; }
// The empty braces hold the place of the text field, so that err lands in the fourth field and not
// in text.
void failSystem(const std::string& name, int err) {
  throw Failure{Failure::Kind::kSystem, name, {}, err};
}
void failDamaged(const std::string& name, const std::string& why) {
  throw Failure{Failure::Kind::kDamaged, name, why};
}
void failNoMemory() { throw Failure{Failure::Kind::kNoMemory, {}, {}}; }
void failRefused(const std::string& name, const std::string& why) {
  throw Failure{Failure::Kind::kRefused, name, why};
}
void failQuiet() { throw Failure{Failure::Kind::kQuiet, {}, {}}; }

void reportFailure(const Failure& f) {
  std::fflush(stdout);  // keep the order of the two streams on a shared console
  switch (f.kind) {
    // Neither kind writes to the error stream, but standard output has already been flushed.
    case Failure::Kind::kUsage:
    case Failure::Kind::kQuiet:
      break;
    case Failure::Kind::kSystem:
      // The saved err is used because the flush above may have changed errno.
      std::fprintf(stderr, "%s: %s\n", f.name.c_str(), std::strerror(f.err));
      break;
    case Failure::Kind::kDamaged:
      std::fprintf(stderr, "%s: damaged archive (%s)\n", f.name.c_str(), f.text.c_str());
      break;
    case Failure::Kind::kNoMemory:
      std::fputs("No Memory!\n", stderr);
      break;
    case Failure::Kind::kRefused:
      std::fprintf(stderr, "%s: %s\n", f.name.c_str(), f.text.c_str());
      break;
  }
}

}  // namespace kesto
