/*
 * Runs the gen02_04 driver for Gen04; its result becomes the exit status.
 */
#include "gen02_04/driver.h"

int main(int argc, char** argv) { return gen02_04::run<gen02_04::Gen04>(argc, argv); }
