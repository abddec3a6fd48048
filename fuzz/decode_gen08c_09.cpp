// Decoder fuzz target of kesto08c, kesto08d, kesto08e and kesto09; the first input byte picks the
// entry (the release, LZP stage on or off).
#include "fuzz/fuzz_decoder.h"

namespace {

const kesto::fuzz::Entry kEntries[] = {{"kesto08c", 0}, {"kesto08c", 1}, {"kesto08d", 0},
                                       {"kesto08d", 1}, {"kesto08e", 0}, {"kesto08e", 1},
                                       {"kesto09", 0},  {"kesto09", 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kEntries, data, size);
}
