#include "gen05b_06/driver.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/byte_io.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/run_guard.h"
#include "gen02_04/codec.h"

namespace gen05b_06 {

using kesto::ByteReader;
using kesto::ByteWriter;

namespace {

struct Options {
  bool compress = false;
  Header header;
  const char* in = nullptr;
  const char* out = nullptr;
};

// A numeric argument: read as "%d" reads it when it starts with a digit, 0 otherwise.
uint32_t number(const char* arg) {
  return kesto::isDigit(arg[0]) ? static_cast<uint32_t>(kesto::scanDecimal(arg)) : 0;
}

bool inByteRange(uint32_t v) { return v >= 1 && v <= 255; }

// Compression: c memsize limit [factor] lz [avan] in out. Decompression: d in out.
template <class Gen>
Options parse(int argc, char** argv) {
  Options o;
  if (argc < 2) kesto::failUsage();
  const char mode = argv[1][0];
  if (mode == 'd') {
    if (argc != 4) kesto::failUsage();
    o.in = argv[2];
    o.out = argv[3];
    return o;
  }
  if (mode != 'c') kesto::failUsage();
  const int lzAt = Gen::kFactor ? 5 : 4;
  if (argc <= lzAt) kesto::failUsage();
  Header& h = o.header;
  h.lz = number(argv[lzAt]);
  if (h.lz > 1) kesto::failUsage();
  // The count the LZ setting asks for; one short is a missing output name.
  if (argc != lzAt + 3 + static_cast<int>(h.lz)) kesto::failUsage();
  h.memsize = number(argv[2]);
  h.limit = number(argv[3]);
  if constexpr (Gen::kFactor) h.factor = number(argv[4]);
  if (h.lz == 1) h.avan = number(argv[lzAt + 1]);
  if (!usableMemsize<Gen>(h.memsize) || !inByteRange(h.limit) ||
      (Gen::kFactor && !inByteRange(h.factor)) || (h.lz == 1 && !inByteRange(h.avan)))
    kesto::failUsage();
  o.compress = true;
  o.in = argv[argc - 2];
  o.out = argv[argc - 1];
  return o;
}

template <class Gen>
void printSettings(const Header& h) {
  if constexpr (Gen::kMillions) {
    std::printf(" memory=%d MBytes", static_cast<int>(h.memsize));
    std::printf(" limit=%d", static_cast<int>(h.limit));
  } else {
    std::printf(" memory=%d", static_cast<int>(h.memsize));
    std::printf(" limit=%d", static_cast<int>(h.limit));
    std::printf(" length=%d", static_cast<int>(h.factor));
  }
  if (h.lz == 1)
    std::printf(" LZ enabled step %d \n", static_cast<int>(h.avan));
  else
    std::printf(" LZ disabled\n");
}

template <class Gen>
void compressFile(const Options& o, std::optional<ByteWriter>& out, int64_t start) {
  printSettings<Gen>(o.header);
  ByteReader in = ByteReader::openFile(o.in);
  kesto::refuseOver32Bits(in);
  out.emplace(kesto::createOutputFor(in, o.out));
  Header h = o.header;
  h.filesize = static_cast<uint32_t>(in.size());
  writeHeader<Gen>(*out, h);
  Session<Gen> session(h);
  Progress progress(true, true, h.filesize, o.in, o.out);
  encodeBody<Gen>(h, in, *out, session, progress);
  out->finish();
  gen02_04::printClosing(true, o.in, in.position(), o.out, out->position(), start);
}

template <class Gen>
void decompressFile(const Options& o, std::optional<ByteWriter>& out, int64_t start) {
  ByteReader in = ByteReader::openFile(o.in);
  const Header h = readHeader<Gen>(in);
  out.emplace(kesto::createRestoreOutput(in, o.out));
  Session<Gen> session(h);
  Progress progress(true, false, h.filesize, o.in, o.out);
  decodeBody<Gen>(h, in, *out, session, progress);
  out->finish();
  gen02_04::printClosing(false, o.in, in.position(), o.out, out->position(), start);
}

}  // namespace

template <class Gen>
int run(int argc, char** argv) {
  const Release& r = releaseRow(Gen::kRelease);
  std::optional<ByteWriter> out;
  return kesto::runGuarded(r.usage, out, [&] {
    const Options o = parse<Gen>(argc, argv);
    const int64_t start = kesto::clockMs();
    std::fwrite(r.banner.data(), 1, r.banner.size(), stdout);
    if (o.compress)
      compressFile<Gen>(o, out, start);
    else
      decompressFile<Gen>(o, out, start);
  });
}

template <class Gen>
std::vector<uint8_t> compressMemory(const std::vector<uint8_t>& data, Header h,
                                    uint32_t blockBytes, RunStats* stats) {
  std::vector<uint8_t> archive;
  ByteWriter out(&archive);
  ByteReader in(data.data(), data.size(), "(input)");
  h.filesize = static_cast<uint32_t>(data.size());
  writeHeader<Gen>(out, h);
  Session<Gen> session(h);
  Progress quiet(false, true, h.filesize, "", "");
  encodeBody<Gen>(h, in, out, session, quiet, blockBytes);
  out.finish();
  if (stats) *stats = session.stats();
  return archive;
}

template <class Gen>
std::vector<uint8_t> decompressMemory(const uint8_t* archive, size_t size, uint32_t blockBytes,
                                      RunStats* stats) {
  std::vector<uint8_t> data;
  ByteWriter out(&data);
  ByteReader in(archive, size, "(archive)");
  const Header h = readHeader<Gen>(in);
  Session<Gen> session(h);
  Progress quiet(false, false, h.filesize, "", "");
  decodeBody<Gen>(h, in, out, session, quiet, blockBytes);
  out.finish();
  if (stats) *stats = session.stats();
  return data;
}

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
