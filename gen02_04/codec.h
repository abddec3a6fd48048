// Coding a whole file with one brain: the archive is a 7-byte header followed by the coder's
// bytes; bits go most significant first, and each bit is predicted, narrowed, learned and then
// shifted, in that order on both sides.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/arithmetic_coder.h"
#include "core/bit_coding.h"
#include "core/byte_io.h"
#include "core/console.h"
#include "core/failure.h"
#include "gen02_04/bit_model.h"
#include "gen02_04/brain.h"
#include "gen02_04/settings.h"

namespace gen02_04 {

// Header fields.
struct Header {
  uint32_t filesize = 0;
  int exponent = 0;
  int limit = 0;
  int factor = 0;
};
constexpr int kHeaderBytes = 7;

// Progress output after each byte: ">" marks on the standard output every 79th of the file, or
// (0.4) a status line on the error stream every 500th. Off when `console` is false.
template <class Gen>
class Progress {
 public:
  Progress(bool console, bool packing, uint32_t filesize, const char* inName, const char* outName)
      : console_(console),
        packing_(packing),
        filesize_(filesize),
        step_(filesize / (Gen::kStatusLines ? 500 : 79)),
        inName_(inName),
        outName_(outName) {}

  // n: bytes done so far (after this byte); coded: coder bytes so far.
  void byteDone(uint32_t n, uint64_t coded) {
    if (!console_ || !(n > uint64_t{step_} * marks_)) return;
    ++marks_;
    if constexpr (Gen::kStatusLines) {
      const uint32_t a = static_cast<uint32_t>(coded);
      if (packing_)
        std::fprintf(stderr, "pack %s %d bytes to %s %d bytes, ratio %f\r", inName_,
                     static_cast<int>(n), outName_, static_cast<int>(a),
                     static_cast<double>(a) / n);
      else
        std::fprintf(stderr, "unpack %s %d bytes to %s %d bytes\r", inName_, static_cast<int>(n),
                     outName_, static_cast<int>(filesize_));
    } else {
      std::fputc('>', stdout);
      std::fflush(stdout);
    }
  }

 private:
  bool console_, packing_;
  uint32_t filesize_, step_;
  uint64_t marks_ = 0;
  const char* inName_;
  const char* outName_;
};

// The closing line of a compression or a restore (0.2 to 0.6): names, stream positions, seconds.
inline void printClosing(bool packing, const char* inName, uint64_t inPos, const char* outName,
                         uint64_t outPos, int64_t startMs) {
  std::printf(packing ? "%s (%ld bytes) compress to %s (%ld bytes) in %1.2f s.\n"
                      : "%s (%ld bytes) decompress to %s (%ld bytes) in %1.2f s.\n",
              inName, static_cast<long>(inPos), outName, static_cast<long>(outPos),
              kesto::secondsSince(startMs));
}

inline void writeHeader(kesto::ByteWriter& out, const Header& h) {
  out.putLE(h.filesize, 4);
  out.put(h.exponent);
  out.put(h.limit);
  out.put(h.factor);
}

// Reads and checks the header; values no compressor of this release writes mean damage.
inline Header readHeader(kesto::ByteReader& in, const Release& r) {
  Header h;
  h.filesize = static_cast<uint32_t>(kesto::getLE(in, 4));
  h.exponent = in.get();
  h.limit = in.get();
  h.factor = in.get();
  if (h.exponent < r.minExponent || h.exponent > r.maxExponent)
    kesto::failDamaged(in.name(), "impossible memory size");
  if (h.limit < r.minLimitDigit + r.limitOffset || h.limit > r.maxLimitDigit + r.limitOffset ||
      !validFactor(r, h.factor))
    kesto::failDamaged(in.name(), "impossible model settings");
  return h;
}

// Codes `h.filesize` bytes from `in` after the header with a fresh brain built for `h`. `in`
// must yield them all.
template <class Gen>
void encodeBody(const Header& h, kesto::ByteReader& in, kesto::ByteWriter& out, Brain<Gen>& brain,
                Progress<Gen>& progress) {
  using Coder = kesto::ArithmeticCoder<typename Gen::Coder>;
  Coder coder;
  uint8_t chunk[1 << 16];
  uint32_t done = 0;
  CountedBrain<Gen, Coder> model{brain, coder, done};
  while (done < h.filesize) {
    size_t want = std::min<size_t>(sizeof chunk, h.filesize - done);
    kesto::readMeasured(in, chunk, want);
    for (size_t k = 0; k < want; ++k) {
      const int c = chunk[k];
      for (int i = 7; i >= 0; --i) kesto::encodeBit(coder, out, model, (c >> i) & 1);
      ++done;
      progress.byteDone(done, coder.shifted);
    }
  }
  coder.flush(out);
}

// Restores `h.filesize` bytes; the archive must end exactly where the coded stream does.
template <class Gen>
void decodeBody(const Header& h, kesto::ByteReader& in, kesto::ByteWriter& out, Brain<Gen>& brain,
                Progress<Gen>& progress) {
  using Coder = kesto::ArithmeticCoder<typename Gen::Coder>;
  Coder coder;
  coder.start(in);
  uint32_t done = 0;
  CountedBrain<Gen, Coder> model{brain, coder, done};
  while (done < h.filesize) {
    int c = 0;
    for (int i = 0; i < 8; ++i) c = (c << 1) | kesto::decodeBit(coder, in, model);
    out.put(c);
    ++done;
    progress.byteDone(done, coder.shifted);
  }
  if (!in.atEnd()) kesto::failDamaged(in.name(), "bytes left after the coded stream");
}

}  // namespace gen02_04
