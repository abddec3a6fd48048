/*
 * Program entry for gen10: its driver's return value is the exit status.
 */
#include "gen10/driver.h"

int main(int argc, char** argv) { return gen10::run(argc, argv); }
