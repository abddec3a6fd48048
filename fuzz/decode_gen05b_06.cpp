// Decoder fuzz target of the two-brain releases 0.5b and 0.6; the first input byte picks the row.
#include "core/failure.h"
#include "fuzz/fuzz_decoder.h"
#include "gen05b_06/driver.h"

namespace {

using namespace gen05b_06;

// The pool cap, applied to the header's second field (memsize) before the decoder sees it.
template <class Gen>
std::vector<uint8_t> decodeCapped(const uint8_t* archive, size_t size, uint32_t maxPool) {
  if (size >= 8) {
    const uint32_t memsize = archive[4] | archive[5] << 8 | archive[6] << 16 |
                             static_cast<uint32_t>(archive[7]) << 24;
    if (poolBytes<Gen>(memsize) > maxPool) kesto::failDamaged("(archive)", "pool above the cap");
  }
  return decompressMemory<Gen>(archive, size);
}

const kesto::fuzz::Release kReleases[] = {
    {"kesto05b", &decodeCapped<Gen05b>, 4, "c 8000000 2 3 1 4"},
    {"kesto05b", &decodeCapped<Gen05b>, 4, "c 1000000 1 1 0"},
    {"kesto06", &decodeCapped<Gen06>, 4, "c 8 2 1 4"},
    {"kesto06", &decodeCapped<Gen06>, 4, "c 1 1 0"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kesto::fuzz::decodeOne(kReleases, data, size);
}
