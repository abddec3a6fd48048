// The LZP match stage and the unit loop that drives the brains and the coder over one block.
//
// A block is coded as units. Before each unit the three preceding bytes are hashed into `buf`,
// which remembers where the last unit with that hash started. When the bytes before that start
// agree with the bytes before the current position, a match is tried: the match brain, entered
// at the hash's slot, codes the number R of whole steps of `avan` bytes that repeat (0: none, and
// a literal follows) as m ones, a zero and m value bits, m = floor(log2(R + 1)). Matched bytes
// cost only a walk of the literal brain; literals are coded bit by bit with it. The source of a
// match is never coded: both sides find it in `buf`.
//
// Generations differ through a traits struct (see Match10):
//   kTableBits       log2 of the entries of `buf`
//   kCandidateSlack  a candidate c is tried only when c ≥ lzctx + kCandidateSlack
//   kFirstEntered    units starting before this position are not entered into `buf`
//   hash(B, pos, m)  the table index of the unit at pos, also the match brain's entry slot in
//                    its grid
// and through MatchParams, the values a run reads once (profile or command line). With the
// stage switched off every byte is a literal and the table is never touched.
//
// The loops keep the brain state and the coder registers in locals and store them back once per
// block; everything per bit inlines. Decoding never reads or writes outside the block: a decoded
// length that would run past the block end is a damaged archive.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/arithmetic_coder.h"
#include "core/byte_io.h"
#include "core/failure.h"
#include "core/progress.h"
#include "gen10/brain.h"

namespace gen10 {

struct MatchParams {
  bool lz = false;     // try matches at all
  uint32_t avan = 0;   // bytes per length step (≥ 1 when lz)
  uint32_t lzctx = 0;  // preceding bytes that must agree before a match is tried
  int exeat = 0;       // 2: dictionary hash
  // Two-byte hashes (not used by 1.0): the bytes at pos - lzback (low) and pos - lzback + 1
  // (high), shifted right by lzshift. lzback ≥ 2, so both lie before pos.
  uint32_t lzback = 0, lzshift = 0;
};

struct Match10 {
  static constexpr int kTableBits = 22;
  static constexpr uint32_t kCandidateSlack = 3;
  static constexpr uint32_t kFirstEntered = 4;

  static uint32_t hash(const uint8_t* b, uint32_t pos, const MatchParams& m) {
    if (m.exeat == 2 && pos >= 3) return 4 * (b[pos - 2] >> 6) + (b[pos - 1] >> 6);
    if (pos < 3) return 170;
    // ((170·32 + b3)·32 + b2)·32 + b1 mod 2^22: overlapping terms, added.
    return (((170u * 32 + b[pos - 3]) * 32 + b[pos - 2]) * 32 + b[pos - 1]) &
           ((1u << kTableBits) - 1);
  }
};

// Progress check, made after each unit is coded (core/progress.h).
using Progress = kesto::Progress;

// The match length code of R ≥ 1 in coding order: m ones, a zero, then R - (2^m - 1) in m bits,
// most significant first, m = floor(log2(R + 1)). Calls emit(bit) for each bit.
template <class Emit>
[[gnu::always_inline]] inline void lengthCode(uint32_t r, Emit&& emit) {
  int m = 31 - __builtin_clz(r + 1);
  for (int i = 0; i < m; ++i) emit(1);
  emit(0);
  uint32_t v = r - ((1u << m) - 1);
  for (int i = m - 1; i >= 0; --i) emit(static_cast<int>((v >> i) & 1));
}

template <class BrainTraits, class MatchTraits, class CoderTraits>
class MatchStage {
 public:
  using State = BrainState<BrainTraits>;
  using Coder = kesto::ArithmeticCoder<CoderTraits>;
  static constexpr uint32_t kTableSize = 1u << MatchTraits::kTableBits;

  MatchStage() : table_(kTableSize * sizeof(uint32_t)) {}

  uint32_t* table() { return table_.as<uint32_t>(); }

  // Codes the block b[0 .. n-1].
  void encodeBlock(State& brain, Coder& coder, kesto::ByteWriter& out, const uint8_t* b, uint32_t n,
                   const MatchParams& m, Progress& progress) {
    State s = brain;
    Coder c = coder;
    if (!m.lz) {
      for (uint32_t pos = 0; pos < n; ++pos) {
        encodeLiteral(s, c, out, b[pos]);
        progress.at(pos, c.shifted);
      }
      brain = s;
      coder = c;
      return;
    }
    clearTable();
    uint32_t* buf = table();
    for (uint32_t pos = 0; pos < n;) {
      prefetchAhead(s, buf, b, pos, n, m);
      uint32_t rc1 = MatchTraits::hash(b, pos, m);
      uint32_t len = 1;
      uint32_t cand = buf[rc1];
      if (tryMatch(m, b, pos, cand)) {
        uint32_t rposo = cand - 1;
        uint32_t r = commonLength(b + rposo, b + pos, n - pos) / m.avan;
        s.enterMatch(rc1);
        if (r == 0) {
          bit<kMatch, true>(s, c, out, s.wizard2, 0);
          encodeLiteral(s, c, out, b[pos]);
        } else {
          lengthCode(r, [&](int y) { bit<kMatch, true>(s, c, out, s.wizard2, y); });
          len = r * m.avan;
          prefetchAfter(s, buf, b, pos + len, n, m);
          s.wizard = walk(s, b + pos, len);
        }
      } else {
        encodeLiteral(s, c, out, b[pos]);
      }
      progress.at(pos, c.shifted);
      if (pos >= MatchTraits::kFirstEntered) buf[rc1] = pos + 1;
      pos += len;
    }
    brain = s;
    coder = c;
  }

  // Decodes n bytes into b.
  void decodeBlock(State& brain, Coder& coder, kesto::ByteReader& in, uint8_t* b, uint32_t n,
                   const MatchParams& m, Progress& progress) {
    State s = brain;
    Coder c = coder;
    if (!m.lz) {
      for (uint32_t pos = 0; pos < n; ++pos) {
        b[pos] = decodeLiteral(s, c, in);
        progress.at(pos, c.shifted);
      }
      brain = s;
      coder = c;
      return;
    }
    clearTable();
    uint32_t* buf = table();
    for (uint32_t pos = 0; pos < n;) {
      uint32_t rc1 = MatchTraits::hash(b, pos, m);
      uint32_t len = 1;
      prefetchEntry(s, rc1);
      uint32_t cand = buf[rc1];
      if (tryMatch(m, b, pos, cand)) {
        uint32_t rposo = cand - 1;
        s.enterMatch(rc1);
        // Every whole step must fit before the end of the block; a longer length only comes
        // from a damaged archive, so stop as soon as its smallest value cannot fit.
        uint64_t room = (n - pos) / m.avan;
        uint32_t r = 0;
        int bits = 0;
        while (bit<kMatch, false>(s, c, in, s.wizard2, 0)) {
          r += 1u << bits;
          ++bits;
          if (r > room) kesto::failDamaged(in.name(), "a match runs past the end of a block");
        }
        if (r == 0) {
          b[pos] = decodeLiteral(s, c, in);
        } else {
          uint32_t v = 0;
          for (int i = 0; i < bits; ++i) v = (v << 1) | bit<kMatch, false>(s, c, in, s.wizard2, 0);
          if (v > room - r) kesto::failDamaged(in.name(), "a match runs past the end of a block");
          r += v;
          len = r * m.avan;
          copyMatch(b + pos, b + rposo, len);
          prefetchAfter(s, buf, b, pos + len, n, m);
          s.wizard = walk(s, b + pos, len);
        }
      } else {
        b[pos] = decodeLiteral(s, c, in);
      }
      progress.at(pos, c.shifted);
      if (pos >= MatchTraits::kFirstEntered) buf[rc1] = pos + 1;
      pos += len;
    }
    brain = s;
    coder = c;
  }

 private:
  // A fresh table is already zero; clearing it would only fault in all its pages.
  void clearTable() {
    if (!tableClean_) std::memset(table(), 0, kTableSize * sizeof(uint32_t));
    tableClean_ = false;
  }

  // Nearly every unit looks up the table, compares the candidate's context and codes at least
  // one bit with the match brain from a hashed slot: a chain of cache misses. The encoder knows
  // the data, so it starts them early: two units ahead the table entry and the entry node, one
  // unit ahead (those having arrived) the candidate's bytes and the entry node's successors.
  static void prefetchAhead(const State& s, const uint32_t* buf, const uint8_t* b, uint32_t pos,
                            uint32_t n, const MatchParams& m) {
    constexpr Slot kBase = State::G::kMatchBase;
    if (pos + 2 < n) {
      uint32_t h = MatchTraits::hash(b, pos + 2, m);
      __builtin_prefetch(buf + h);
      __builtin_prefetch(s.base + kBase + h);
    }
    if (pos + 1 < n) {
      uint32_t h = MatchTraits::hash(b, pos + 1, m);
      uint32_t cand = buf[h];
      if (cand >= m.lzctx + MatchTraits::kCandidateSlack) {
        __builtin_prefetch(b + cand - 1 - m.lzctx);
      }
      const Node& e = s.base[kBase + h];
      __builtin_prefetch(s.base + e.ahead[0]);
      __builtin_prefetch(s.base + e.ahead[1]);
    }
  }

  // The decoder learns the next unit's hash only when the unit before it is done; it fetches the
  // match brain's entry node together with the table entry rather than after the candidate test.
  static void prefetchEntry(const State& s, uint32_t h) {
    __builtin_prefetch(s.base + State::G::kMatchBase + h);
  }

  // After a match, the unit at `next` is known before the literal brain walks through the
  // matched bytes (eight dependent loads a byte): start its table entry and entry node now, so
  // that they arrive during the walk.
  static void prefetchAfter(const State& s, const uint32_t* buf, const uint8_t* b, uint32_t next,
                            uint32_t n, const MatchParams& m) {
    if (next >= n) return;
    uint32_t h = MatchTraits::hash(b, next, m);
    __builtin_prefetch(buf + h);
    prefetchEntry(s, h);
  }

  // The candidate test: the lzctx bytes before the candidate's start equal those before pos.
  // The slack keeps every compared byte inside the block.
  static bool tryMatch(const MatchParams& m, const uint8_t* b, uint32_t pos, uint32_t cand) {
    if (!m.lz || cand < m.lzctx + MatchTraits::kCandidateSlack) return false;
    const uint8_t* x = b + cand - 1 - m.lzctx;
    const uint8_t* y = b + pos - m.lzctx;
    for (uint32_t i = 0; i < m.lzctx; ++i)
      if (x[i] != y[i]) return false;
    return true;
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

  static Slot walk(const State& s, const uint8_t* p, uint32_t len) {
    Slot cur = s.wizard;
    for (uint32_t k = 0; k < len; ++k) cur = s.pupdate(cur, p[k]);
    return cur;
  }

  // One coded bit with brain B at node `cur`: predict, narrow, learn, shift.
  template <int B, bool kEncode, class IO>
  [[gnu::always_inline]] static int bit(State& s, Coder& c, IO& io, Slot& cur, int y) {
    if constexpr (B == kMatch) s.ensureBuilt(cur);
    Node* base = s.base;
    Node& node = base[cur];
    // The decoder learns its bit only after the split: fetch both possible next nodes meanwhile.
    // (The encoder knows the bit and loads the next node at once, in the clone test.)
    if constexpr (!kEncode) {
      __builtin_prefetch(base + node.ahead[0]);
      __builtin_prefetch(base + node.ahead[1]);
    }
    uint32_t c0 = node.cxt[0], c1 = node.cxt[1];
    c.split(c1 * BrainTraits::kProbScale / (c0 + c1));
    if constexpr (kEncode) {
      c.narrow(y);
    } else {
      y = c.decodeBit();
    }
    cur = s.template learn<B>(node, c0, c1, y);
    c.shift(io);
    return y;
  }

  static void encodeLiteral(State& s, Coder& c, kesto::ByteWriter& out, uint32_t byte) {
    Slot cur = s.wizard;
    for (int i = 7; i >= 0; --i) bit<kLiteral, true>(s, c, out, cur, (byte >> i) & 1);
    s.wizard = cur;
  }

  static uint8_t decodeLiteral(State& s, Coder& c, kesto::ByteReader& in) {
    Slot cur = s.wizard;
    uint32_t byte = 0;
    for (int i = 0; i < 8; ++i) byte = (byte << 1) | bit<kLiteral, false>(s, c, in, cur, 0);
    s.wizard = cur;
    return static_cast<uint8_t>(byte);
  }

  kesto::LargeArea table_;
  bool tableClean_ = true;
};

}  // namespace gen10
