#include "gen10/driver.h"

#include "gen10/block_driver.h"
#include "gen10/release10.h"

namespace gen10 {

int run(int argc, char** argv) { return runRelease<Release10>(argc, argv); }

}  // namespace gen10
