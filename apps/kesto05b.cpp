/*
 * Hands the command line to gen05b_06's driver, fixed to Gen05b at compile time.
 */
#include "gen05b_06/driver.h"

int main(int argc, char** argv) { return gen05b_06::run<gen05b_06::Gen05b>(argc, argv); }
