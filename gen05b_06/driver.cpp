/*
 * Binds the two-brain codec to its two releases, both as a command-line run and as a round trip
 * between byte vectors. The in-memory functions follow the same order on both sides: header first,
 * then a session sized from it, then the body. Each call builds its own session, so no model state
 * carries over between calls.
 */
#include "gen05b_06/driver.h"

#include "core/byte_io.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen05b_06/release.h"

namespace gen05b_06 {

template <class Gen>
int run(int argc, char** argv) {
  return kesto::runRelease<TwoBrainRelease<Gen>>(argc, argv);
}

template <class Gen>
std::vector<uint8_t> compressMemory(const std::vector<uint8_t>& data, Header h,
                                    uint32_t blockBytes, RunStats* stats) {
  std::vector<uint8_t> archive;
  kesto::ByteWriter out(&archive);
  kesto::ByteReader in(data.data(), data.size(), "(input)");
  // Replaces whatever the caller put in its copy; it must be set before the header is written,
  // since encodeBody also loops up to it. Empty data gives a header and the coder's flush only.
  h.filesize = static_cast<uint32_t>(data.size());
  writeHeader<Gen>(out, h);
  Session<Gen> session(h);
  kesto::Progress quiet = kesto::Progress::quiet();
  encodeBody<Gen>(h, in, out, session, quiet, blockBytes);
  out.finish();
  if (stats) *stats = session.stats();
  return archive;
}

template <class Gen>
std::vector<uint8_t> decompressMemory(const uint8_t* archive, size_t size, uint32_t blockBytes,
                                      RunStats* stats) {
  std::vector<uint8_t> data;
  kesto::ByteWriter out(&data);
  kesto::ByteReader in(archive, size, "(archive)");
  // The session's pool size, limit and factor come from these fields, so a damaged header throws
  // before any model is built.
  const Header h = readHeader<Gen>(in);
  Session<Gen> session(h);
  kesto::Progress quiet = kesto::Progress::quiet();
  decodeBody<Gen>(h, in, out, session, quiet, blockBytes);
  out.finish();
  if (stats) *stats = session.stats();
  return data;
}

// The template bodies live in this source file, so other units can link only against the releases
// instantiated here.
#define KESTO_GEN05B_06(Gen)                                                                  \
  template int run<Gen>(int, char**);                                                         \
  template std::vector<uint8_t> compressMemory<Gen>(const std::vector<uint8_t>&, Header,      \
                                                    uint32_t, RunStats*);                     \
  template std::vector<uint8_t> decompressMemory<Gen>(const uint8_t*, size_t, uint32_t,       \
                                                      RunStats*);
KESTO_GEN05B_06(Gen05b)
KESTO_GEN05B_06(Gen06)
#undef KESTO_GEN05B_06

}  // namespace gen05b_06
