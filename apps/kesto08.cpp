/*
 * Runs Release08 through the shared kesto::runRelease and returns its status.
 */
#include "core/run_driver.h"
#include "gen08_08b/release.h"

int main(int argc, char** argv) { return kesto::runRelease<gen08_08b::Release08>(argc, argv); }
