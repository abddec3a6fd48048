// The kesto09b program (see gen09b/release.h for its command line and archive).
#pragma once

namespace gen09b {

// Runs one compression or decompression; returns the exit status (0 or 1). Failures are
// reported here, and an output this run created is removed.
int run(int argc, char** argv);

}  // namespace gen09b
