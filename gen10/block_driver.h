// The run driver of the integer generations (kesto10, kesto09b): command line, banner and
// settings, archive header, the block loop over brains, match stage and coder, progress and
// closing lines. Everything a release does differently comes from its release struct R:
//
//   BrainTraits, MatchTraits, CoderTraits  inner-loop parameters (gen10/brain.h, gen10/match.h,
//                                          core/arithmetic_coder.h)
//   kBlockSize, kProgressParts             block length; progress step = filesize / parts
//   kBanner, kUsage                        console texts
//   Settings                               command-line values kept in the header (`memsize`
//                                          among them)
//   parseArgs(argc, argv)                  -> RunCommand<Settings>; throws the usage failure
//   printSettings(settings)                settings line(s) of a compression
//   writeHeader(out, settings)             header fields between filesize and the NameRecord
//   readHeader(in)                         the same fields back; impossible values are damage
//   Profile (with `name`, `exeat`), detectf(data, n, extension), storedProfile(code, archive)
//   matchParams(profile, settings)         -> MatchTraits::Params
//   thresholds(profile, settings)          -> Thresholds
//   seconds(elapsedMs)                     elapsed seconds as the release computes them
//
// runRelease<R> is a program's whole main; restoreInMemory<R> is its decompression with the
// restored bytes kept in memory (tests and fuzzing), sharing the header reader and block loop.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/arithmetic_coder.h"
#include "core/byte_io.h"
#include "core/console.h"
#include "core/e8e9.h"
#include "core/failure.h"
#include "core/large_area.h"
#include "core/name_record.h"
#include "core/run_guard.h"
#include "gen10/brain.h"
#include "gen10/match.h"
#include "gen10/profiles.h"
#include "gen10/texts.h"

namespace gen10 {

// An accepted command line.
template <class Settings>
struct RunCommand {
  bool compress = false;
  Settings settings{};
  int inArg = 0;        // argument numbers: input and output names of a compression,
  int outArg = 0;
  int progressArg = 0;  // and the name its progress lines print
};

// Clone thresholds T of the literal and the match brain.
struct Thresholds {
  int32_t literal = 0;
  int32_t match = 0;
};

namespace driver {

inline int speedKBs(double bytes, double seconds) {
  return seconds > 0 ? static_cast<int>(bytes / seconds / 1024) : 0;
}

template <class R>
struct PackReport {
  const char* name;
  int64_t startMs;
  static void print(void* ctx, uint64_t where, uint64_t emitted) {
    auto* r = static_cast<PackReport*>(ctx);
    double secs = R::seconds(kesto::clockMs() - r->startMs);
    std::printf(texts::kPack, r->name, where, emitted, speedKBs(static_cast<double>(where), secs),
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

template <class R>
void printClosing(const char* inName, uint64_t inBytes, const char* outName, uint64_t outBytes,
                  uint64_t filesize, int64_t startMs) {
  float secs = static_cast<float>(R::seconds(kesto::clockMs() - startMs));
  float fs = static_cast<float>(filesize);
  int speed = secs > 0 ? static_cast<int>(fs / secs / 1024) : 0;
  std::printf(texts::kClosing, inName, static_cast<long>(inBytes), outName,
              static_cast<long>(outBytes), static_cast<double>(secs), speed);
  std::fflush(stdout);
}

template <class R>
void printName(const typename R::Profile& tp) {
  std::printf("%.*s\n", static_cast<int>(tp.name.size()), tp.name.data());
}

template <class R>
uint32_t firstBlockSize(uint64_t filesize) {
  return static_cast<uint32_t>(std::min<uint64_t>(R::kBlockSize, filesize));
}

template <class R>
using Pool = Brain<typename R::BrainTraits>;
template <class R>
using Stage = MatchStage<BrainPair<typename R::BrainTraits>, typename R::MatchTraits,
                         typename R::CoderTraits>;

template <class R>
struct Head {
  uint64_t filesize = 0;
  typename R::Settings settings{};
};

// filesize and the release's fields, up to the NameRecord.
template <class R>
Head<R> readHead(kesto::ByteReader& in) {
  Head<R> h;
  h.filesize = kesto::getLE(in, 8);
  h.settings = R::readHeader(in);
  if (!Pool<R>::holdsGrids(poolBytes(h.settings.memsize)))
    kesto::failDamaged(in.name(), "its memory size cannot hold the brains");
  return h;
}

// Builds the brains, starts the decoder and restores every block into `block` (maxsize bytes),
// handing each to sink(bytes, n). A well-formed archive is consumed exactly to its last byte.
template <class R, class Sink>
void decodeBlocks(kesto::ByteReader& in, const Head<R>& h, const typename R::Profile& tp,
                  uint8_t* block, uint32_t maxsize, Progress& progress, Sink&& sink) {
  const typename R::MatchTraits::Params params = R::matchParams(tp, h.settings);
  Pool<R> brain(poolBytes(h.settings.memsize));
  const Thresholds t = R::thresholds(tp, h.settings);
  brain.setThresholds(t.literal, t.match);
  Stage<R> stage;
  kesto::ArithmeticCoder<typename R::CoderTraits> coder;
  coder.start(in);
  uint64_t scanned = 0;
  do {
    if (scanned + maxsize > h.filesize) maxsize = static_cast<uint32_t>(h.filesize - scanned);
    progress.scanned = scanned;
    stage.decodeBlock(brain.state(), coder, in, block, maxsize, params, progress);
    if (tp.exeat == kExeatCalls) kesto::e8e9transform(block, maxsize, kesto::E8E9::kInverse);
    sink(static_cast<const uint8_t*>(block), maxsize);
    scanned += maxsize;
  } while (scanned < h.filesize);
  if (!in.atEnd()) kesto::failDamaged(in.name(), "bytes are left after the end of the data");
}

template <class R>
void compress(const RunCommand<typename R::Settings>& cmd, char** argv, int64_t startMs,
              std::optional<kesto::ByteWriter>& out) {
  const std::string inName = argv[cmd.inArg], outName = argv[cmd.outArg];
  const typename R::Settings& set = cmd.settings;
  R::printSettings(set);
  kesto::ByteReader in = kesto::ByteReader::openFile(inName);
  kesto::checkNameFits(inName);
  out.emplace(kesto::createOutputFor(in, outName));

  kesto::ArithmeticCoder<typename R::CoderTraits> coder;
  const uint64_t filesize = in.size();
  uint32_t maxsize = firstBlockSize<R>(filesize);
  kesto::LargeArea buffer(maxsize);
  uint8_t* block = buffer.as<uint8_t>();

  out->putLE(filesize, 8);
  R::writeHeader(*out, set);
  const std::string ext = kesto::writename(*out, inName);

  Pool<R> brain(poolBytes(set.memsize));
  Stage<R> stage;
  PackReport<R> report{argv[cmd.progressArg], startMs};
  Progress progress;
  progress.step = filesize / R::kProgressParts;
  progress.report = &PackReport<R>::print;
  progress.ctx = &report;

  typename R::MatchTraits::Params params;
  const typename R::Profile* tp = nullptr;
  uint64_t scanned = 0;
  do {
    if (scanned + maxsize > filesize) maxsize = static_cast<uint32_t>(filesize - scanned);
    kesto::readMeasured(in, block, maxsize);
    if (tp == nullptr) {
      int type = R::detectf(block, maxsize, ext);
      tp = &R::storedProfile(type, outName);
      printName<R>(*tp);
      out->put(type);
      const Thresholds t = R::thresholds(*tp, set);
      brain.setThresholds(t.literal, t.match);
      params = R::matchParams(*tp, set);
    }
    if (tp->exeat == kExeatCalls) kesto::e8e9transform(block, maxsize, kesto::E8E9::kForward);
    progress.scanned = scanned;
    stage.encodeBlock(brain.state(), coder, *out, block, maxsize, params, progress);
    scanned += maxsize;
  } while (scanned < filesize);

  coder.flush(*out);
  out->finish();
  printClosing<R>(inName.c_str(), in.position(), outName.c_str(), out->position(), filesize,
                  startMs);
}

template <class R>
void decompress(const std::string& arcName, int64_t startMs,
                std::optional<kesto::ByteWriter>& out) {
  kesto::ByteReader in = kesto::ByteReader::openFile(arcName);
  const Head<R> h = readHead<R>(in);
  const uint32_t maxsize = firstBlockSize<R>(h.filesize);
  kesto::LargeArea buffer(maxsize);

  const kesto::StoredName name = kesto::readname(in);
  std::fputs(kesto::nameLine(name).c_str(), stdout);
  out.emplace(kesto::createStoredOutput(name));

  const typename R::Profile& tp = R::storedProfile(in.get(), arcName);
  printName<R>(tp);

  UnpackReport report{arcName.c_str(), name.stored.c_str(), h.filesize};
  Progress progress;
  progress.step = h.filesize / R::kProgressParts;
  progress.report = &UnpackReport::print;
  progress.ctx = &report;
  decodeBlocks<R>(in, h, tp, buffer.as<uint8_t>(), maxsize, progress,
                  [&](const uint8_t* b, uint32_t n) { out->write(b, n); });
  out->finish();
  printClosing<R>(arcName.c_str(), in.position(), name.stored.c_str(), out->position(),
                  h.filesize, startMs);
}

}  // namespace driver

// Runs one compression or decompression; returns the exit status (0 or 1). Failures are
// reported here, and an output this run created is removed.
template <class R>
int runRelease(int argc, char** argv) {
  std::optional<kesto::ByteWriter> out;
  return kesto::runGuarded(R::kUsage, out, [&] {
    const RunCommand<typename R::Settings> cmd = R::parseArgs(argc, argv);
    // The pool size wraps modulo 2^32; a size that wraps below the grids cannot be used.
    if (cmd.compress && !driver::Pool<R>::holdsGrids(poolBytes(cmd.settings.memsize)))
      kesto::failUsage();
    const int64_t startMs = kesto::clockMs();
    std::fwrite(R::kBanner.data(), 1, R::kBanner.size(), stdout);
    if (cmd.compress) {
      driver::compress<R>(cmd, argv, startMs, out);
    } else {
      driver::decompress<R>(argv[2], startMs, out);
    }
  });
}

// Restores `archive` in memory; throws kesto::Failure on damage exactly where the program
// reports it. maxPool caps the pool a header may ask for, in bytes (0: no cap); a larger one is
// refused as damage, so a fuzzer spends its time in the coder and the models rather than in
// page faults.
template <class R>
std::vector<uint8_t> restoreInMemory(const uint8_t* archive, size_t size, uint32_t maxPool) {
  kesto::ByteReader in(archive, size, "(archive)");
  const driver::Head<R> h = driver::readHead<R>(in);
  if (maxPool != 0 && poolBytes(h.settings.memsize) > maxPool)
    kesto::failDamaged(in.name(), "pool above the cap");
  const uint32_t maxsize = driver::firstBlockSize<R>(h.filesize);
  (void)kesto::readname(in);  // the same checks as the program's; the name is not used
  const typename R::Profile& tp = R::storedProfile(in.get(), in.name());

  kesto::LargeArea buffer(maxsize);
  Progress quiet;
  quiet.step = h.filesize / R::kProgressParts;
  std::vector<uint8_t> data;
  driver::decodeBlocks<R>(in, h, tp, buffer.as<uint8_t>(), maxsize, quiet,
                          [&](const uint8_t* b, uint32_t n) { data.insert(data.end(), b, b + n); });
  return data;
}

}  // namespace gen10
