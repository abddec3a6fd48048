#include "core/child_guard.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kesto {

namespace {
pid_t gParent = 0;  // the process that forked this one; 0 when not a tied child
}  // namespace

pid_t forkTied() {
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    gParent = parent;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that ended before the line above sends nothing: the child is then another
    // process's, and its work is no longer wanted.
    if (::getppid() != parent) ::_exit(1);
  }
  return pid;
}

bool parentGone() { return gParent != 0 && ::getppid() != gParent; }

}  // namespace kesto
