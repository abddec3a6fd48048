/*
 * Passes the arguments to gen09b's driver, which takes no release type.
 */
#include "gen09b/driver.h"

int main(int argc, char** argv) { return gen09b::run(argc, argv); }
