// Prints every seed of the registry as "program seed-index arguments", one line each: what
// fuzz/run compresses its seed files with; then each release's everyday settings as "program
// standard arguments", which bench/run times.
#include <cstdio>

#include "registry/registry.h"

int main() {
  for (const kesto::ReleaseRow& r : kesto::releases()) {
    for (int i = 0; i < 2; ++i) {
      if (r.seeds[i].empty()) continue;
      std::printf("%.*s %d %.*s\n", static_cast<int>(r.program.size()), r.program.data(), i,
                  static_cast<int>(r.seeds[i].size()), r.seeds[i].data());
    }
  }
  for (const kesto::ReleaseRow& r : kesto::releases()) {
    std::printf("%.*s standard %.*s\n", static_cast<int>(r.program.size()), r.program.data(),
                static_cast<int>(r.standard.size()), r.standard.data());
  }
  return 0;
}
