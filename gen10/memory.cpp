/*
 * Binds the shared in-memory restore to Release10, passing the pool limit through unchanged.
 */
#include "gen10/memory.h"

#include "gen10/block_driver.h"
#include "gen10/release10.h"

namespace gen10 {

std::vector<uint8_t> decompressMemory(const uint8_t* archive, size_t size, uint32_t maxPool) {
  return restoreInMemory<Release10>(archive, size, maxPool);
}

}  // namespace gen10
