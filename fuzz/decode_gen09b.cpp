// Decoder fuzz target of kesto09b; the first input byte picks the entry (match stage on or off).
#include "fuzz/fuzz_decoder.h"

namespace {

const kesto::fuzz::Entry kEntries[] = {{"kesto09b", 0}, {"kesto09b", 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kEntries, data, size);
}
