// kesto: one front end that compresses, identifies, tests and restores every generation.
#include "frontend/cli.h"

int main(int argc, char** argv) { return kesto::frontend::runKesto(argc, argv); }
