/*
 * Holds the bodies of two templates and instantiates them for four generations, so other sources
 * can call them with only the declarations in driver.h.
 */
#include "gen02_04/driver.h"

#include "core/byte_io.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen02_04/release.h"

namespace gen02_04 {

template <class Gen>
int run(int argc, char** argv) {
  return kesto::runRelease<SingleBrainRelease<Gen>>(argc, argv);
}

template <class Gen>
std::vector<uint8_t> compressMemory(const std::vector<uint8_t>& data, int exponent, int limit,
                                    int factor) {
  std::vector<uint8_t> archive;
  {
    // The writer is given the address of archive, so the inner block ends its life before archive
    // is returned.
    kesto::ByteWriter out(&archive);
    kesto::ByteReader in(data.data(), data.size(), "(input)");
    Header h{static_cast<uint32_t>(data.size()), exponent, limit, factor};
    writeHeader(out, h);
    kesto::Progress quiet = kesto::Progress::quiet();
    typename SingleBrainRelease<Gen>::Engine(h).encode(in, out, data.size(), quiet);
    out.finish();
  }
  return archive;
}

#define KESTO_GEN02_04(Gen)                  \
  template int run<Gen>(int, char**);        \
  template std::vector<uint8_t> compressMemory<Gen>(const std::vector<uint8_t>&, int, int, int);
// A generation without a line here would still compile in its callers but fail to link.
KESTO_GEN02_04(Gen02)
KESTO_GEN02_04(Gen03)
KESTO_GEN02_04(Gen03a)
KESTO_GEN02_04(Gen04)
#undef KESTO_GEN02_04

}  // namespace gen02_04
