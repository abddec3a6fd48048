#include "gen02_04/driver.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/byte_io.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/run_guard.h"
#include "gen02_04/codec.h"

namespace gen02_04 {

using kesto::ByteReader;
using kesto::ByteWriter;

namespace {

struct Options {
  bool compress = false;
  int memoryDigit = 0;
  Header header;
  const char* in = nullptr;
  const char* out = nullptr;
};

// A digit argument: only its first character counts.
int digitOf(const char* arg, int lo, int hi) {
  const char c = arg[0];
  if (!kesto::isDigit(c) || c - '0' < lo || c - '0' > hi) kesto::failUsage();
  return c - '0';
}

Options parse(const Release& r, int argc, char** argv) {
  Options o;
  if (argc < 2) kesto::failUsage();
  const char mode = argv[1][0];
  if (mode == 'c' && argc == 7) {
    o.compress = true;
    o.memoryDigit = digitOf(argv[2], 0, r.maxMemoryDigit);
    o.header.exponent = 23 + o.memoryDigit;
    o.header.limit = digitOf(argv[3], r.minLimitDigit, r.maxLimitDigit) + r.limitOffset;
    o.header.factor = factorOfDigit(digitOf(argv[4], 0, r.maxLengthDigit));
    o.in = argv[5];
    o.out = argv[6];
  } else if (mode == 'd' && argc == 4) {
    o.in = argv[2];
    o.out = argv[3];
  } else {
    kesto::failUsage();
  }
  return o;
}

void printBanner(const Release& r) {
  std::printf("%.*s\n", static_cast<int>(r.banner.size()), r.banner.data());
  std::printf("Dynamic Markov coding with a carry-less binary arithmetic coder\n");
}

template <class Gen>
void compressFile(const Release& r, const Options& o, std::optional<ByteWriter>& out,
                  int64_t start) {
  const std::string_view mem = memoryLine(o.memoryDigit);
  std::printf("%.*s\n", static_cast<int>(mem.size()), mem.data());
  std::printf(" limit=%d \n", o.header.limit);
  std::printf(" factor=%d \n", o.header.factor);
  (void)r;
  ByteReader in = ByteReader::openFile(o.in);
  kesto::refuseOver32Bits(in);
  out.emplace(kesto::createOutputFor(in, o.out));
  Header h = o.header;
  h.filesize = static_cast<uint32_t>(in.size());
  writeHeader(*out, h);
  Progress<Gen> progress(true, true, h.filesize, o.in, o.out);
  BrainOf<Gen> brain(poolBytes(h.exponent), h.limit, h.factor);
  encodeBody<Gen>(h, in, *out, brain, progress);
  out->finish();
  printClosing(true, o.in, in.position(), o.out, out->position(), start);
}

template <class Gen>
void decompressFile(const Release& r, const Options& o, std::optional<ByteWriter>& out,
                    int64_t start) {
  ByteReader in = ByteReader::openFile(o.in);
  const Header h = readHeader(in, r);
  out.emplace(kesto::createRestoreOutput(in, o.out));
  Progress<Gen> progress(true, false, h.filesize, o.in, o.out);
  BrainOf<Gen> brain(poolBytes(h.exponent), h.limit, h.factor);
  decodeBody<Gen>(h, in, *out, brain, progress);
  out->finish();
  printClosing(false, o.in, in.position(), o.out, out->position(), start);
}

}  // namespace

template <class Gen>
int run(int argc, char** argv) {
  const Release& r = releaseRow(Gen::kRelease);
  std::optional<ByteWriter> out;
  return kesto::runGuarded(usageText(Gen::kRelease), out, [&] {
    const Options o = parse(r, argc, argv);
    const int64_t start = kesto::clockMs();
    if (o.compress || r.bannerBothModes) printBanner(r);
    if (o.compress)
      compressFile<Gen>(r, o, out, start);
    else
      decompressFile<Gen>(r, o, out, start);
  });
}

template <class Gen>
std::vector<uint8_t> compressMemory(const std::vector<uint8_t>& data, int exponent, int limit,
                                    int factor) {
  std::vector<uint8_t> archive;
  {
    ByteWriter out(&archive);
    ByteReader in(data.data(), data.size(), "(input)");
    Header h{static_cast<uint32_t>(data.size()), exponent, limit, factor};
    writeHeader(out, h);
    Progress<Gen> quiet(false, true, h.filesize, "", "");
    BrainOf<Gen> brain(poolBytes(h.exponent), h.limit, h.factor);
    encodeBody<Gen>(h, in, out, brain, quiet);
    out.finish();
  }
  return archive;
}

template <class Gen>
std::vector<uint8_t> decompressMemory(const uint8_t* archive, size_t size, uint32_t maxPool) {
  std::vector<uint8_t> data;
  ByteWriter out(&data);
  ByteReader in(archive, size, "(archive)");
  const Header h = readHeader(in, releaseRow(Gen::kRelease));
  if (maxPool != 0 && poolBytes(h.exponent) > maxPool)
    kesto::failDamaged(in.name(), "pool above the cap");
  Progress<Gen> quiet(false, false, h.filesize, "", "");
  BrainOf<Gen> brain(poolBytes(h.exponent), h.limit, h.factor);
  decodeBody<Gen>(h, in, out, brain, quiet);
  out.finish();
  return data;
}

#define KESTO_GEN02_04(Gen)                                                                   \
  template int run<Gen>(int, char**);                                                         \
  template std::vector<uint8_t> compressMemory<Gen>(const std::vector<uint8_t>&, int, int, int); \
  template std::vector<uint8_t> decompressMemory<Gen>(const uint8_t*, size_t, uint32_t);
KESTO_GEN02_04(Gen02)
KESTO_GEN02_04(Gen03)
KESTO_GEN02_04(Gen03a)
KESTO_GEN02_04(Gen04)
#undef KESTO_GEN02_04

}  // namespace gen02_04
