// Decoder fuzz target of the two-brain releases 0.5b and 0.6; the first input byte picks the
// entry (match stage on or off).
#include "fuzz/fuzz_decoder.h"

namespace {

const kesto::fuzz::Entry kEntries[] = {
    {"kesto05b", 0}, {"kesto05b", 1}, {"kesto06", 0}, {"kesto06", 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kEntries, data, size);
}
