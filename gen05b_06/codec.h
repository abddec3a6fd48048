// Whole-file coding of the two-brain releases: the header and the block loop.
//
// Header, all fields unsigned 32-bit little-endian, in this order:
//   filesize, memsize (0.5b bytes, 0.6 millions of bytes), limit, factor (0.5b only), LZ,
//   avan (only when LZ is 1)
// followed by the coder bytes, whose last three are the final bytes of x2. The decoder consumes
// the archive exactly to its end.
#pragma once

#include <cstdint>

#include "core/byte_io.h"
#include "core/failure.h"
#include "core/large_area.h"
#include "core/progress.h"
#include "gen05b_06/lzp.h"
#include "gen05b_06/models.h"
#include "gen05b_06/settings.h"

namespace gen05b_06 {

struct Header {
  uint32_t filesize = 0;
  uint32_t memsize = 0;
  uint32_t limit = 0;   // 1..255
  uint32_t factor = 0;  // 1..255; 0.5b only
  uint32_t lz = 0;      // 0 or 1
  uint32_t avan = 0;    // 1..255 when lz is 1
};

// The fields after filesize.
template <class Gen>
void writeFields(kesto::ByteWriter& out, const Header& h) {
  out.putLE(h.memsize, 4);
  out.putLE(h.limit, 4);
  if constexpr (Gen::kFactor) out.putLE(h.factor, 4);
  out.putLE(h.lz, 4);
  if (h.lz == 1) out.putLE(h.avan, 4);
}

template <class Gen>
void writeHeader(kesto::ByteWriter& out, const Header& h) {
  out.putLE(h.filesize, 4);
  writeFields<Gen>(out, h);
}

// Reads and checks the fields after filesize: a value no compressor of this release writes means
// damage.
template <class Gen>
Header readFields(kesto::ByteReader& in) {
  auto field = [&in] { return static_cast<uint32_t>(kesto::getLE(in, 4)); };
  auto inByteRange = [](uint32_t v) { return v >= 1 && v <= 255; };
  Header h;
  h.memsize = field();
  if (!usableMemsize<Gen>(h.memsize)) kesto::failDamaged(in.name(), "impossible memory size");
  h.limit = field();
  if constexpr (Gen::kFactor) h.factor = field();
  h.lz = field();
  if (h.lz > 1) kesto::failDamaged(in.name(), "impossible match stage setting");
  if (h.lz == 1) h.avan = field();
  if (!inByteRange(h.limit) || (Gen::kFactor && !inByteRange(h.factor)) ||
      (h.lz == 1 && !inByteRange(h.avan)))
    kesto::failDamaged(in.name(), "impossible model settings");
  return h;
}

template <class Gen>
Header readHeader(kesto::ByteReader& in) {
  const uint32_t filesize = static_cast<uint32_t>(kesto::getLE(in, 4));
  Header h = readFields<Gen>(in);
  h.filesize = filesize;
  return h;
}

// Counts of a run, for tests: how often each brain was built (the first build included).
struct RunStats {
  uint64_t builds1 = 0, builds2 = 0;
};

// Everything a coding run keeps for its whole life: models, match table and block buffer.
template <class Gen>
struct Session {
  using M = Models<typename Gen::Brain>;

  explicit Session(const Header& h)
      : models(poolBytes<Gen>(h.memsize), static_cast<int>(h.limit),
               static_cast<int>(Gen::kFactor ? h.factor : 1)),
        buffer(kBlockBytes) {
    lzp.lz = h.lz == 1;
    lzp.avan = h.lz == 1 ? h.avan : 1;
  }
  RunStats stats() const { return {models.brain1.flushes(), models.brain2.flushes()}; }

  M models;
  LzpTable table;
  kesto::LargeArea buffer;
  LzpParams lzp;
};

// Codes h.filesize bytes of `in` (which must yield them all) in blocks of `blockBytes` (the
// format's 64 MiB; smaller only in tests).
template <class Gen, class Meter, class Trace = NoTrace>
void encodeBody(const Header& h, kesto::ByteReader& in, kesto::ByteWriter& out, Session<Gen>& s,
                Meter& progress, uint32_t blockBytes = kBlockBytes,
                Trace&& trace = Trace()) {
  typename Session<Gen>::M::Coder coder;
  uint8_t* block = s.buffer.template as<uint8_t>();
  uint32_t maxsize = blockBytes;
  for (uint32_t scanned = 0; scanned < h.filesize; scanned += maxsize) {
    if (maxsize > h.filesize - scanned) maxsize = h.filesize - scanned;
    kesto::readMeasured(in, block, maxsize);
    encodeBlock<Lzp05b>(s.models, coder, out, s.table, s.lzp, block, maxsize, scanned, progress,
                        trace);
  }
  coder.flush(out);
}

// Restores h.filesize bytes; the archive must end exactly where the coded stream does.
template <class Gen, class Meter, class Trace = NoTrace>
void decodeBody(const Header& h, kesto::ByteReader& in, kesto::ByteWriter& out, Session<Gen>& s,
                Meter& progress, uint32_t blockBytes = kBlockBytes,
                Trace&& trace = Trace()) {
  typename Session<Gen>::M::Coder coder;
  coder.start(in);
  uint8_t* block = s.buffer.template as<uint8_t>();
  uint32_t maxsize = blockBytes;
  for (uint32_t scanned = 0; scanned < h.filesize; scanned += maxsize) {
    if (maxsize > h.filesize - scanned) maxsize = h.filesize - scanned;
    progress.restoreBlock(block, maxsize, scanned, false, out, [&] {
      decodeBlock<Lzp05b>(s.models, coder, in, s.table, s.lzp, block, maxsize, scanned, progress,
                          trace);
    });
  }
  if (!in.atEnd()) kesto::failDamaged(in.name(), "bytes left after the coded stream");
}

}  // namespace gen05b_06
