// Jobs a run forks end with it. A child made by forkTied() gets SIGTERM when its parent ends
// (its own signal handling then removes what it was writing), ends at once when the parent has
// already gone by the time it starts, and never renames an output into place afterwards
// (ByteWriter::finish asks parentGone()).
#pragma once

#include <sys/types.h>

namespace kesto {

// fork(), with the child tied to the calling process as above. Returns what fork() returns.
pid_t forkTied();

// True in a tied child whose parent has ended; false everywhere else.
bool parentGone();

}  // namespace kesto
