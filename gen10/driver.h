// The kesto10 program (see gen10/release10.h for its command line and archive).
#pragma once

namespace gen10 {

// Runs one compression or decompression; returns the exit status (0 or 1). Failures are
// reported here, and an output this run created is removed.
int run(int argc, char** argv);

}  // namespace gen10
