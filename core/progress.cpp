/*
 * Writes restored blocks, whole or piece by piece during decoding, and prints progress lines. A
 * FineProgress installs relay as its own report, so a position that passes its step goes first to
 * the attached BlockStream and then to a copy of the outer meter, whose report may be
 * printProgress.
 */
#include "core/progress.h"

#include <algorithm>

#include "core/byte_io.h"
#include "core/console.h"

namespace kesto {

namespace {

int speedKBs(double bytes, double seconds) {
  return seconds > 0 ? static_cast<int>(bytes / seconds / 1024) : 0;
}

}  // namespace

// With calls set, the block is changed in place, so decoding must be done with its coded bytes.
void writeBlock(uint8_t* block, uint32_t n, bool calls, ByteWriter& out) {
  if (calls) e8e9transform(block, n, E8E9::kInverse);
  out.write(block, n);
}

void BlockStream::advance(uint64_t where) {
  // Positions up to base_ are skipped, as the unsigned difference would wrap. With base_ 65536 and
  // n_ 1000, position 70000 gives 4464, cut to 1000.
  if (where > base_) writeUpTo(static_cast<size_t>(std::min<uint64_t>(where - base_, n_)));
}

void BlockStream::finish() { writeUpTo(n_); }

void BlockStream::writeUpTo(size_t decoded) {
  if (calls_) {
    uint8_t restored[1 << 14];
    for (size_t k; (k = inverse_.next(decoded, restored, sizeof restored)) > 0;)
      out_.write(restored, k);
    return;
  }
  // A repeated position writes nothing, and the subtraction below cannot wrap.
  if (decoded <= written_) return;
  out_.write(block_ + written_, decoded - written_);
  written_ = decoded;
}

FineProgress::FineProgress(const Progress* outer)
    : outer_(outer != nullptr ? *outer : Progress::quiet()) {
  // An outer step of 0 becomes 1, and one of 50000 becomes 16384; outer_ still applies its own
  // step.
  step = outer != nullptr ? std::clamp<uint64_t>(outer->step, 1, kPiece) : kPiece;
  report = &relay;
  ctx = this;
}

void FineProgress::relay(void* self, uint64_t where, uint64_t emitted) {
  auto& p = *static_cast<FineProgress*>(self);
  // Null while no block is being restored, as in a compression.
  if (p.stream_ != nullptr) p.stream_->advance(where);
  p.outer_.check(where, emitted);
}

void printProgress(void* ctx, uint64_t where, uint64_t emitted) {
  const auto& c = *static_cast<const ProgressContext*>(ctx);
  // Counters from 2^31 on print as negative numbers: 3000000000 shows as -1294967296.
  const auto low = [](uint64_t v) { return static_cast<int>(static_cast<uint32_t>(v)); };
  const uint32_t tot = static_cast<uint32_t>(emitted);
  // The format is known only at run time, so each case's arguments must match its conversions in
  // order and width.
  switch (c.line) {
    case ProgressLine::kMark:
      std::fputc('>', c.stream);
      break;
    case ProgressLine::kNamesBytes:
      std::fprintf(c.stream, c.format, c.inName, low(where), c.outName, low(tot),
                   static_cast<double>(tot) / static_cast<uint32_t>(where));
      break;
    case ProgressLine::kNameBytes:
      std::fprintf(c.stream, c.format, c.inName, low(where), low(tot),
                   static_cast<double>(tot) / static_cast<uint32_t>(where));
      break;
    case ProgressLine::kSpeed: {
      const double secs = c.seconds(clockMs() - c.startMs);
      std::fprintf(c.stream, c.format, c.progressName, low(where), low(tot),
                   speedKBs(static_cast<uint32_t>(where), secs),
                   static_cast<double>(tot) / static_cast<uint32_t>(where));
      break;
    }
    case ProgressLine::kNamesTotal:
      std::fprintf(c.stream, c.format, c.inName, low(where), c.outName, low(c.filesize));
      break;
    case ProgressLine::kNamesWhere:
      std::fprintf(c.stream, c.format, c.inName, c.outName, low(where), low(c.filesize));
      break;
    case ProgressLine::kSpeed64: {
      const double secs = c.seconds(clockMs() - c.startMs);
      std::fprintf(c.stream, c.format, c.progressName, where, emitted,
                   speedKBs(static_cast<double>(where), secs),
                   static_cast<double>(emitted) / static_cast<double>(where));
      break;
    }
    case ProgressLine::kNamesWhere64:
      std::fprintf(c.stream, c.format, c.inName, c.outName, where, c.filesize);
      break;
  }
  // A mark has no newline, so without the flush it could sit in the stream's buffer.
  std::fflush(c.stream);
}

}  // namespace kesto
