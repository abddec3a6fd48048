// Plain model of kesto08c, kesto08d, kesto08e and kesto09 compression. Every step is written out
// in the order the program runs it; where the releases differ the code asks which release it
// models, so each rule reads as one sentence. Speed is no concern here.
#include "ref08c_09.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "exact_real.h"
#include "ref_common.h"
#include "ref_float.h"
#include "ref_pair.h"

namespace kesto::ref08c_09 {
namespace {

using exact::Dyadic;
using exact::ext;
using reffloat::num;

// Gates the signatures and extensions in detect that 0.8c and 0.8d do not know.
bool newerThan08d(Release r) { return r == Release::k08e || r == Release::k09; }

// ---- Type profiles ----

// The LZP parameters of one profile, under the names of the hash and start-node formulas.
struct Lzp {
  uint32_t ri1, ri2, ri3, gsis1, gsis2, gsis3, gl2, gl3;  // 0.8c to 0.8e: table index
  uint32_t di1, di2, di3, esis1, esis2, el2, el3;         // 0.8c to 0.8e: brain 2's start slot
  uint32_t lzctx;                                         // 0.8e, 0.9: bytes the test compares
  uint32_t lzback, lzshift;                               // 0.9: the hashed word
  // 1 runs the call transform over each block before coding; 2, found in 0.9's row 3, makes
  // tableIndex use the top two bits of two bytes instead of the hashed word.
  int exeat;
};

// 0.8c and 0.8d, in the column order of their table:
// ri1 ri2 ri3 gsis1 gsis2 gsis3 gl2 gl3 di1 di2 esis1 esis2 el2 el3
const uint32_t kRows08c[11][14] = {
    {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16},  // 0
    {0, 0, 0, 1, 1, 1, 0, 8, 0, 0, 1, 1, 8, 16},   // 1 LOG file
    {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8},   // 2 IMAGE BMP
    {4, 4, 4, 0, 1, 1, 0, 4, 4, 4, 1, 1, 4, 8},    // 3 Dictionary
    {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8},   // 4 EXE file
    {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16},  // 5 Help file
    {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16},  // 6 DOC file
    {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8},   // 7 Acrobat Reader
    {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 0, 16},  // 8 IMAGE JPEG
    {4, 4, 4, 0, 1, 1, 0, 4, 4, 4, 1, 0, 4, 8},    // 9 Text
    {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16},  // 10 ISO image
};

// 0.8e, in the column order of its table:
// ri1 gsis1 ri2 gsis2 gl2 ri3 gsis3 gl3 di1 di2 esis1 el2 di3 esis2 el3 lzctx
const uint32_t kRows08e[13][16] = {
    {1, 1, 1, 1, 7, 4, 1, 14, 1, 1, 1, 7, 2, 1, 14, 2},  // 0 Default
    {2, 1, 2, 1, 7, 5, 1, 14, 1, 1, 1, 7, 2, 1, 14, 4},  // 1
    {0, 1, 0, 1, 8, 0, 1, 16, 4, 4, 1, 4, 4, 1, 8, 3},   // 2
    {6, 1, 6, 1, 2, 6, 0, 4, 4, 4, 1, 4, 4, 1, 8, 2},    // 3
    {0, 1, 0, 1, 8, 0, 1, 16, 4, 4, 1, 4, 4, 1, 8, 2},   // 4
    {0, 1, 0, 1, 8, 0, 1, 16, 0, 0, 1, 8, 4, 1, 16, 4},  // 5
    {0, 1, 0, 1, 8, 0, 1, 16, 2, 2, 1, 6, 2, 1, 12, 4},  // 6
    {0, 1, 0, 1, 8, 0, 1, 16, 4, 4, 1, 4, 4, 1, 8, 4},   // 7
    {0, 1, 0, 1, 8, 0, 1, 16, 4, 4, 1, 4, 4, 1, 8, 1},   // 8
    {4, 1, 4, 1, 4, 4, 0, 8, 0, 0, 1, 8, 4, 1, 16, 2},   // 9
    {1, 1, 1, 1, 7, 4, 1, 14, 0, 0, 1, 8, 4, 1, 16, 4},  // 10
    {6, 1, 6, 1, 6, 2, 1, 4, 2, 2, 1, 6, 2, 1, 12, 4},   // 11
    {0, 1, 0, 1, 8, 0, 1, 16, 1, 1, 1, 7, 2, 1, 14, 3},  // 12
};

// 0.9: lzback lzshift lzctx exeat
const uint32_t kRows09[13][4] = {
    {2, 0, 2, 0}, {2, 5, 3, 0}, {2, 6, 2, 0}, {2, 8, 2, 2}, {2, 2, 2, 1},  // 0 ... 4
    {2, 0, 2, 0}, {3, 0, 2, 0}, {2, 4, 2, 0}, {2, 4, 1, 0}, {2, 4, 3, 0},  // 5 ... 9
    {2, 0, 2, 0}, {2, 2, 2, 0}, {2, 1, 2, 0},                              // 10 ... 12
};

// Fields a release has no column for stay 0. That is harmless for 0.8c and 0.8d, whose lzctx and
// di3 remain 0, because candidateUsed and startSlot use the constants 2 and 4 for them. The
// profile must come from detect for the same release, since the 0.8c table ends at row 10 and the
// other two at row 12.
Lzp profileParameters(Release r, int profile) {
  Lzp p{};
  if (r == Release::k09) {
    const uint32_t* row = kRows09[profile];
    p.lzback = row[0];
    p.lzshift = row[1];
    p.lzctx = row[2];
    p.exeat = int(row[3]);
    return p;
  }
  // The tables before 0.9 have no such column, so profile 4 alone switches the transform on.
  p.exeat = profile == 4 ? 1 : 0;
  if (r == Release::k08e) {
    const uint32_t* row = kRows08e[profile];
    p.ri1 = row[0], p.gsis1 = row[1], p.ri2 = row[2], p.gsis2 = row[3], p.gl2 = row[4];
    p.ri3 = row[5], p.gsis3 = row[6], p.gl3 = row[7];
    p.di1 = row[8], p.di2 = row[9], p.esis1 = row[10], p.el2 = row[11], p.di3 = row[12];
    p.esis2 = row[13], p.el3 = row[14], p.lzctx = row[15];
    return p;
  }
  const uint32_t* row = kRows08c[profile];
  p.ri1 = row[0], p.ri2 = row[1], p.ri3 = row[2], p.gsis1 = row[3], p.gsis2 = row[4];
  p.gsis3 = row[5], p.gl2 = row[6], p.gl3 = row[7];
  p.di1 = row[8], p.di2 = row[9], p.esis1 = row[10], p.esis2 = row[11], p.el2 = row[12];
  p.el3 = row[13];
  return p;
}

// ---- The brain pair and the coder ----

using refpair::Brain;

class Model : public refpair::PairModel<Model> {
 public:
  Model(Release r, const Settings& s, std::vector<uint8_t>& out, Stats& st)
      : PairModel(r, out, poolBytes(s), r == Release::k09 ? 256 : 255,
                  poolLimits(r, poolBytes(s)), float(s.limit), st.brain1, st.brain2),
        r_(r),
        st_(st) {}

  // In 0.9 brain 2 starts as a copy of brain 1's first 65536 nodes. Links are indexes into the
  // shared space, so the copied ones still lead into brain 1's pool, and brain 2 leaves its own
  // nodes as it walks. compress calls this before anything is coded, so the copy holds brain 1's
  // initial state.
  void createbrain2() {
    if (r_ != Release::k09) {
      createGridBrain2();
      return;
    }
    b2_.base = n1_;
    b2_.lim = poolLimits(r_, 4194304u);
    pool2_.assign(pool1_.begin(), pool1_.begin() + 65536);
    // Puts the cursor just past the copied nodes, so new clones do not overwrite a start slot.
    b2_.addrb = 65536;
  }

  // Brain 1 along the bits of a byte, without learning.
  void pupdate(uint8_t c) {
    for (int bit = 7; bit >= 0; --bit) {
      // Tested before the move, so it counts the node being left. An index from n1_ up lies in
      // brain 2's pool.
      if (b1_.wizard >= n1_) st_.brain1ThroughBrain2++;
      b1_.wizard = node(b1_.wizard).ahead[(c >> bit) & 1];
    }
  }

  // The learning step's hooks.
  static bool firstTest(const Dyadic& c, const Dyadic&, const Dyadic& r, const Dyadic&,
                        float flimit) {
    // Two roundings, first of the square and then of the sum; merging them could change a close
    // comparison and with it the archive. The unnamed arguments serve releases whose test needs
    // them. Being static lets cloneCounts use the same test without a Model.
    return c >= ext(ext(r * r) + num(flimit));
  }

  // In 0.8c and 0.8d brain 1 stops at its soft limit, so it can clone further only after that
  // limit has moved. The other cases run up to the hard limit.
  bool cloningAllowed(const Brain& b) const {
    if ((r_ == Release::k08c || r_ == Release::k08d) && !b.second) return b.addrb < b.lim.limbra;
    return b.addrb < b.lim.maxbranch;
  }

  // Decides whether the soft limit may take another step; the sum is 64-bit so that it cannot
  // wrap. For 0.8c with 2000000 bytes the limit goes from 93750 by 7812 to 117186 in three moves,
  // and the fourth, to 124998, is refused because the hard limit is 124980. 0.8d and 0.8e differ
  // in also accepting a value equal to the hard limit.
  bool softLimitMoves(const Brain& b) const {
    const uint64_t next = uint64_t(b.lim.limbra) + b.lim.addbra;
    switch (r_) {
      case Release::k08c:
        return next < b.lim.maxbranch;
      case Release::k08d:
      case Release::k08e:
        return next <= b.lim.maxbranch;
      case Release::k09:
        break;
    }
    // 0.9 lets the soft limit pass the hard one; cloningAllowed still holds its clones below
    // maxbranch.
    return true;
  }

  // 0.9's shared node space, counted.
  void onStep(const Brain& b, uint32_t s) {
    if (b.second && s < n1_) st_.brain2InBrain1++;
    if (!b.second && s >= n1_) st_.brain1ThroughBrain2++;
  }
  void onClone(const Brain& b, uint32_t s) {
    if (b.second && s < n1_) st_.brain2LinksIntoBrain1++;
  }

 private:
  // The product is formed in 64 bits and then cut to 32, so a large setting wraps: memsize 5000
  // gives 705032704 bytes.
  static uint32_t poolBytes(const Settings& s) {
    return uint32_t(uint64_t(uint32_t(s.memsize)) * 1000000u);
  }

  const Release r_;
  Stats& st_;
};

// ---- The LZP stage ----

uint32_t at(const std::vector<uint8_t>& B, int64_t i) { return i < 0 ? 0u : B[size_t(i)]; }

// A gsis factor of 0 drops its byte from the sum. 0.8c and 0.8d put the nearest byte in the
// highest place, 0.8e in the lowest. Bytes before the block count as 0, so even position 0 has an
// index.
uint32_t tableIndex(Release r, const Lzp& p, const std::vector<uint8_t>& B, uint32_t pos) {
  const int64_t i = pos;
  const uint32_t b1 = at(B, i - 1), b2 = at(B, i - 2), b3 = at(B, i - 3);
  switch (r) {
    case Release::k08c:
    case Release::k08d:
      return ((b3 >> p.ri1) * p.gsis1) + (((b2 >> p.ri2) * p.gsis2) << p.gl2) +
             (((b1 >> p.ri3) * p.gsis3) << p.gl3);
    case Release::k08e:
      return ((b1 >> p.ri1) * p.gsis1) + (((b2 >> p.ri2) * p.gsis2) << p.gl2) +
             (((b3 >> p.ri3) * p.gsis3) << p.gl3);
    case Release::k09:
      break;
  }
  // Yields 0 to 15 and takes precedence over the row's lzback and lzshift.
  if (p.exeat == 2) return (b1 >> 6) + 4 * (b2 >> 6);
  // A little-endian 16-bit word starting lzback bytes back, less its low lzshift bits. Bytes 0x41
  // 0x42 with lzback 2 and lzshift 4 give 0x4241 >> 4 = 0x424. With lzback 3 the nearest byte is
  // left out.
  return (at(B, i - p.lzback) + 256 * at(B, i - p.lzback + 1)) >> p.lzshift;
}

// With 0.8c's row 0 and the last bytes 0x41 0x42 0x43, the slot is 0x43 + 0x4200 + 0x40000 =
// 0x44243; b3 gives its high four bits, which keeps the slot below 1048576. 0.9 takes the table
// index itself, at most 16 bits wide.
uint32_t startSlot(Release r, const Lzp& p, const std::vector<uint8_t>& B, uint32_t pos,
                   uint32_t rc1) {
  const int64_t i = pos;
  const uint32_t b1 = at(B, i - 1), b2 = at(B, i - 2), b3 = at(B, i - 3);
  switch (r) {
    case Release::k08c:
    case Release::k08d:
      return (b1 >> p.di1) + (((b2 >> p.di2) * p.esis1) << p.el2) +
             (((b3 >> 4) * p.esis2) << p.el3);
    case Release::k08e:
      return (b1 >> p.di1) + (((b2 >> p.di2) * p.esis1) << p.el2) +
             (((b3 >> p.di3) * p.esis2) << p.el3);
    case Release::k09:
      break;
  }
  return rc1;
}

// The caller must make sure that q and pos are both at least count, or the subtraction wraps.
bool sameBefore(const std::vector<uint8_t>& B, uint32_t q, uint32_t pos, uint32_t count) {
  for (uint32_t k = 1; k <= count; ++k) {
    if (B[q - k] != B[pos - k]) return false;
  }
  return true;
}

// Each bound on e comes before sameBefore, for two reasons: an empty entry makes q wrap, and the
// bytes compared must lie inside the block. The bounds are part of each release's format: with
// lzctx 4, 0.8e needs e >= 7 where 0.9 accepts 5. Loosening one would change which units get a
// decision.
bool candidateUsed(Release r, const Lzp& p, const std::vector<uint8_t>& B, uint32_t pos,
                   uint32_t e) {
  const uint32_t q = e - 1;
  switch (r) {
    case Release::k08c:
      return pos > 2 && e > 2 && sameBefore(B, q, pos, 2);
    case Release::k08d:
      return e > 3 && sameBefore(B, q, pos, 2);
    case Release::k08e:
      return e >= p.lzctx + 3 && sameBefore(B, q, pos, p.lzctx);
    case Release::k09:
      break;
  }
  return e >= p.lzctx + 1 && sameBefore(B, q, pos, p.lzctx);
}

// Each round handles one unit, either a literal or a match of R * avan bytes. The table is local,
// so matches do not reach back into an earlier block, and it gains one entry per unit: with avan 4
// and R 3 the eleven positions inside the match are not entered.
void lzpBlock(Release r, Model& m, const Lzp& p, const std::vector<uint8_t>& B, uint32_t avan,
              Stats& st) {
  std::unordered_map<uint32_t, uint32_t> buf;  // absent: 0
  const uint32_t maxsize = uint32_t(B.size());
  uint32_t pos = 0;
  while (pos < maxsize) {
    const uint32_t rc1 = tableIndex(r, p, B, pos);
    st.maxHash = std::max(st.maxHash, rc1);
    const auto found = buf.find(rc1);
    const uint32_t e = found == buf.end() ? 0 : found->second;
    // Holds because entries are written after their unit and each unit advances by at least one
    // byte; e equals pos when the previous unit was a single byte.
    if (e > pos) throw std::logic_error("table entry not before the unit");
    const bool first = st.blocks == 1 && st.firstUnits.size() < 64;
    if (first) st.firstUnits.push_back({pos, rc1, e, -1});
    uint32_t len = 1;
    if (!candidateUsed(r, p, B, pos, e)) {
      m.literal(B[pos]);
      st.literals++;
    } else {
      const uint32_t slot = startSlot(r, p, B, pos, rc1);
      // For 0.9 the bound is the number of nodes that createbrain2 copies.
      if (slot >= (r == Release::k09 ? 65536u : 1048576u)) {
        throw std::logic_error("brain 2 start outside its initial nodes");
      }
      st.maxStart = std::max(st.maxStart, slot);
      if (first) st.firstUnits.back().start = slot;
      // Must precede the decision bits, which are coded from this node on; each decision restarts
      // brain 2 from its own context.
      m.setBrain2(slot);
      const uint32_t R = refcommon::matchRuns(B, maxsize, pos, e - 1, avan);
      for (int bit : decisionBits(r, R)) m.encode(1, bit);
      st.decisions[R]++;
      // A refused match still costs its decision bit, and the byte then follows as a literal with
      // len left at 1.
      if (R == 0) {
        m.literal(B[pos]);
        st.literals++;
      } else {
        len = R * avan;
        // Brain 1 must follow the matched bytes, though they are not coded, so that the next
        // literal is predicted from the right context.
        for (uint32_t k = 0; k < len; ++k) m.pupdate(B[pos + k]);
        st.matchedBytes += len;
      }
    }
    // Stored after the lookup, or the unit would find itself. The added 1 keeps 0 free to mean an
    // empty entry.
    buf[rc1] = pos + 1;
    pos += len;
  }
}

// Writes the low byte first and drops whatever does not fit: 300 in two bytes becomes 0x2C 0x01.
template <class T>
void putLE(std::vector<uint8_t>& out, T v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(uint64_t(v) >> (8 * k)));
}

}  // namespace

const char* programName(Release r) {
  switch (r) {
    case Release::k08c:
      return "kesto08c";
    case Release::k08d:
      return "kesto08d";
    case Release::k08e:
      return "kesto08e";
    case Release::k09:
      break;
  }
  return "kesto09";
}

// A slot takes 16 bytes. The divisions come before the multiplications, and their rounding is part
// of the result: for 2000000 bytes the hard limit is 124980, and the soft limit starts at 93750 in
// 0.8c but at 24 * 3906 = 93744 in 0.8e. The steps are 7812 for 0.8c, 7811 for 0.8d and 3905 for
// the later two.
PoolLimits poolLimits(Release r, uint32_t S) {
  const uint32_t slots = S / 16;
  PoolLimits l{slots - 20, 0, 0};
  switch (r) {
    case Release::k08c:
      l.limbra = 3 * (S / 64);
      l.addbra = S / 256;
      break;
    case Release::k08d:
      l.limbra = 3 * (S / 64);
      l.addbra = (slots - 21) / 16;
      break;
    case Release::k08e:
    case Release::k09:
      l.limbra = 24 * (S / 512);
      l.addbra = (slots - 21) / 32;
      break;
  }
  return l;
}

std::optional<std::pair<float, float>> cloneCounts(float s0, float s1, int y, float t0, float t1,
                                                   float flimit) {
  const std::optional<Dyadic> r = refpair::busyRatio(s0, s1, y, t0, t1, flimit, Model::firstTest);
  if (!r) return std::nullopt;
  return refpair::clonedCounts(t0, t1, *r);
}

// The sum is rounded before the quotient, as in the other extended steps. For 0.9, x2 must exceed
// x1; as p is at most 1, the result stays at or below x2 - 1. With x1 = 0, x2 = 1000001 and equal
// counts it is 500000.
uint32_t split(Release r, uint32_t x1, uint32_t x2, float p0, float p1) {
  const Dyadic total = ext(num(p1) + num(p0));
  if (total.isZero()) throw std::logic_error("state without weight");
  const Dyadic p = exact::roundQuotientToBits(num(p1), total, 64);
  if (r != Release::k09) return reffloat::splitReal(x1, x2, p, nullptr);
  const std::optional<int64_t> t = exact::truncateToInt64(ext(num(int64_t{x2 - x1 - 1}) * p));
  if (!t) throw std::logic_error("split outside 64 bits");
  return x1 + uint32_t(uint64_t(*t));
}

// A run of k ones, a zero, then the k bits below the value's leading one. R = 5 gives 1 1 1 0 0 1
// in 0.8c, where a separate 1 announces the match, and 1 1 0 1 0 in the others, which code R + 1 =
// 6. There R + 1 is at least 2 for a match, so the first bit is 1 and cannot be confused with the
// single 0 for a literal.
std::vector<int> decisionBits(Release r, uint32_t R) {
  std::vector<int> bits;
  if (R == 0) return {0};
  uint32_t value = R;
  if (r == Release::k08c) {
    bits.push_back(1);
  } else {
    value = R + 1;
  }
  // The loop shifts in 64 bits because k + 1 reaches 32 for values from 2147483648 up.
  int k = 0;
  while ((uint64_t(1) << (k + 1)) <= value) ++k;  // floor(log2 value)
  for (int i = 0; i < k; ++i) bits.push_back(1);
  bits.push_back(0);
  for (int i = k - 1; i >= 0; --i) bits.push_back(int((value >> i) & 1));
  return bits;
}

// The name outranks the content: the signatures set a profile first, then a known extension
// replaces it, so a file named .txt gets 9 whatever its first bytes are. With neither, the profile
// stays 0.
int detect(Release r, const std::vector<uint8_t>& b, const std::string& name) {
  using refcommon::sigAt;
  const bool later = newerThan08d(r);
  int profile = 0;
  if (sigAt(b, 0, "\x42\x4D", 2)) profile = 2;
  if (sigAt(b, 0, "\x4D\x5A\x90\x00\x03\x00\x00\x00", 8)) profile = 4;
  if (sigAt(b, 0, "\x25\x50\x44\x46", 4)) profile = 7;
  if (sigAt(b, 0, "\x3F\x5F\x03\x00", 4)) profile = 5;
  if (sigAt(b, 0, "\xD0\xCF\x11\xE0", 4)) profile = 6;
  if (sigAt(b, 0, "\xFF\xD8\xFF\xE0", 4) && sigAt(b, 6, "\x4A\x46\x49\x46", 4)) profile = 8;
  if (later && sigAt(b, 0, "\x52\x49\x46\x46", 4)) profile = 11;
  if (later && sigAt(b, 0, "\x06", 1) && sigAt(b, 4, "\x44\x4F\x4F\x4D\x20", 5)) profile = 12;

  struct Rule {
    const char* ext;
    int profile;
    // Must be set for profiles 11 and 12, which have no row in the 0.8c table.
    bool laterOnly;
  };
  static const Rule kRules[] = {
      {"log", 1, false},  {"LOG", 1, false},  {"bmp", 2, false}, {"BMP", 2, false},
      {"PNG", 2, true},   {"dic", 3, false},  {"DIC", 3, false}, {"exe", 4, false},
      {"EXE", 4, false},  {"dll", 4, false},  {"DLL", 4, false}, {"hlp", 5, false},
      {"HLP", 5, false},  {"doc", 6, false},  {"DOC", 6, false}, {"xls", 6, true},
      {"XLS", 6, true},   {"pdf", 7, false},  {"PDF", 7, false}, {"jpg", 8, false},
      {"JPG", 8, false},  {"txt", 9, false},  {"TXT", 9, false}, {"iso", 10, false},
      {"ISO", 10, false}, {"wav", 11, true},  {"WAV", 11, true}, {"save", 12, true},
      {"SAVE", 12, true},
  };
  const std::string extens = refcommon::extensionOf(name);
  for (const Rule& rule : kRules) {
    // The comparison is case-sensitive, so "Txt" matches nothing. No extension is listed twice,
    // hence the order of the rules does not matter.
    if ((later || !rule.laterOnly) && extens == rule.ext) profile = rule.profile;
  }
  return profile;
}

// The model appends to the same vector as the header, so the header, the name and the profile byte
// must be in place before the first bit is coded. Model also keeps references into st, which is
// why the local fallback is declared ahead of it.
std::vector<uint8_t> compress(Release r, const std::vector<uint8_t>& data, const std::string& name,
                              const Settings& s, Stats* stats) {
  Stats local;
  Stats& st = stats ? *stats : local;
  st = Stats{};

  std::vector<uint8_t> out;
  const uint64_t filesize = data.size();
  // From 0.8d on these fields shrink to one byte, so a limit above 255 keeps just its low byte in
  // the header while the model uses the full value.
  const int wide = r == Release::k08c ? 4 : 1;
  putLE(out, filesize, 8);
  putLE(out, s.memsize, r == Release::k08c ? 4 : 2);
  putLE(out, s.limit, wide);
  putLE(out, s.LZ, wide);
  if (s.LZ == 1) putLE(out, s.avan, wide);
  out.push_back(uint8_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());

  Model m(r, s, out, st);
  uint64_t maxsize = r == Release::k09 ? 55000000 : 67108864;
  if (r == Release::k09 && filesize < maxsize) maxsize = filesize;
  uint64_t scanned = 0;
  Lzp p{};
  // The body runs once even for empty input, so the profile byte is still written.
  do {
    // Trims the last block: in 0.9 a file of 120000000 bytes is coded as 55000000, 55000000 and
    // 10000000.
    if (scanned + maxsize > filesize) maxsize = filesize - scanned;
    std::vector<uint8_t> B(data.begin() + long(scanned), data.begin() + long(scanned + maxsize));
    // Detection sees the first block before the transform alters it, and its profile then holds
    // for the whole file.
    if (st.blocks == 0) {
      st.profile = detect(r, B, name);
      p = profileParameters(r, st.profile);
      out.push_back(uint8_t(st.profile));
    }
    st.blocks++;
    if (p.exeat == 1) st.transformed += refcommon::e8e9forward(B, int64_t(maxsize));
    if (s.LZ == 1) {
      // Done once, so what brain 2 has learned carries over to later blocks, unlike the match
      // table.
      if (st.blocks == 1) m.createbrain2();
      lzpBlock(r, m, p, B, uint32_t(s.avan), st);
    } else {
      for (uint8_t c : B) m.literal(c);
      st.literals += B.size();
    }
    scanned += maxsize;
  } while (scanned < filesize);
  m.finish();
  return out;
}

}  // namespace kesto::ref08c_09
