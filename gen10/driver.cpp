/*
 * Instantiates the shared run driver with Release10 and passes its result through.
 */
#include "gen10/driver.h"

#include "core/run_driver.h"
#include "gen10/release10.h"

namespace gen10 {

int run(int argc, char** argv) { return kesto::runRelease<Release10>(argc, argv); }

}  // namespace gen10
