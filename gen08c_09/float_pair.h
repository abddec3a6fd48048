// The floating-point brain pair of kesto08c to kesto09: brain 1 codes literals and walks
// matches, brain 2 codes the match decisions. Neither is ever rebuilt: each takes clone slots in
// order until its limits stop it, then only counts.
//
// Both pools live in one array of 16-byte nodes addressed by 32-bit slots: brain 1 at slot 0,
// brain 2 right after brain 1's S1 / 16 slots. One address space is what 0.9 needs: its brain 2
// starts as a byte copy of brain 1's first 65,536 nodes, whose links lead into brain 1's graph,
// so brain 2 counts in brain 1's nodes and points their links at its own clones.
//
// Per brain a pool of S bytes has maxbranch = S / 16 - 20, a soft limit `limbra` and its step
// `addbra`. Each time the cursor `addrb` equals the soft limit (a clone just made or not) and
// the release lets it move, the soft limit moves on by addbra and the clone margin flimit grows
// by 0.5. What differs between the releases (PoolRules):
//
//   release  limbra at start   addbra                brain 1 clones while   limbra moves if
//   0.8c     3 (S / 64)        S / 256               addrb < limbra         limbra + addbra <  max
//   0.8d     3 (S / 64)        (S / 16 - 21) / 16    addrb < limbra         limbra + addbra <= max
//   0.8e     24 (S / 512)      (S / 16 - 21) / 32    addrb < maxbranch      limbra + addbra <= max
//   0.9      24 (S / 512)      (S / 16 - 21) / 32    addrb < maxbranch      always
//
// Brain 2 always clones while addrb2 < maxbranch2.
//
// The learning step at node s for bit y, t = s.ahead[y], c = s.cxt[y], n = t's count sum,
// r = c / n, W = s's count sum, all in 80-bit extended precision from the float counts: clone
// when n >= (c r) W and c >= r r + flimit; the clone takes (t.cxt[0] r, r t.cxt[1]) rounded to
// float and t's links, t keeps its counts, and s.ahead[y] leads to the clone. Then
// s.cxt[y] + 1 is stored and the state moves along s.ahead[y].
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/arithmetic_coder.h"
#include "core/float_node.h"
#include "core/grid.h"
#include "core/large_area.h"
#include "core/near_split.h"

namespace gen08c_09 {

static_assert(LDBL_MANT_DIG == 64, "the clone test is made in x87 extended precision");

using kesto::FloatNode;
using Slot = uint32_t;

constexpr Slot kReservedSlots = 20;  // slots past maxbranch, never taken

enum class SoftMove {
  kBelowHard,  // limbra + addbra < maxbranch
  kUpToHard,   // limbra + addbra <= maxbranch
  kAlways,
};

// The limits of one release: limbra at the start = kLimbraTimes × (S / kLimbraPer), addbra = S /
// kAddbraPer when kAddbraOfBytes, else (S / 16 - 21) / kAddbraPer.
template <uint32_t LimbraTimes, uint32_t LimbraPer, bool AddbraOfBytes, uint32_t AddbraPer,
          bool LiteralStopsAtSoft, SoftMove Move>
struct PoolRules {
  static constexpr uint32_t limbra(uint32_t bytes) { return LimbraTimes * (bytes / LimbraPer); }
  static constexpr uint32_t addbra(uint32_t bytes) {
    return AddbraOfBytes ? bytes / AddbraPer : (bytes / 16 - 21) / AddbraPer;
  }
  static constexpr bool kLiteralStopsAtSoft = LiteralStopsAtSoft;
  static constexpr SoftMove kMove = Move;
};

using Pool08c = PoolRules<3, 64, true, 256, true, SoftMove::kBelowHard>;
using Pool08d = PoolRules<3, 64, false, 16, true, SoftMove::kUpToHard>;
using Pool08e = PoolRules<24, 512, false, 32, false, SoftMove::kUpToHard>;
using Pool09 = PoolRules<24, 512, false, 32, false, SoftMove::kAlways>;

// One brain's walk and growth; slots are absolute (brain 2's include brain 1's slots before it).
struct Cursor {
  Slot wizard = 0;     // the node the next bit is coded in
  Slot addrb = 0;      // the slot taken last; a clone takes addrb + 1
  Slot maxbranch = 0;  // hard limit
  Slot limbra = 0;     // soft limit
  Slot addbra = 0;     // its step
  float flimit = 0;    // clone margin
};

// A brain's cursor for a pool of `bytes` at slot `base` whose cursor starts at `start`.
template <class Pool>
constexpr Cursor cursorFor(uint32_t bytes, Slot base, Slot start, float limit) {
  Cursor c;
  c.wizard = base;
  c.addrb = start;
  c.maxbranch = base + bytes / 16 - kReservedSlots;
  c.limbra = base + Pool::limbra(bytes);
  c.addbra = Pool::addbra(bytes);
  c.flimit = limit;
  return c;
}

enum BrainId { kLiteral = 0, kMatch = 1 };

// A release's choices for the pair (its BrainTraits):
//   Pool             PoolRules
//   Coder            core/arithmetic_coder.h traits (the split's form)
//   LiteralGrid      brain 1's initial graph (256 columns of 255 or 256 rows)
//   kMatchCopies     brain 2 starts as a copy of brain 1's first 65,536 nodes (0.9); otherwise
//                    it has its own 1024-column graph
//   kMatchPoolBytes  brain 2's pool
template <class Traits, int B>
[[gnu::always_inline]] inline bool cloneAllowed(const Cursor& c) {
  if constexpr (B == kLiteral && Traits::Pool::kLiteralStopsAtSoft) return c.addrb < c.limbra;
  return c.addrb < c.maxbranch;
}

template <class Traits>
[[gnu::always_inline]] inline bool softMoves(const Cursor& c) {
  if constexpr (Traits::Pool::kMove == SoftMove::kBelowHard) {
    return uint64_t{c.limbra} + c.addbra < c.maxbranch;
  } else if constexpr (Traits::Pool::kMove == SoftMove::kUpToHard) {
    return uint64_t{c.limbra} + c.addbra <= c.maxbranch;
  } else {
    return true;
  }
}

// Traits a release may add (absent: false):
//   kFirstTestOverN  the first clone test is c >= (c r) / n + flimit (0.8), not r r + flimit;
//                    equal in exact arithmetic, rounded differently
//   kWalkLearns      brain 1 takes its full learning step over a match's bytes (0.8)
template <class T, class = void>
struct FirstTestOverN : std::false_type {};
template <class T>
struct FirstTestOverN<T, std::void_t<decltype(T::kFirstTestOverN)>>
    : std::bool_constant<T::kFirstTestOverN> {};
template <class T, class = void>
struct WalkLearns : std::false_type {};
template <class T>
struct WalkLearns<T, std::void_t<decltype(T::kWalkLearns)>> : std::bool_constant<T::kWalkLearns> {
};

// The clone test from the float counts in extended precision, and the clone's counts when it
// holds.
template <bool kOverN = false>
[[gnu::noinline]] inline bool exactClone(const FloatNode& s, const FloatNode& t, int y,
                                         float flimit, float share[2]) {
  const long double c = s.cxt[y];
  const long double n = static_cast<long double>(t.cxt[0]) + t.cxt[1];
  const long double r = c / n;
  const long double w = static_cast<long double>(s.cxt[1]) + s.cxt[0];
  const long double cr = c * r;
  if (!(n >= cr * w && c >= (kOverN ? cr / n : r * r) + flimit)) return false;
  share[0] = static_cast<float>(t.cxt[0] * r);
  share[1] = static_cast<float>(r * t.cxt[1]);
  return true;
}

// The clone's counts when the test has held: t.cxt[0] r and r t.cxt[1] with r = c / n, in
// extended precision, each rounded to float.
[[gnu::noinline]] inline void exactShares(const FloatNode& t, float c, float share[2]) {
  const long double n = static_cast<long double>(t.cxt[0]) + t.cxt[1];
  const long double r = c / n;
  share[0] = static_cast<float>(t.cxt[0] * r);
  share[1] = static_cast<float>(r * t.cxt[1]);
}

// float(v) for v, a product of positive terms that the same steps in extended precision would
// give to within 4 units in v's last place (v and the extended value each lie within 3 roundings
// of the exact value, 2^-53 and 2^-64 relative). That range holds no midpoint between two floats,
// so both round to the same float, unless the 29 bits a float drops from v lie within 16 units of
// their midpoint; false there, and outside the normal floats (0, subnormal, infinite or NaN).
inline bool roundsAsExtended(double v, float& f) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const uint64_t exponent = bits >> 52;  // with the sign: a negative v fails too
  const uint64_t dropped = bits & ((uint64_t{1} << 29) - 1);
  f = static_cast<float>(v);
  return exponent - (1023 - 126) <= 127 + 126 && dropped - ((uint64_t{1} << 28) - 16) > 32;
}

// exactShares from the double steps n = t.cxt[0] + t.cxt[1] (given) and r = c / n where they
// decide. Why: a clone's counts are the next bit's split, so the x87 steps and the stores and
// loads that carry their operands lay on the path to it.
inline void shares(const FloatNode& t, float c, double n, float share[2]) {
  const double r = c / n;
  const bool a = roundsAsExtended(t.cxt[0] * r, share[0]);
  const bool b = roundsAsExtended(r * t.cxt[1], share[1]);
  if (__builtin_expect(!(a & b), 0)) exactShares(t, c, share);
}

// exactClone, with the tests first made in double and without its quotient: with n > 0 the two
// tests are n n >= (c c) W and c n n >= c c + flimit n n (for both first-test forms, which are
// equal in exact arithmetic). Each side here is a product or sum of positive terms, each step
// rounded by at most 2^-53 relative (c is a float, exact), so it lies within 2^-50 of its exact
// value; the extended tests are the same tests divided by n or n n, each side within 2^-60 of its
// exact value. A test whose sides lie further apart than 2^-46 of the larger one is decided the
// same way in both; closer ones, and counts that are not finite or positive, take the extended
// steps. A clone decided here takes only the extended steps of its counts, not the tests again.
// Why: the x87 steps ran on nearly every bit, and the quotient shared the divider with the next
// bit's split; of the x87 steps left, the tests were half, on one bit in ten.
//
// kDoubleShares: a decided clone's counts by shares(), inline, else by exactShares() out of line.
// Brain 2 takes the call: its decision bits are coded from a lambda inside the unit loop, which
// the compiler stops inlining when the step grows (0.8c restoring with LZ: +5% instructions).
template <bool kOverN = false, bool kDoubleShares = true>
inline bool cloneCounts(const FloatNode& s, const FloatNode& t, int y, float flimit,
                        float share[2]) {
  const double c = s.cxt[y];
  const double n = static_cast<double>(t.cxt[0]) + t.cxt[1];
  const double w = static_cast<double>(s.cxt[1]) + s.cxt[0];
  const double nn = n * n, cc = c * c;
  const double busy = cc * w;
  const double k = 0x1p-46;
  if (__builtin_expect(n > 0 && n < 0x1p120 && c > 0, 1)) {
    if (nn < busy * (1 - k)) return false;  // clearly not busy
    if (nn > busy * (1 + k)) {
      const double have = c * nn, need = cc + static_cast<double>(flimit) * nn;
      if (have < need * (1 - k)) return false;
      if (have > need * (1 + k)) {
        if (kDoubleShares) {
          shares(t, s.cxt[y], n, share);
        } else {
          exactShares(t, s.cxt[y], share);
        }
        return true;
      }
    }
  }
  return exactClone<kOverN>(s, t, y, flimit, share);
}

// The learning step of brain B at node s for bit y, but for the move: returns the next node's
// slot and leaves cur.wizard as it was.
template <class Traits, int B>
[[gnu::always_inline]] inline Slot learnStep(FloatNode* base, Cursor& cur, FloatNode& s, int y) {
  Slot next = s.ahead[y];
  const float c = s.cxt[y];
  // c >= r r + flimit needs c >= flimit (r r is never negative); tested first in float, exact for
  // floats, so most steps never load the target.
  if (cloneAllowed<Traits, B>(cur) && c >= cur.flimit) {
    const FloatNode& t = base[next];
    float share[2];
    if (cloneCounts<FirstTestOverN<Traits>::value, B == kLiteral>(s, t, y, cur.flimit, share)) {
      const Slot v = ++cur.addrb;
      FloatNode& n = base[v];
      n.ahead[0] = t.ahead[0];
      n.ahead[1] = t.ahead[1];
      n.cxt[0] = share[0];
      n.cxt[1] = share[1];
      s.ahead[y] = v;
      next = v;
    }
  }
  if (cur.addrb == cur.limbra && softMoves<Traits>(cur)) {
    cur.limbra += cur.addbra;
    cur.flimit += 0.5f;  // exact, as in extended precision then rounded
  }
  // A float count plus 1 rounds once either way: the extended sum is exact unless the count is
  // below 2^-39, where both give 1.
  s.cxt[y] = c + 1.0f;
  // The next node's successors hold the next bit's target: start loading both now, so that the
  // miss overlaps this bit's coding instead of following it.
  const FloatNode& n = base[next];
  __builtin_prefetch(base + n.ahead[0]);
  __builtin_prefetch(base + n.ahead[1]);
  return next;
}

// The learning step of brain B at node s (its cursor's wizard) for bit y.
template <class Traits, int B>
[[gnu::always_inline]] inline void learn(FloatNode* base, Cursor& cur, FloatNode& s, int y) {
  cur.wizard = learnStep<Traits, B>(base, cur, s, y);
}

// Brain B from its cursor on, as a model of core/bit_coding.h. It works on a copy of the cursor
// that the pair takes back (FloatPair::keep), so the cursor stays in registers in the loops, and
// it follows the current node by its address, the slot made from it only when the pair takes
// the cursor back: one value fewer to keep per bit.
template <class Traits, int B, bool kDecoder>
class FloatModel {
 public:
  FloatModel(FloatNode* base, const Cursor& c) : base_(base), s_(base + c.wizard), c_(c) {}
  Cursor cursor() const {
    Cursor c = c_;
    c.wizard = static_cast<Slot>(s_ - base_);
    return c;
  }

  template <class Coder>
  [[gnu::always_inline]] void split(Coder& coder) {
    // c1 / (c0 + c1) in extended precision, by double steps where they decide
    kesto::float_brain::splitNearFolded(coder, s_->cxt[0], s_->cxt[1]);
  }

  [[gnu::always_inline]] void update(int y) {
    s_ = base_ + learnStep<Traits, B>(base_, c_, *s_, y);
  }

 private:
  FloatNode* base_;
  FloatNode* s_;
  Cursor c_;
};

// The pair's state: the node array and both cursors. A small value the block loops copy.
struct PairState {
  FloatNode* base = nullptr;
  Slot matchBase = 0;  // brain 2's slot 0
  Cursor brain[2];
};

// The brain pair that kesto::MatchStage drives.
template <class Traits>
class FloatPair {
 public:
  using State = PairState;
  template <bool kDecoder>
  using Literal = FloatModel<Traits, kLiteral, kDecoder>;
  template <bool kDecoder>
  using Match = FloatModel<Traits, kMatch, kDecoder>;

  explicit FloatPair(const State& s) : s_(s) {}
  void store(State& s) const { s = s_; }

  template <bool kDecoder>
  Literal<kDecoder> literal() {
    return Literal<kDecoder>(s_.base, s_.brain[kLiteral]);
  }
  template <bool kDecoder>
  Match<kDecoder> match() {
    return Match<kDecoder>(s_.base, s_.brain[kMatch]);
  }
  template <bool kDecoder>
  Literal<kDecoder> blockLiteral() {
    return literal<kDecoder>();
  }
  template <bool kDecoder>
  void keep(const Literal<kDecoder>& m) {
    s_.brain[kLiteral] = m.cursor();
  }
  template <bool kDecoder>
  void keep(const Match<kDecoder>& m) {
    s_.brain[kMatch] = m.cursor();
  }

  // Brain 2 to slot `entry` of its pool.
  void enter(uint32_t entry) { s_.brain[kMatch].wizard = s_.matchBase + entry; }

  // Brain 1 along n matched bytes: pupdate, following their bits without learning, or (0.8) its
  // learning step on each bit with nothing coded.
  void walk(const uint8_t* p, uint32_t n) {
    if constexpr (WalkLearns<Traits>::value) {
      FloatNode* base = s_.base;
      Cursor cur = s_.brain[kLiteral];
      for (uint32_t k = 0; k < n; ++k) {
        const uint32_t byte = p[k];
        for (int i = 7; i >= 0; --i)
          learn<Traits, kLiteral>(base, cur, base[cur.wizard], (byte >> i) & 1);
      }
      s_.brain[kLiteral] = cur;
      return;
    }
    const FloatNode* base = s_.base;
    Slot cur = s_.brain[kLiteral].wizard;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t byte = p[k];
      for (int i = 7; i >= 0; --i) cur = base[cur].ahead[(byte >> i) & 1];
    }
    s_.brain[kLiteral].wizard = cur;
  }

  void prefetchEntry(uint32_t entry) const { __builtin_prefetch(s_.base + s_.matchBase + entry); }
  void prefetchEntryNext(uint32_t entry) const {
    const FloatNode& e = s_.base[s_.matchBase + entry];
    __builtin_prefetch(s_.base + e.ahead[0]);
    __builtin_prefetch(s_.base + e.ahead[1]);
  }

 private:
  State s_;
};

// Brain 2's initial graph of 0.8c to 0.8e: 1024 trees of ten bits.
using MatchGrid = kesto::Grid<1024, 1024>;
constexpr uint32_t kCopiedNodes = 65536;  // 0.9's brain 2 copies brain 1's first slots

// The pools of one run: createbrain and createbrain2 over one node array.
template <class Traits>
class FloatBrains {
 public:
  using LiteralGrid = typename Traits::LiteralGrid;
  static constexpr uint32_t kMatchBytes = Traits::kMatchPoolBytes;

  // True when a brain 1 pool of `bytes` holds its initial graph (and brain 2's copy) and room to
  // clone.
  static constexpr bool usable(uint32_t bytes) {
    return bytes / 16 >= LiteralGrid::kNodes + kReservedSlots + 1;
  }

  // Brain 1's pool of `bytes` (usable()), and room for brain 2 when `withMatch`; limit: the clone
  // margin both brains start with.
  FloatBrains(uint32_t bytes, bool withMatch, uint32_t limit)
      : limit_(static_cast<float>(limit)),
        area_((size_t{bytes / 16} + (withMatch ? kMatchBytes / 16 : 0)) * sizeof(FloatNode)) {
    FloatNode* n = area_.as<FloatNode>();
    LiteralGrid::build(n, 0, 1.0f);
    s_.base = n;
    s_.matchBase = bytes / 16;
    s_.brain[kLiteral] =
        cursorFor<typename Traits::Pool>(bytes, 0, LiteralGrid::kNodes - 1, limit_);
  }
  FloatBrains(const FloatBrains&) = delete;
  FloatBrains& operator=(const FloatBrains&) = delete;

  // createbrain2, once, at the first block coded with the match stage (so in 0.9 it copies brain 1
  // before brain 1 has coded anything).
  void createMatch() {
    if (matchMade_) return;
    matchMade_ = true;
    const Slot b = s_.matchBase;
    FloatNode* n = s_.base;
    Slot start;
    if constexpr (Traits::kMatchCopies) {
      std::memcpy(n + b, n, kCopiedNodes * sizeof(FloatNode));
      start = b + kCopiedNodes;
    } else {
      MatchGrid::build(n + b, b, 1.0f);
      start = b + MatchGrid::kNodes;  // one past the graph: the first clone skips a slot
    }
    s_.brain[kMatch] = cursorFor<typename Traits::Pool>(kMatchBytes, b, start, limit_);
  }

  PairState& state() { return s_; }
  const PairState& state() const { return s_; }
  const FloatNode& node(Slot k) const { return s_.base[k]; }

 private:
  float limit_;
  kesto::LargeArea area_;
  PairState s_;
  bool matchMade_ = false;
};

}  // namespace gen08c_09
