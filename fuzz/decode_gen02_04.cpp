// Decoder fuzz target of the single-brain releases; the first input byte picks the entry.
#include "fuzz/fuzz_decoder.h"

namespace {

const kesto::fuzz::Entry kEntries[] = {
    {"kesto02", 0}, {"kesto03", 0}, {"kesto03a", 0}, {"kesto04", 0}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kEntries, data, size);
}
