// Decoder fuzz target of kesto08 and kesto08b; the first input byte picks the entry (the release,
// LZP stage on or off).
#include "fuzz/fuzz_decoder.h"

namespace {

const kesto::fuzz::Entry kEntries[] = {
    {"kesto08", 0}, {"kesto08", 1}, {"kesto08b", 0}, {"kesto08b", 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kEntries, data, size);
}
