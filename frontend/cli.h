// The command line of `kesto`: compress, restore, test and info, parsed with CLI11.
#pragma once

namespace kesto::frontend {

// The whole program; returns the exit status (0 ok, 1 error, 2 warning).
int runKesto(int argc, char** argv);

}  // namespace kesto::frontend
