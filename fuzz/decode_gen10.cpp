// Decoder fuzz target of kesto10; the input is the archive.
#include "fuzz/fuzz_decoder.h"

namespace {

const kesto::fuzz::Entry kEntries[] = {{"kesto10", 0}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kEntries, data, size);
}
