/*
 * Instantiates the shared in-memory restore for Release09b, which keeps the driver templates out
 * of memory.h.
 */
#include "gen09b/memory.h"

#include "gen09b/release.h"
#include "gen10/block_driver.h"

namespace gen09b {

std::vector<uint8_t> decompressMemory(const uint8_t* archive, size_t size, uint32_t maxPool) {
  return gen10::restoreInMemory<Release09b>(archive, size, maxPool);
}

}  // namespace gen09b
