// Decoder fuzz target of the single-brain releases; the first input byte picks the release.
#include "fuzz/fuzz_decoder.h"
#include "gen02_04/driver.h"

namespace {

using namespace gen02_04;

const kesto::fuzz::Release kReleases[] = {
    {"kesto02", &decompressMemory<Gen02>, 4, "c 0 1 0"},
    {"kesto03", &decompressMemory<Gen03>, 4, "c 0 2 1"},
    {"kesto03a", &decompressMemory<Gen03a>, 4, "c 0 1 0"},
    {"kesto04", &decompressMemory<Gen04>, 4, "c 0 0 0"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kReleases, data, size);
}
