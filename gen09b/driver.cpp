#include "gen09b/driver.h"

#include "gen09b/release.h"
#include "gen10/block_driver.h"

namespace gen09b {

int run(int argc, char** argv) { return gen10::runRelease<Release09b>(argc, argv); }

}  // namespace gen09b
