// Decoder fuzz target of the releases 0.6b, 0.6c, 0.7 and 0.7b; the first input byte picks the
// entry (release, match stage on or off).
#include "fuzz/fuzz_decoder.h"

namespace {

const kesto::fuzz::Entry kEntries[] = {{"kesto06b", 0}, {"kesto06b", 1}, {"kesto06c", 0},
                                       {"kesto06c", 1}, {"kesto07", 0},  {"kesto07", 1},
                                       {"kesto07b", 0}, {"kesto07b", 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kEntries, data, size);
}
