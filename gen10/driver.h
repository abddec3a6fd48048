// The kesto10 program: command line, console, archive header and block loop.
//
//   kesto10 c memsize in out    compress `in` into `out` with memsize million bytes of brains
//   kesto10 d archive           restore the file named inside `archive`
//
// Archive: filesize (8 bytes LE), memsize (2 bytes LE), NameRecord, type code (1 byte), then
// one coder stream over all blocks of 100,000,000 bytes, ending with the coder's four bytes.
#pragma once

namespace gen10 {

// Runs one compression or decompression; returns the exit status (0 or 1). Failures are
// reported here, and an output this run created is removed.
int run(int argc, char** argv);

}  // namespace gen10
