#include "gen10/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "core/arithmetic_coder.h"
#include "core/byte_io.h"
#include "core/console.h"
#include "core/e8e9.h"
#include "core/failure.h"
#include "core/large_area.h"
#include "core/name_record.h"
#include "gen10/brain.h"
#include "gen10/match.h"
#include "gen10/profiles.h"
#include "gen10/texts.h"

namespace gen10 {

namespace {

using kesto::ByteReader;
using kesto::ByteWriter;
using Coder = kesto::ArithmeticCoder<kesto::Coder10>;
using Brain10Pool = Brain<Brain10>;
using Stage = MatchStage<Brain10, Match10, kesto::Coder10>;

constexpr uint32_t kBlockSize = 100000000;
constexpr int kMinMemsize = 55, kMaxMemsize = 65535;
constexpr int kProgressParts = 25;

struct Command {
  bool compress = false;
  int32_t memsize = 0;
};

Command parseArgs(int argc, char** argv) {
  Command cmd;
  if (argc > 3 && argv[1][0] == 'c' && kesto::isDigit(argv[2][0]))
    cmd.memsize = kesto::scanDecimal(argv[2]);
  if (argc < 3 || argc > 5) kesto::failUsage();
  char mode = argv[1][0];
  if (mode != 'c' && mode != 'd') kesto::failUsage();
  if (mode == 'c') {
    if (cmd.memsize < kMinMemsize || cmd.memsize > kMaxMemsize) kesto::failUsage();
    // The pool size wraps modulo 2^32; a size that wraps below the grids cannot be used.
    if (!Brain10Pool::holdsGrids(poolBytes(static_cast<uint32_t>(cmd.memsize))))
      kesto::failUsage();
    if (argc != 5) kesto::failUsage();  // no output name
    cmd.compress = true;
  } else if (argc != 3) {
    kesto::failUsage();
  }
  return cmd;
}

uint32_t firstBlockSize(uint64_t filesize) {
  return static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, filesize));
}

MatchParams matchParams(const TypeProfile& tp) {
  MatchParams m;
  m.lz = tp.lz == 1;
  m.avan = tp.avan;
  m.lzctx = tp.lzctx;
  m.exeat = tp.exeat;
  return m;
}

void applyThresholds(Brain10Pool& brain, const TypeProfile& tp) {
  brain.setThresholds(tp.multiplier * Brain10::kFct, Brain10::kFct);
}

int speedKBs(double bytes, double seconds) {
  return seconds > 0 ? static_cast<int>(bytes / seconds / 1024) : 0;
}

struct PackReport {
  const char* outName;
  int64_t startMs;
  static void print(void* ctx, uint64_t where, uint64_t emitted) {
    auto* r = static_cast<PackReport*>(ctx);
    double secs = kesto::secondsSince(r->startMs);
    std::printf(texts::kPack, r->outName, where, emitted,
                speedKBs(static_cast<double>(where), secs),
                static_cast<double>(emitted) / static_cast<double>(where));
    std::fflush(stdout);
  }
};

struct UnpackReport {
  const char* archiveName;
  const char* storedName;
  uint64_t filesize;
  static void print(void* ctx, uint64_t where, uint64_t) {
    auto* r = static_cast<UnpackReport*>(ctx);
    std::printf(texts::kUnpack, r->archiveName, r->storedName, where, r->filesize);
    std::fflush(stdout);
  }
};

void printClosing(const char* inName, uint64_t inBytes, const char* outName, uint64_t outBytes,
                  uint64_t filesize, int64_t startMs) {
  float secs = static_cast<float>(kesto::secondsSince(startMs));
  float fs = static_cast<float>(filesize);
  int speed = secs > 0 ? static_cast<int>(fs / secs / 1024) : 0;
  std::printf(texts::kClosing, inName, static_cast<long>(inBytes), outName,
              static_cast<long>(outBytes), static_cast<double>(secs), speed);
  std::fflush(stdout);
}

void compress(int32_t memsize, const std::string& inName, const std::string& outName,
              int64_t startMs, std::optional<ByteWriter>& out) {
  std::printf(texts::kMemory, memsize);
  ByteReader in = ByteReader::openFile(inName);
  kesto::checkNameFits(inName);
  if (kesto::sameFile(inName, outName))
    kesto::failRefused(outName, "is the input file; not overwritten");
  out.emplace(ByteWriter::createFile(outName));

  Coder coder;
  uint64_t filesize = in.size();
  uint32_t maxsize = firstBlockSize(filesize);
  kesto::LargeArea buffer(maxsize);
  uint8_t* block = buffer.as<uint8_t>();

  out->putLE(filesize, 8);
  out->putLE(static_cast<uint32_t>(memsize), 2);
  std::string ext = kesto::writename(*out, inName);

  Brain10Pool brain(poolBytes(static_cast<uint32_t>(memsize)));
  Stage stage;
  PackReport report{outName.c_str(), startMs};
  Progress progress;
  progress.step = filesize / kProgressParts;
  progress.report = &PackReport::print;
  progress.ctx = &report;

  MatchParams params;
  const TypeProfile* tp = nullptr;
  uint64_t scanned = 0;
  do {
    if (scanned + maxsize > filesize) maxsize = static_cast<uint32_t>(filesize - scanned);
    // A file that shrank since it was measured must not be coded as if the bytes were there.
    if (in.read(block, maxsize) != maxsize) kesto::failSystem(inName, EIO);
    if (tp == nullptr) {
      int type = detectf(block, maxsize, ext);
      tp = &kProfiles[type];
      std::printf("%.*s\n", static_cast<int>(tp->name.size()), tp->name.data());
      out->put(type);
      applyThresholds(brain, *tp);
      params = matchParams(*tp);
    }
    if (tp->exeat == kExeatCalls) kesto::e8e9transform(block, maxsize, kesto::E8E9::kForward);
    progress.scanned = scanned;
    stage.encodeBlock(brain.state(), coder, *out, block, maxsize, params, progress);
    scanned += maxsize;
  } while (scanned < filesize);

  coder.flush(*out);
  out->finish();
  printClosing(inName.c_str(), in.position(), outName.c_str(), out->position(), filesize,
               startMs);
}

void decompress(const std::string& arcName, int64_t startMs, std::optional<ByteWriter>& out) {
  ByteReader in = ByteReader::openFile(arcName);
  Coder coder;
  uint64_t filesize = kesto::getLE(in, 8);
  uint32_t memsize = static_cast<uint32_t>(kesto::getLE(in, 2));
  if (!Brain10Pool::holdsGrids(poolBytes(memsize)))
    kesto::failDamaged(arcName, "its memory size cannot hold the brains");
  uint32_t maxsize = firstBlockSize(filesize);
  kesto::LargeArea buffer(maxsize);
  uint8_t* block = buffer.as<uint8_t>();

  kesto::StoredName name = kesto::readname(in);
  std::fputs(kesto::nameLine(name).c_str(), stdout);
  out.emplace(kesto::createStoredOutput(name));

  const TypeProfile& tp = storedProfile(in.get(), arcName);
  std::printf("%.*s\n", static_cast<int>(tp.name.size()), tp.name.data());
  MatchParams params = matchParams(tp);

  Brain10Pool brain(poolBytes(memsize));
  applyThresholds(brain, tp);
  Stage stage;
  UnpackReport report{arcName.c_str(), name.stored.c_str(), filesize};
  Progress progress;
  progress.step = filesize / kProgressParts;
  progress.report = &UnpackReport::print;
  progress.ctx = &report;

  coder.start(in);
  uint64_t scanned = 0;
  do {
    if (scanned + maxsize > filesize) maxsize = static_cast<uint32_t>(filesize - scanned);
    progress.scanned = scanned;
    stage.decodeBlock(brain.state(), coder, in, block, maxsize, params, progress);
    if (tp.exeat == kExeatCalls) kesto::e8e9transform(block, maxsize, kesto::E8E9::kInverse);
    out->write(block, maxsize);
    scanned += maxsize;
  } while (scanned < filesize);

  // A well-formed archive is consumed exactly to its last byte.
  if (!in.atEnd()) kesto::failDamaged(arcName, "bytes are left after the end of the data");
  out->finish();
  printClosing(arcName.c_str(), in.position(), name.stored.c_str(), out->position(), filesize,
               startMs);
}

}  // namespace

int run(int argc, char** argv) {
  std::optional<ByteWriter> out;
  try {
    try {
      Command cmd = parseArgs(argc, argv);
      int64_t startMs = kesto::clockMs();
      std::fwrite(texts::kBanner.data(), 1, texts::kBanner.size(), stdout);
      if (cmd.compress) {
        compress(cmd.memsize, argv[3], argv[4], startMs, out);
      } else {
        decompress(argv[2], startMs, out);
      }
      return 0;
    } catch (const std::bad_alloc&) {
      kesto::failNoMemory();
    }
  } catch (const kesto::Failure& f) {
    if (out) out->discard();
    if (f.kind == kesto::Failure::Kind::kUsage) {
      std::fwrite(texts::kUsage.data(), 1, texts::kUsage.size(), stdout);
    } else {
      kesto::reportFailure(f);
    }
    return 1;
  }
}

}  // namespace gen10
