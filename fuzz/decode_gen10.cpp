// Decoder fuzz target of kesto10; the input is the archive.
#include "fuzz/fuzz_decoder.h"
#include "gen10/memory.h"

namespace {

const kesto::fuzz::Release kReleases[] = {
    {"kesto10", &gen10::decompressMemory, 8, "c 55"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kReleases, data, size);
}
