/*
 * Command-line program for Gen06b; the gen06b_07b driver template does the work.
 */
#include "gen06b_07b/driver.h"

int main(int argc, char** argv) { return gen06b_07b::run<gen06b_07b::Gen06b>(argc, argv); }
