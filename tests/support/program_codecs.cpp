/*
 * Finds, by program name, the function that restores that program's archives from memory, so that
 * one caller can drive different generations through a single signature. Some entries point
 * straight at a decoder; 0.5b and 0.6 go through a wrapper that compares the requested pool with
 * maxPool first.
 */
#include "program_codecs.h"

#include "core/failure.h"
#include "gen02_04/driver.h"
#include "gen05b_06/driver.h"
#include "gen05b_06/settings.h"
#include "gen09b/memory.h"
#include "gen10/memory.h"

namespace kesto::test {

namespace {

// 0.5b and 0.6 take no cap of their own: the header's memsize (offset 4) is checked first.
template <class Gen>
std::vector<uint8_t> twoBrainRestore(const uint8_t* archive, size_t size, uint32_t maxPool) {
  // An input under 8 bytes has no memsize to read and goes straight to the decoder; a maxPool of 0
  // sets no cap here.
  if (size >= 8 && maxPool != 0) {
    const uint32_t memsize = archive[4] | archive[5] << 8 | archive[6] << 16 |
                             static_cast<uint32_t>(archive[7]) << 24;
    if (gen05b_06::poolBytes<Gen>(memsize) > maxPool)
      kesto::failDamaged("(archive)", "pool above the cap");
  }
  return gen05b_06::decompressMemory<Gen>(archive, size);
}

struct Entry {
  const char* program;
  MemoryRestore restore;
};

const Entry kEntries[] = {
    {"kesto02", &gen02_04::decompressMemory<gen02_04::Gen02>},
    {"kesto03", &gen02_04::decompressMemory<gen02_04::Gen03>},
    {"kesto03a", &gen02_04::decompressMemory<gen02_04::Gen03a>},
    {"kesto04", &gen02_04::decompressMemory<gen02_04::Gen04>},
    {"kesto05b", &twoBrainRestore<gen05b_06::Gen05b>},
    {"kesto06", &twoBrainRestore<gen05b_06::Gen06>},
    {"kesto09b", &gen09b::decompressMemory},
    {"kesto10", &gen10::decompressMemory},
};

}  // namespace

MemoryRestore memoryRestore(const std::string& program) {
  for (const Entry& e : kEntries)
    if (program == e.program) return e.restore;
  return nullptr;
}

}  // namespace kesto::test
