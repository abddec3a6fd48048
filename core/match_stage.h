// The LZP match stage and the unit loop that drives a brain pair and the coder over one block.
//
// A block is coded as units. Before each unit the preceding bytes are hashed into `buf`, which
// remembers where the last unit with that hash started. When that start passes the candidate
// test (1.0: the bytes before it agree with the bytes before the current position), a match is
// tried: brain 2, entered at a node chosen from the preceding bytes, codes the number R of whole
// steps of `avan` bytes that repeat (0: none, and a literal follows) with the release's length
// code. Matched bytes cost only a walk of brain 1; literals are coded bit by bit with it. The
// source of a match is never coded: both sides find it in `buf`.
//
// What a release chooses comes from its match traits (see Match10 in gen10/traits.h):
//   Params                the values a run reads once (profile or command line): at least `lz`
//                         (try matches at all) and `avan` (bytes per length step, >= 1)
//   kTableBits            log2 of the entries of `buf`
//   kFirstTried           bytes before this position are literals: no lookup, no table entry,
//                         no progress check
//   kFirstEntered         units starting before this position are not entered into `buf`
//   hash(b, pos, m)       the table index of the unit at pos
//   entry(b, pos, m, h)   brain 2's start node for a unit with table index h
//   candidate(m, b, pos, e), prefetchCandidate(m, b, e)
//                         the test of the table entry e, and a hint to load what it reads
//   encodeLength(r, emit), decodeLength(next, room, r)
//                         the code of R >= 0, bit by bit; the decoder's refuses an R above room
// and what the brains are from the brain pair (see BrainPair in core/integer_pair.h):
//   State, Brains(const State&), store(State&)   the run's state, copied into a local per block
//   literal<kDecoder>(), match<kDecoder>()      brain 1 and brain 2 from their current nodes,
//                                               as models of core/bit_coding.h, for one unit
//   blockLiteral<kDecoder>()                    brain 1 for a whole block with the stage off
//   keep(model)                                 what a model learned and the node it reached
//                                               become its brain's
//   enter(entry), walk(p, n)                    brain 2 to a start node; brain 1 along the n
//                                               bytes of a match (1.0: without learning)
//   prefetchEntry(entry), prefetchEntryNext(entry)   hints for a coming unit's start node
// With the stage switched off every byte is a literal and the table is never touched.
//
// The loops keep the brain pair and the coder registers in locals and store them back once per
// block; everything per bit inlines. Decoding never reads or writes outside the block: a decoded
// length that would run past the block end is a damaged archive.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/arithmetic_coder.h"
#include "core/bit_coding.h"
#include "core/byte_io.h"
#include "core/detect.h"
#include "core/failure.h"
#include "core/match_table.h"
#include "core/integer_pair.h"
#include "core/progress.h"

namespace kesto {

// The match stage values of a 1.0 run.
struct MatchParams {
  bool lz = false;     // try matches at all
  uint32_t avan = 0;   // bytes per length step (≥ 1 when lz)
  uint32_t lzctx = 0;  // preceding bytes that must agree before a match is tried
  int exeat = 0;       // kesto::Exeat; the dictionary kind hashes differently
};

// The values every release fills alike: the switch and the step (from its command line or its
// profile), the profile's context bytes and exeat kind.
template <class Params = MatchParams, class Profile>
Params baseMatchParams(bool lz, uint32_t avan, const Profile& tp) {
  Params m;
  m.lz = lz;
  m.avan = avan;
  m.lzctx = tp.lzctx;
  m.exeat = tp.exeat;
  return m;
}

// The candidate test of 1.0 and 0.9B: the lzctx bytes before the candidate's start e - 1 equal
// those before pos. A candidate needs e >= lzctx + kSlack, which keeps every compared byte
// inside the block.
template <uint32_t kSlack>
struct ContextTest {
  template <class Params>
  static bool candidate(const Params& m, const uint8_t* b, uint32_t pos, uint32_t e) {
    if (e < m.lzctx + kSlack) return false;
    const uint8_t* x = b + e - 1 - m.lzctx;
    const uint8_t* y = b + pos - m.lzctx;
    for (uint32_t i = 0; i < m.lzctx; ++i)
      if (x[i] != y[i]) return false;
    return true;
  }
  template <class Params>
  static void prefetchCandidate(const Params& m, const uint8_t* b, uint32_t e) {
    if (e >= m.lzctx + kSlack) __builtin_prefetch(b + e - 1 - m.lzctx);
  }
};

// The match length code of R >= 0 in coding order: m ones, a zero, then R - (2^m - 1) in m bits,
// most significant first, m = floor(log2(R + 1)). Calls emit(bit) for each bit.
template <class Emit>
[[gnu::always_inline]] inline void lengthCode(uint32_t r, Emit&& emit) {
  int m = 31 - __builtin_clz(r + 1);
  for (int i = 0; i < m; ++i) emit(1);
  emit(0);
  uint32_t v = r - ((1u << m) - 1);
  for (int i = m - 1; i >= 0; --i) emit(static_cast<int>((v >> i) & 1));
}

struct GammaLength {
  // Most attempts find no whole step: their single 0 needs none of the code's arithmetic.
  template <class Emit>
  [[gnu::always_inline]] static void encodeLength(uint32_t r, Emit&& emit) {
    if (r == 0) {
      emit(0);
      return;
    }
    lengthCode(r, emit);
  }
  // R from the bits next() gives; false, as soon as it shows, when R would exceed room.
  template <class Next>
  [[gnu::always_inline]] static bool decodeLength(Next&& next, uint64_t room, uint32_t& r) {
    r = 0;
    int bits = 0;
    while (next()) {
      r += 1u << bits;
      ++bits;
      if (r > room) return false;
    }
    if (bits == 0) return true;  // R = 0, the common case
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) v = (v << 1) | static_cast<uint32_t>(next());
    if (v > room - r) return false;
    r += v;
    return true;
  }
};

template <class Brains, class MatchTraits, class CoderTraits>
class MatchStage {
 public:
  using State = typename Brains::State;
  using Params = typename MatchTraits::Params;
  using Coder = kesto::ArithmeticCoder<CoderTraits>;
  // Codes the block b[0 .. n-1]. Meter: Progress or FineProgress (core/progress.h).
  template <class Meter>
  void encodeBlock(State& brain, Coder& coder, kesto::ByteWriter& out, const uint8_t* b, uint32_t n,
                   const Params& m, Meter& progress) {
    if (!m.lz) return encodeLiterals(brain, coder, out, b, n, progress);
    Brains s(brain);
    Coder c = coder;
    table_.clear();
    uint32_t* buf = table_.entries();
    uint32_t pos = 0;
    for (; pos < n && pos < MatchTraits::kFirstTried; ++pos) encodeLiteral(s, c, out, b[pos]);
    while (pos < n) {
      prefetchAhead(s, buf, b, pos, n, m);
      uint32_t rc1 = MatchTraits::hash(b, pos, m);
      uint32_t len = 1;
      uint32_t cand = buf[rc1];
      if (MatchTraits::candidate(m, b, pos, cand)) {
        uint32_t rposo = cand - 1;
        uint32_t r = commonLength(b + rposo, b + pos, n - pos) / m.avan;
        s.enter(MatchTraits::entry(b, pos, m, rc1));
        auto model = s.template match<false>();
        MatchTraits::encodeLength(r, [&](int y) { kesto::encodeBit(c, out, model, y); });
        s.keep(model);
        if (r == 0) {
          encodeLiteral(s, c, out, b[pos]);
        } else {
          len = r * m.avan;
          prefetchAfter(s, buf, b, pos + len, n, m);
          walkMatch(s, b, pos, len, c, progress);
        }
      } else {
        encodeLiteral(s, c, out, b[pos]);
      }
      progress.at(pos, c.shifted);
      if (pos >= MatchTraits::kFirstEntered) buf[rc1] = pos + 1;
      pos += len;
    }
    s.store(brain);
    coder = c;
  }

  // Decodes n bytes into b.
  template <class Meter>
  void decodeBlock(State& brain, Coder& coder, kesto::ByteReader& in, uint8_t* b, uint32_t n,
                   const Params& m, Meter& progress) {
    if (!m.lz) return decodeLiterals(brain, coder, in, b, n, progress);
    Brains s(brain);
    Coder c = coder;
    table_.clear();
    uint32_t* buf = table_.entries();
    uint32_t pos = 0;
    for (; pos < n && pos < MatchTraits::kFirstTried; ++pos) b[pos] = decodeLiteral(s, c, in);
    while (pos < n) {
      uint32_t rc1 = MatchTraits::hash(b, pos, m);
      uint32_t len = 1;
      // The decoder learns the next unit's hash only when the unit before it is done; it fetches
      // the start node together with the table entry rather than after the candidate test.
      const uint32_t entry = MatchTraits::entry(b, pos, m, rc1);
      s.prefetchEntry(entry);
      uint32_t cand = buf[rc1];
      if (MatchTraits::candidate(m, b, pos, cand)) {
        uint32_t rposo = cand - 1;
        s.enter(entry);
        auto model = s.template match<true>();
        // Every whole step must fit before the end of the block; a longer length only comes
        // from a damaged archive, so the length code stops as soon as it cannot fit.
        uint32_t r = 0;
        if (!MatchTraits::decodeLength([&] { return kesto::decodeBit(c, in, model); },
                                       (n - pos) / m.avan, r))
          kesto::failDamaged(in.name(), "a match runs past the end of a block");
        s.keep(model);
        if (r == 0) {
          b[pos] = decodeLiteral(s, c, in);
        } else {
          len = r * m.avan;
          copyMatch(b + pos, b + rposo, len);
          prefetchAfter(s, buf, b, pos + len, n, m);
          walkMatch(s, b, pos, len, c, progress);
        }
      } else {
        b[pos] = decodeLiteral(s, c, in);
      }
      progress.at(pos, c.shifted);
      if (pos >= MatchTraits::kFirstEntered) buf[rc1] = pos + 1;
      pos += len;
    }
    s.store(brain);
    coder = c;
  }

 private:
  // With the stage off, brain 1 codes every byte: one model for the whole block. A function of
  // its own, so that the registers of this loop and of the unit loop are allocated apart.
  [[gnu::noinline]] static void encodeLiterals(State& brain, Coder& coder, kesto::ByteWriter& out,
                                               const uint8_t* b, uint32_t n, Progress& progress) {
    Brains s(brain);
    Coder c = coder;
    auto model = s.template blockLiteral<false>();
    for (uint32_t pos = 0; pos < n; ++pos) {
      encodeByte(c, out, model, b[pos]);
      progress.at(pos, c.shifted);
    }
    s.keep(model);
    s.store(brain);
    coder = c;
  }
  [[gnu::noinline]] static void decodeLiterals(State& brain, Coder& coder, kesto::ByteReader& in,
                                               uint8_t* b, uint32_t n, Progress& progress) {
    Brains s(brain);
    Coder c = coder;
    auto model = s.template blockLiteral<true>();
    for (uint32_t pos = 0; pos < n; ++pos) {
      b[pos] = decodeByte(c, in, model);
      progress.at(pos, c.shifted);
    }
    s.keep(model);
    s.store(brain);
    coder = c;
  }

  // Brain 1 along the match's len bytes. The front end's meter checks the position every
  // piece of a long one; written out, since a lambda in this loop cost the meter's instance up
  // to 7% of its instructions.
  template <class Meter>
  [[gnu::always_inline]] static void walkMatch(Brains& s, const uint8_t* b, uint32_t pos,
                                               uint32_t len, const Coder& c, Meter& progress) {
    if constexpr (Meter::kFine) {
      if (len > Meter::kPiece) [[unlikely]] {
        uint32_t from = 0;
        for (; len - from > Meter::kPiece; from += Meter::kPiece) {
          s.walk(b + pos + from, Meter::kPiece);
          progress.check(progress.scanned + pos + from + Meter::kPiece, c.shifted);
        }
        s.walk(b + pos + from, len - from);
        return;
      }
    }
    s.walk(b + pos, len);
  }

  // Nearly every unit looks up the table, tests the candidate and codes at least one bit with
  // brain 2 from a start node picked by the preceding bytes: a chain of cache misses. The
  // encoder knows the data, so it starts them early: two units ahead the table entry and the
  // start node, one unit ahead (those having arrived) the candidate's bytes and the start node's
  // successors.
  static void prefetchAhead(const Brains& s, const uint32_t* buf, const uint8_t* b, uint32_t pos,
                            uint32_t n, const Params& m) {
    if (pos + 2 < n) {
      uint32_t h = MatchTraits::hash(b, pos + 2, m);
      __builtin_prefetch(buf + h);
      s.prefetchEntry(MatchTraits::entry(b, pos + 2, m, h));
    }
    if (pos + 1 < n) {
      uint32_t h = MatchTraits::hash(b, pos + 1, m);
      MatchTraits::prefetchCandidate(m, b, buf[h]);
      s.prefetchEntryNext(MatchTraits::entry(b, pos + 1, m, h));
    }
  }

  // After a match, the unit at `next` is known before brain 1 walks through the matched bytes
  // (eight dependent loads a byte): start its table entry and start node now, so that they
  // arrive during the walk.
  static void prefetchAfter(const Brains& s, const uint32_t* buf, const uint8_t* b, uint32_t next,
                            uint32_t n, const Params& m) {
    if (next >= n) return;
    uint32_t h = MatchTraits::hash(b, next, m);
    __builtin_prefetch(buf + h);
    s.prefetchEntry(MatchTraits::entry(b, next, m, h));
  }

  // Bytes that agree from the two starts, at most `limit`. The source starts earlier, so reading
  // it ahead into the region being compared is what an overlapping match means.
  static uint32_t commonLength(const uint8_t* src, const uint8_t* dst, uint32_t limit) {
    uint32_t k = 0;
    while (k + 8 <= limit) {
      uint64_t a, d;
      std::memcpy(&a, src + k, 8);
      std::memcpy(&d, dst + k, 8);
      if (a != d) return k + static_cast<uint32_t>(__builtin_ctzll(a ^ d) >> 3);
      k += 8;
    }
    while (k < limit && src[k] == dst[k]) ++k;
    return k;
  }

  // Copies in increasing order, so an overlapping match repeats the earlier bytes.
  static void copyMatch(uint8_t* dst, const uint8_t* src, uint32_t len) {
    uint32_t dist = static_cast<uint32_t>(dst - src);
    uint32_t k = 0;
    if (dist >= 8) {
      for (; k + 8 <= len; k += 8) std::memcpy(dst + k, src + k, 8);
    }
    for (; k < len; ++k) dst[k] = src[k];
  }

  // One byte with `model`, most significant bit first.
  template <class Model>
  [[gnu::always_inline]] static void encodeByte(Coder& c, kesto::ByteWriter& out, Model& model,
                                                uint32_t byte) {
    for (int i = 7; i >= 0; --i) kesto::encodeBit(c, out, model, (byte >> i) & 1);
  }
  template <class Model>
  [[gnu::always_inline]] static uint8_t decodeByte(Coder& c, kesto::ByteReader& in,
                                                   Model& model) {
    uint32_t byte = 0;
    for (int i = 0; i < 8; ++i) byte = (byte << 1) | kesto::decodeBit(c, in, model);
    return static_cast<uint8_t>(byte);
  }

  static void encodeLiteral(Brains& s, Coder& c, kesto::ByteWriter& out, uint32_t byte) {
    auto model = s.template literal<false>();
    encodeByte(c, out, model, byte);
    s.keep(model);
  }
  static uint8_t decodeLiteral(Brains& s, Coder& c, kesto::ByteReader& in) {
    auto model = s.template literal<true>();
    const uint8_t byte = decodeByte(c, in, model);
    s.keep(model);
    return byte;
  }

  MatchTable<MatchTraits::kTableBits> table_;
};

}  // namespace kesto
