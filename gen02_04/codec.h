// Coding a whole file with one brain: the archive is a 7-byte header followed by the coder's
// bytes; bits go most significant first, and each bit is predicted, narrowed, learned and then
// shifted, in that order on both sides.
#pragma once

#include <cstdint>

#include "core/arithmetic_coder.h"
#include "core/bit_coding.h"
#include "core/byte_io.h"
#include "core/failure.h"
#include "core/float_brain.h"
#include "core/progress.h"
#include "gen02_04/bit_model.h"
#include "gen02_04/settings.h"

namespace gen02_04 {

using kesto::float_brain::Brain;

// Header fields.
struct Header {
  uint32_t filesize = 0;
  int exponent = 0;
  int limit = 0;
  int factor = 0;
};
constexpr int kHeaderBytes = 7;

// The fields after filesize.
inline void writeFields(kesto::ByteWriter& out, const Header& h) {
  out.put(h.exponent);
  out.put(h.limit);
  out.put(h.factor);
}

inline void writeHeader(kesto::ByteWriter& out, const Header& h) {
  out.putLE(h.filesize, 4);
  writeFields(out, h);
}

// Reads and checks the fields after filesize; values no compressor of this release writes mean
// damage.
inline Header readFields(kesto::ByteReader& in, const Release& r) {
  Header h;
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
template <class B>
void encodeBody(const Header& h, kesto::ByteReader& in, kesto::ByteWriter& out, Brain<B>& brain,
                kesto::Progress& progress) {
  using Coder = kesto::ArithmeticCoder<typename B::Coder>;
  Coder coder;
  uint8_t chunk[1 << 16];
  uint32_t done = 0;
  typename Brain<B>::State state = brain.state();  // in registers while the nodes are written
  CountedBrain<B, Coder> model{state, coder, done};
  while (done < h.filesize) {
    size_t want = std::min<size_t>(sizeof chunk, h.filesize - done);
    kesto::readMeasured(in, chunk, want);
    for (size_t k = 0; k < want; ++k) {
      const int c = chunk[k];
      for (int i = 7; i >= 0; --i) kesto::encodeBit(coder, out, model, (c >> i) & 1);
      ++done;
      progress.check(done, coder.shifted);
    }
  }
  brain.state() = state;
  coder.flush(out);
}

// Restores `h.filesize` bytes; the archive must end exactly where the coded stream does.
template <class B>
void decodeBody(const Header& h, kesto::ByteReader& in, kesto::ByteWriter& out, Brain<B>& brain,
                kesto::Progress& progress) {
  using Coder = kesto::ArithmeticCoder<typename B::Coder>;
  Coder coder;
  coder.start(in);
  uint32_t done = 0;
  typename Brain<B>::State state = brain.state();
  CountedBrain<B, Coder> model{state, coder, done};
  while (done < h.filesize) {
    int c = 0;
    for (int i = 0; i < 8; ++i) c = (c << 1) | kesto::decodeBit(coder, in, model);
    out.put(c);
    ++done;
    progress.check(done, coder.shifted);
  }
  brain.state() = state;
  if (!in.atEnd()) kesto::failDamaged(in.name(), "bytes left after the coded stream");
}

}  // namespace gen02_04
