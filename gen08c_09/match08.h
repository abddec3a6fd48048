// The LZP stage of kesto08c to kesto09 as traits of the shared match stage (core/match_stage.h):
// each release's table, hash, candidate test, brain 2's start node and decision code.
//
// With b1, b2, b3 the bytes at pos - 1, pos - 2, pos - 3 (0 before the block start):
//
//   release  table  hash rc1                                     candidate e = buf[rc1] when
//   0.8c     2^24   (b3>>ri1)g1 + ((b2>>ri2)g2 << gl2)           e >= 3, 2 bytes before agree
//                   + ((b1>>ri3)g3 << gl3)
//   0.8d     2^24   as 0.8c                                      e >= 4, 2 bytes before agree
//   0.8e     2^24   as 0.8c with b1 and b3 exchanged             e >= lzctx + 3, lzctx agree
//   0.9      2^16   hash09 (gen08c_09/lzp_hash.h)                e >= lzctx + 1, lzctx agree
//
// Brain 2 starts at slot rcx = (b1>>di1) + ((b2>>di2)esis1 << el2) + ((b3>>d3)esis2 << el3) of
// its pool, d3 = 4 in 0.8c and 0.8d and di3 in 0.8e; in 0.9 at slot rc1. Every unit is entered
// into the table. A decision for R whole steps: 0.8c codes 0 for a literal, else 1 and R in
// k = floor(log2 R) ones, a zero and R's k low bits; 0.8d to 0.9 code R + 1 so (1.0's code,
// kesto::GammaLength).
#pragma once

#include <cstdint>

#include "core/detect.h"
#include "core/match_stage.h"
#include "gen08c_09/lzp_hash.h"

namespace gen08c_09 {

// The stage's values of a run: the command line's switch and step, the profile's parameters.
struct MatchParams : kesto::MatchParams {
  uint32_t ri1 = 0, ri2 = 0, ri3 = 0, gsis1 = 0, gsis2 = 0, gsis3 = 0, gl2 = 0, gl3 = 0;
  uint32_t di1 = 0, di2 = 0, di3 = 0, esis1 = 0, esis2 = 0, el2 = 0, el3 = 0;
};

// The values of 0.9's table, which 0.9B reuses: the bytes at pos - lzback (low) and
// pos - lzback + 1 (high), shifted right by lzshift. lzback >= 2, so both lie before pos.
struct Hash09Params : kesto::MatchParams {
  uint32_t lzback = 0, lzshift = 0;
};

// The command line's switch and step, the profile's context, exeat kind, offset and shift.
template <class Profile, class Settings>
Hash09Params hash09Params(const Profile& tp, const Settings& s) {
  auto m = kesto::baseMatchParams<Hash09Params>(s.lz == 1, s.avan, tp);
  m.lzback = tp.lzback;
  m.lzshift = tp.lzshift;
  return m;
}

inline uint32_t before(const uint8_t* b, uint32_t pos, uint32_t k) {
  return pos >= k ? b[pos - k] : 0;
}

// The three-byte hash; kNewestFirst puts b1 in the unshifted term (0.8e).
template <bool kNewestFirst>
inline uint32_t hash08(const uint8_t* b, uint32_t pos, const MatchParams& m) {
  const uint32_t b1 = before(b, pos, 1), b2 = before(b, pos, 2), b3 = before(b, pos, 3);
  const uint32_t first = kNewestFirst ? b1 : b3, third = kNewestFirst ? b3 : b1;
  return ((first >> m.ri1) * m.gsis1) + (((b2 >> m.ri2) * m.gsis2) << m.gl2) +
         (((third >> m.ri3) * m.gsis3) << m.gl3);
}

// Brain 2's start slot; kFixedShift takes b3 >> 4 (0.8c, 0.8d) instead of b3 >> di3.
template <bool kFixedShift>
inline uint32_t entry08(const uint8_t* b, uint32_t pos, const MatchParams& m) {
  const uint32_t b1 = before(b, pos, 1), b2 = before(b, pos, 2), b3 = before(b, pos, 3);
  return (b1 >> m.di1) + (((b2 >> m.di2) * m.esis1) << m.el2) +
         (((b3 >> (kFixedShift ? 4 : m.di3)) * m.esis2) << m.el3);
}

// 0.8c's decision: a flag, then R >= 1 as k ones, a zero and the k low bits of R.
struct FlagLength {
  template <class Emit>
  [[gnu::always_inline]] static void encodeLength(uint32_t r, Emit&& emit) {
    if (r == 0) {
      emit(0);
      return;
    }
    emit(1);
    const int k = 31 - __builtin_clz(r);
    for (int i = 0; i < k; ++i) emit(1);
    emit(0);
    for (int i = k - 1; i >= 0; --i) emit(static_cast<int>((r >> i) & 1));
  }
  // false, as soon as it shows, when R would exceed room.
  template <class Next>
  [[gnu::always_inline]] static bool decodeLength(Next&& next, uint64_t room, uint32_t& r) {
    r = 0;
    if (!next()) return true;
    int k = 0;
    while (next()) {
      ++k;
      if ((uint64_t{1} << k) > room) return false;
    }
    uint64_t v = uint64_t{1} << k;
    for (int i = 0; i < k; ++i) v += uint64_t{static_cast<uint32_t>(next())} << (k - 1 - i);
    if (v > room) return false;
    r = static_cast<uint32_t>(v);
    return true;
  }
};

// The 0.8c to 0.8e table: 16,777,216 entries; hash and start node from the profile's shifts and
// multipliers.
template <bool kNewestFirst, bool kFixedShift>
struct Table08 {
  using Params = MatchParams;
  static constexpr int kTableBits = 24;
  static constexpr uint32_t kFirstTried = 0;
  static constexpr uint32_t kFirstEntered = 0;
  static uint32_t hash(const uint8_t* b, uint32_t pos, const MatchParams& m) {
    return hash08<kNewestFirst>(b, pos, m);
  }
  static uint32_t entry(const uint8_t* b, uint32_t pos, const MatchParams& m, uint32_t) {
    return entry08<kFixedShift>(b, pos, m);
  }
};

// ContextTest<kSlack> with lzctx 2 is "e >= 2 + kSlack and the two bytes before agree".
struct Match08c : Table08<false, true>, kesto::ContextTest<1>, FlagLength {};
struct Match08d : Table08<false, true>, kesto::ContextTest<2>, kesto::GammaLength {};
struct Match08e : Table08<true, false>, kesto::ContextTest<3>, kesto::GammaLength {};

// 0.9's stage, which 0.9B reuses: every unit is entered, and a candidate needs only lzctx + 1.
struct Match09 : kesto::ContextTest<1>, kesto::GammaLength {
  using Params = Hash09Params;
  static constexpr int kTableBits = 16;
  static constexpr uint32_t kFirstTried = 0;
  static constexpr uint32_t kFirstEntered = 0;
  static uint32_t hash(const uint8_t* b, uint32_t pos, const Hash09Params& m) {
    return hash09(b, pos, m.lzback, m.lzshift, m.exeat == kesto::kExeatDictionary);
  }
  // Brain 2 starts at the hash's slot: in 0.9 one of the nodes copied from brain 1, in 0.9B a
  // slot of the match brain's grid.
  static uint32_t entry(const uint8_t*, uint32_t, const Hash09Params&, uint32_t h) { return h; }
};

}  // namespace gen08c_09
