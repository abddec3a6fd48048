/*
 * Binds Release08d, from gen08c_09, to the shared kesto::runRelease entry point.
 */
#include "core/run_driver.h"
#include "gen08c_09/release08.h"

int main(int argc, char** argv) { return kesto::runRelease<gen08c_09::Release08d>(argc, argv); }
