// The LZP block coder of the two-brain releases.
//
// A file is coded in blocks of 64 MiB held whole in memory. With the match stage on, position i
// (i >= 3) of a block has a context of the three bytes before it (0.5b and 0.6: buffer[i-1] +
// 256 buffer[i-2] + 65536 buffer[i-3]); the table `buf` gives 1 + the position that followed
// that context last time in this block (0 = none). A known context codes a flag with the flag
// model (0.5b and 0.6: `dct`): 1 = a literal follows, 0 = a match of n steps of `avan` bytes
// follows, n coded with brain2 (0.5b and 0.6: in unary, n - 1 zeros, then a one). Literals are
// coded with brain1, bits 7 down to 0, and brain1 learns the copied bytes of every match too:
// the encoder before it codes the flag, the decoder after; neither the flag nor the length uses
// brain1, so both sides code the same bits. The first three bytes of a block are always
// literals, a match never reaches past the block, and the table forgets everything at each
// block start while the models keep their state.
//
// What a release chooses comes from a policy (see Lzp05b), passed as a value so that it may
// carry the parameters of a type profile:
//   kFirstTried                     bytes before this position are literals: no lookup, no
//                                   table entry, no progress check
//   context(block, i)               the context of position i >= kFirstTried: the table index
//   flag(m, block, i, cxt), kFlagUbi
//                                   the model that codes the flag there (a model of
//                                   core/bit_coding.h, which may first place a brain on a
//                                   node), and its selector for traces
//   prefetchFlag(m, block, i, cxt)  a hint to start loading it
//   encodeLength(n, emit), decodeLength(next, most, n)
//                                   the code of n >= 1 steps, coded with brain2; the decoder's
//                                   refuses an n above `most`
//
// brain1 hears of the end of every byte it codes or learns, with the position of the literal or
// match being handled (byteDone: a brain that rebuilds at a byte end re-teaches the bytes before
// it).
//
// Progress is checked once per step at position scanned + i (the step's first byte), after the
// step is coded and before the table entry is written. Trace receives every coded bit with the
// model that coded it, every byte brain1 learns without coding, and every progress position;
// NoTrace compiles to nothing.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/byte_io.h"
#include "core/failure.h"
#include "core/match_table.h"
#include "gen05b_06/models.h"

namespace gen05b_06 {

constexpr uint32_t kBlockBytes = 67108864;

struct NoTrace {
  void bit(int /*ubi*/, int /*y*/) {}
  void learned(int /*byte*/) {}
  void checked(uint32_t /*pos*/) {}
};

// `buf`: one 32-bit entry per 24-bit context.
using LzpTable = kesto::MatchTable<24>;

// Match-stage settings of a run: lz 0 codes every byte with brain1.
struct LzpParams {
  bool lz = false;
  uint32_t avan = 1;  // 1..255
};

inline uint32_t lzpContext(const uint8_t* block, uint32_t i) {
  return block[i - 1] | uint32_t{block[i - 2]} << 8 | uint32_t{block[i - 3]} << 16;
}

// The length code of 0.5b and 0.6: n - 1 zeros, then a one.
struct UnaryLength {
  template <class Emit>
  static void encodeLength(uint32_t n, Emit&& emit) {
    for (uint32_t k = 1; k < n; ++k) emit(0);
    emit(1);
  }
  // n from the bits next() gives; false, as soon as it shows, when n would exceed `most`.
  template <class Next>
  static bool decodeLength(Next&& next, uint64_t most, uint64_t& n) {
    n = 0;
    int b;
    do {
      b = next();
      if (++n > most) return false;
    } while (b == 0);
    return true;
  }
};

// 0.5b and 0.6: the context of the three bytes before, the flag coded with its `dct` cell.
struct Lzp05b : UnaryLength {
  static constexpr uint32_t kFirstTried = 3;
  static constexpr int kFlagUbi = kUbiDct;
  static uint32_t context(const uint8_t* block, uint32_t i) { return lzpContext(block, i); }
  template <class M>
  static DctCell flag(M& m, const uint8_t* /*block*/, uint32_t /*i*/, uint32_t cxt) {
    return DctCell{m.dct, cxt};
  }
  template <class M>
  static void prefetchFlag(const M& m, const uint8_t* /*block*/, uint32_t /*i*/, uint32_t cxt) {
    m.dct.prefetch(cxt);
  }
};

// The bits of a byte, 7 down to 0, and the count of those left in one register: the byte sits
// at the top with a marker bit below it, which reaches the top once all eight are taken. The
// literal loops have no register to spare for a separate bit counter.
class ByteBits {
 public:
  explicit ByteBits(int c) : v_(static_cast<uint32_t>(c) << 24 | 1u << 23) {}
  bool more() const { return v_ != 1u << 31; }
  int next() {
    const int y = static_cast<int>(v_ >> 31);
    v_ <<= 1;
    return y;
  }

 private:
  uint32_t v_;
};

// brain1: the block loop's copy of the brain1 state (see encodeBlock).
// block and pos: the block and the position of the literal or match being handled.
template <class B1, class Coder, class Trace>
inline void encodeLiteral(B1& brain1, Coder& coder, kesto::ByteWriter& out, int c, Trace& trace,
                          const uint8_t* block, uint32_t pos) {
  for (ByteBits v(c); v.more();) {
    const int y = v.next();
    trace.bit(kUbiBrain1, y);
    kesto::encodeBit(coder, out, brain1, y);
  }
  brain1.byteDone(block, pos);
}

template <class B1, class Coder, class Trace>
inline int decodeLiteral(B1& brain1, Coder& coder, kesto::ByteReader& in, Trace& trace,
                         const uint8_t* block, uint32_t pos) {
  int c = 0;
  for (int k = 0; k < 8; ++k) {
    const int y = kesto::decodeBit(coder, in, brain1);
    trace.bit(kUbiBrain1, y);
    c = (c << 1) | y;
  }
  brain1.byteDone(block, pos);
  return c;
}

// brain1 learns a byte it does not code.
template <class B1, class Trace>
inline void learnByte(B1& brain1, int c, Trace& trace, const uint8_t* block, uint32_t pos) {
  trace.learned(c);
  for (ByteBits v(c); v.more();) brain1.update(v.next());
  brain1.byteDone(block, pos);
}

template <class M>
using Brain1State = typename std::remove_reference_t<decltype(std::declval<M&>().brain1)>::State;

// The block coders, out of line and flattened (every call in them inlined, but those marked
// noinline), with the coder and brain1 state copied into locals for the block so that they stay
// in registers (through a reference the coder's went to memory on every bit); the loop with the
// match stage off, every byte a literal, is a function of its own. Why: inlined into the
// whole-file loop beside the match stage's loop, with the inlining of the brain's steps left to
// the compiler, these loops moved with the brain's size (twenty more instructions per clone took
// 0.7's literal loop compressing book1 from 517M to 634M instructions; flattened, to the 14M
// more those instructions cost).
template <class B1, class Coder, class Progress, class Trace>
[[gnu::noinline, gnu::flatten]] void encodeLiterals(B1& brain1Out, Coder& coderOut,
                                                    kesto::ByteWriter& out, const uint8_t* block,
                                                    uint32_t maxsize, uint64_t scanned,
                                                    Progress& progress, Trace& trace) {
  B1 brain1 = brain1Out;
  Coder coder = coderOut;
  for (uint32_t i = 0; i < maxsize; ++i) {
    encodeLiteral(brain1, coder, out, block[i], trace, block, i);
    trace.checked(scanned + i);
    progress.check(scanned + i, coder.shifted);
  }
  brain1Out = brain1;
  coderOut = coder;
}

template <class B1, class Coder, class Progress, class Trace>
[[gnu::noinline, gnu::flatten]] void decodeLiterals(B1& brain1Out, Coder& coderOut,
                                                    kesto::ByteReader& in, uint8_t* block,
                                                    uint32_t maxsize, uint64_t scanned,
                                                    Progress& progress, Trace& trace) {
  B1 brain1 = brain1Out;
  Coder coder = coderOut;
  for (uint32_t i = 0; i < maxsize; ++i) {
    block[i] = static_cast<uint8_t>(decodeLiteral(brain1, coder, in, trace, block, i));
    trace.checked(scanned + i);
    progress.check(scanned + i, coder.shifted);
  }
  brain1Out = brain1;
  coderOut = coder;
}

template <class Policy, class M, class Progress, class Trace = NoTrace>
[[gnu::noinline, gnu::flatten]] void encodeBlock(M& m, typename M::Coder& coderOut,
                                                 kesto::ByteWriter& out, LzpTable& table,
                                                 const LzpParams& lzp, const uint8_t* block,
                                                 uint32_t maxsize, uint64_t scanned,
                                                 Progress& progress, Trace&& trace = Trace(),
                                                 const Policy& policy = Policy()) {
  if (!lzp.lz) {
    encodeLiterals(m.brain1.state(), coderOut, out, block, maxsize, scanned, progress, trace);
    return;
  }
  typename M::Coder coder = coderOut;
  Brain1State<M> brain1 = m.brain1.state();
  table.clear();
  uint32_t* buf = table.entries();
  const uint32_t avan = lzp.avan;
  constexpr uint32_t kFirst = Policy::kFirstTried;
  for (uint32_t i = 0; i < maxsize && i < kFirst; ++i)
    encodeLiteral(brain1, coder, out, block[i], trace, block, i);
  for (uint32_t i = kFirst; i < maxsize;) {
    const uint32_t cxt = policy.context(block, i);
    const uint32_t e = buf[cxt];
    // Both tables are far larger than the caches and are read at random: start loading the
    // entries of the next position, which follows unless a match starts here.
    if (i + 1 < maxsize) {
      const uint32_t next = policy.context(block, i + 1);
      __builtin_prefetch(&buf[next]);
      policy.prefetchFlag(m, block, i + 1, next);
    }
    uint32_t step = 1;
    if (e == 0) {
      encodeLiteral(brain1, coder, out, block[i], trace, block, i);
    } else {
      const uint8_t* src = block + (e - 1);
      const uint32_t room = maxsize - i;
      uint32_t len = 0;
      while (len < room && src[len] == block[i + len]) ++len;
      const uint32_t n = len / avan;
      auto&& flag = policy.flag(m, block, i, cxt);
      if (n == 0) {
        trace.bit(Policy::kFlagUbi, 1);
        kesto::encodeBit(coder, out, flag, 1);
        encodeLiteral(brain1, coder, out, block[i], trace, block, i);
      } else {
        step = n * avan;
        uint32_t k = 0;
        // The front end's meter checks inside a long match (core/progress.h).
        if constexpr (Progress::kFine) {
          for (; step - k > Progress::kPiece; progress.check(scanned + i + k, coder.shifted))
            for (const uint32_t end = k + Progress::kPiece; k < end; ++k)
              learnByte(brain1, src[k], trace, block, i);
        }
        for (; k < step; ++k) learnByte(brain1, src[k], trace, block, i);
        trace.bit(Policy::kFlagUbi, 0);
        kesto::encodeBit(coder, out, flag, 0);
        policy.encodeLength(n, [&](int y) {
          trace.bit(kUbiBrain2, y);
          kesto::encodeBit(coder, out, m.brain2, y);
        });
      }
    }
    trace.checked(scanned + i);
    progress.check(scanned + i, coder.shifted);
    buf[cxt] = i + 1;
    i += step;
  }
  m.brain1.state() = brain1;
  coderOut = coder;
}

// Restores one block into `block`. A match that would run past the block's end can only come
// from a damaged archive and is reported as such, naming `in`.
template <class Policy, class M, class Progress, class Trace = NoTrace>
[[gnu::noinline, gnu::flatten]] void decodeBlock(M& m, typename M::Coder& coderOut,
                                                 kesto::ByteReader& in, LzpTable& table,
                                                 const LzpParams& lzp, uint8_t* block,
                                                 uint32_t maxsize, uint64_t scanned,
                                                 Progress& progress, Trace&& trace = Trace(),
                                                 const Policy& policy = Policy()) {
  if (!lzp.lz) {
    decodeLiterals(m.brain1.state(), coderOut, in, block, maxsize, scanned, progress, trace);
    return;
  }
  typename M::Coder coder = coderOut;  // as in encodeBlock
  Brain1State<M> brain1 = m.brain1.state();
  table.clear();
  uint32_t* buf = table.entries();
  const uint64_t avan = lzp.avan;
  constexpr uint32_t kFirst = Policy::kFirstTried;
  for (uint32_t i = 0; i < maxsize && i < kFirst; ++i)
    block[i] = static_cast<uint8_t>(decodeLiteral(brain1, coder, in, trace, block, i));
  for (uint32_t i = kFirst; i < maxsize;) {
    const uint32_t cxt = policy.context(block, i);
    policy.prefetchFlag(m, block, i, cxt);  // overlaps the two table misses
    const uint32_t e = buf[cxt];
    uint32_t step = 1;
    int y = 1;
    if (e != 0) {
      auto&& flag = policy.flag(m, block, i, cxt);
      y = kesto::decodeBit(coder, in, flag);
      trace.bit(Policy::kFlagUbi, y);
    }
    if (y == 1) {
      block[i] = static_cast<uint8_t>(decodeLiteral(brain1, coder, in, trace, block, i));
    } else {
      // The table only holds earlier positions of this block, so the source lies before i;
      // the copy runs forward so that an overlapping source repeats its pattern.
      uint64_t n = 0;
      const bool fits = policy.decodeLength(
          [&] {
            const int b = kesto::decodeBit(coder, in, m.brain2);
            trace.bit(kUbiBrain2, b);
            return b;
          },
          (maxsize - i) / avan, n);
      if (!fits) kesto::failDamaged(in.name(), "a match runs past its block");
      step = static_cast<uint32_t>(n * avan);
      const uint32_t src = e - 1;
      uint32_t k = 0;
      if constexpr (Progress::kFine) {  // as in encodeBlock
        for (; step - k > Progress::kPiece; progress.check(scanned + i + k, coder.shifted))
          for (const uint32_t end = k + Progress::kPiece; k < end; ++k) {
            block[i + k] = block[src + k];
            learnByte(brain1, block[i + k], trace, block, i);
          }
      }
      for (; k < step; ++k) {
        const uint8_t c = block[src + k];
        block[i + k] = c;
        learnByte(brain1, c, trace, block, i);
      }
    }
    trace.checked(scanned + i);
    progress.check(scanned + i, coder.shifted);
    buf[cxt] = i + 1;
    i += step;
  }
  m.brain1.state() = brain1;
  coderOut = coder;
}

}  // namespace gen05b_06
