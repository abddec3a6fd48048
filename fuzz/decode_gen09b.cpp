// Decoder fuzz target of kesto09b; the first input byte picks the row (match stage on or off).
#include "fuzz/fuzz_decoder.h"
#include "gen09b/memory.h"

namespace {

const kesto::fuzz::Release kReleases[] = {
    {"kesto09b", &gen09b::decompressMemory, 8, "c 8 2 1 3"},
    {"kesto09b", &gen09b::decompressMemory, 8, "c 3 1 0"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kReleases, data, size);
}
