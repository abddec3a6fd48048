/*
 * Binds the shared run driver to Release09b, instantiating its template here.
 */
#include "gen09b/driver.h"

#include "core/run_driver.h"
#include "gen09b/release.h"

namespace gen09b {

int run(int argc, char** argv) { return kesto::runRelease<Release09b>(argc, argv); }

}  // namespace gen09b
