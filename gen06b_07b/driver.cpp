/*
 * Runs the command line of a release through the shared run driver, and codes or restores a stream
 * held in memory with the same session and block loop. Whether a release stores the name decides,
 * at compile time, both the release type that is run and the source of the match context.
 */
#include "gen06b_07b/driver.h"

#include "core/byte_io.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen06b_07b/release.h"

namespace gen06b_07b {

namespace {

template <class Gen>
const Profile& profileFor(std::string_view extension) {
  // The untaken branch is never instantiated, so a release without a stored name needs no profile
  // table.
  if constexpr (Gen::kStoresName) {
    return NamedRelease<Gen>::profileOfName(extension);
  } else {
    (void)extension;
    return kFixed06b;
  }
}

}  // namespace

template <class Gen>
int run(int argc, char** argv) {
  if constexpr (Gen::kStoresName) {
    return kesto::runRelease<NamedRelease<Gen>>(argc, argv);
  } else {
    return kesto::runRelease<ReleaseOf<Gen>>(argc, argv);
  }
}

// Works on a copy of the header because the block loop stops at filesize, which must be the size
// of data whatever the caller set. blockBytes must not exceed kBlockBytes, the size of the
// session's buffer. Ten bytes with blockBytes 4 are coded as blocks of 4, 4 and 2; empty data
// still runs one empty block.
template <class Gen>
std::vector<uint8_t> encodeMemory(const std::vector<uint8_t>& data, const Header& header,
                                  std::string_view extension, uint32_t blockBytes,
                                  RunStats* stats) {
  std::vector<uint8_t> coded;
  kesto::ByteWriter out(&coded);
  kesto::ByteReader in(data.data(), data.size(), "(input)");
  Header h = header;
  h.filesize = data.size();
  Session<Gen> session(h, profileFor<Gen>(extension));
  kesto::Progress quiet = kesto::Progress::quiet();
  encodeBody<Gen>(h, in, out, session, quiet, blockBytes);
  out.finish();
  // Read after coding, since brain2 may be built only when a block starts.
  if (stats != nullptr) *stats = session.stats();
  return coded;
}

// The stream carries no header, so size, settings, extension and blockBytes must repeat those of
// the encoding, or the models and contexts diverge. Bytes left after the last block count as
// damage.
template <class Gen>
std::vector<uint8_t> decodeMemory(const std::vector<uint8_t>& coded, uint64_t size,
                                  const Header& header, std::string_view extension,
                                  uint32_t blockBytes) {
  std::vector<uint8_t> data;
  kesto::ByteWriter out(&data);
  kesto::ByteReader in(coded.data(), coded.size(), "(archive)");
  Header h = header;
  h.filesize = size;
  Session<Gen> session(h, profileFor<Gen>(extension));
  kesto::Progress quiet = kesto::Progress::quiet();
  decodeBody<Gen>(h, in, out, session, quiet, blockBytes);
  out.finish();
  return data;
}

// The template bodies are visible only here, so callers elsewhere can link only against the
// generations instantiated below; a new one needs its own line.
#define KESTO_GEN06B_07B(Gen)                                                                \
  template int run<Gen>(int, char**);                                                        \
  template std::vector<uint8_t> encodeMemory<Gen>(const std::vector<uint8_t>&, const Header&, \
                                                  std::string_view, uint32_t, RunStats*);    \
  template std::vector<uint8_t> decodeMemory<Gen>(const std::vector<uint8_t>&, uint64_t,      \
                                                  const Header&, std::string_view, uint32_t);
KESTO_GEN06B_07B(Gen06b)
KESTO_GEN06B_07B(Gen06c)
KESTO_GEN06B_07B(Gen07)
KESTO_GEN06B_07B(Gen07b)
#undef KESTO_GEN06B_07B

}  // namespace gen06b_07b
