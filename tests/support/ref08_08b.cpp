// Plain model of kesto08 and kesto08b compression. Every step is written out in the order the
// program runs it; where the two releases differ the code asks which one it models. Speed is no
// concern here.
#include "ref08_08b.h"

#include <stdexcept>
#include <unordered_map>

#include "exact_real.h"
#include "ref08c_09.h"
#include "ref_common.h"
#include "ref_float.h"
#include "ref_pair.h"

namespace kesto::ref08_08b {
namespace {

using exact::Dyadic;
using exact::ext;
using reffloat::num;
using reffloat::RefNode;

// The coder, the decision code and the pool limits are 0.8c's.
constexpr ref08c_09::Release kSuccessor = ref08c_09::Release::k08c;

// ---- Type profiles ----

struct Row {
  const char* ext[2];
  const char* name;
  // ri1 ri2 ri3 gsis1 gsis2 gsis3 gl2 gl3 di1 di2 esis1 esis2 el2 el3
  uint32_t v[14];
};

const Row kRows[] = {
    {{"", ""}, "", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}},
    {{"log", "LOG"}, "LOG file", {0, 0, 0, 1, 1, 1, 0, 8, 0, 0, 1, 1, 8, 16}},
    {{"bmp", "BMP"}, "IMAGE BMP", {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}},
    {{"dic", "DIC"}, "Dictionary", {4, 4, 4, 0, 1, 1, 0, 4, 4, 4, 1, 1, 4, 8}},
    {{"exe", "EXE"}, "EXE file ", {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}},
    {{"hlp", "HLP"}, "Help file ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}},
    {{"doc", "DOC"}, "DOC file ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}},
    {{"pdf", "PDF"}, "Acrobat Reader ", {0, 0, 0, 1, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}},
    {{"jpg", "JPG"}, "IMAGE JPEG ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 0, 16}},
    {{"dll", "DLL"}, "EXE Library", {0, 0, 0, 0, 1, 1, 8, 16, 4, 4, 1, 1, 4, 8}},
    {{"txt", "TXT"}, "Text ", {4, 4, 4, 0, 1, 1, 0, 4, 4, 4, 1, 0, 4, 8}},
    {{"iso", "ISO"}, "ISO image ", {0, 0, 0, 1, 1, 1, 8, 16, 0, 0, 1, 1, 8, 16}},
};
constexpr int kExeRow = 4, kDllRow = 9;

struct Lzp {
  uint32_t ri1, ri2, ri3, gsis1, gsis2, gsis3, gl2, gl3;
  uint32_t di1, di2, esis1, esis2, el2, el3;
};

Lzp parameters(int row) {
  const uint32_t* v = kRows[row].v;
  return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13]};
}

// The first clone test: 0.8 divides the product c r (the one of the second test) by n, 0.8b
// squares r; both add the margin and compare with c.
bool firstTest(Release r, const Dyadic& c, const Dyadic& n, const Dyadic& rr, const Dyadic& cr,
               float flimit) {
  const Dyadic share = r == Release::k08 ? exact::roundQuotientToBits(cr, n, 64) : ext(rr * rr);
  return c >= ext(share + num(flimit));
}

// ---- The brain pair and the coder ----

using refpair::Brain;

class Model : public refpair::PairModel<Model> {
 public:
  Model(Release r, const Settings& s, std::vector<uint8_t>& out, Stats& st)
      : PairModel(kSuccessor, out, poolBytes(s), 255,
                  ref08c_09::poolLimits(kSuccessor, poolBytes(s)), float(s.limit), st.brain1,
                  st.brain2),
        r_(r) {}

  void createbrain2() { createGridBrain2(); }

  // Brain 1 along the bits of a matched byte: 0.8 learns them as if coded, 0.8b only moves.
  void walk(uint8_t c) {
    for (int bit = 7; bit >= 0; --bit) {
      const int y = (c >> bit) & 1;
      if (r_ == Release::k08) {
        learn(b1_, y);
      } else {
        b1_.wizard = node(b1_.wizard).ahead[y];
      }
    }
  }

  double brain1Counts() {
    double sum = 0;
    for (const RefNode& n : pool1_) sum += double(n.cxt[0]) + double(n.cxt[1]);
    return sum;
  }

  // The learning step's hooks.
  bool firstTest(const Dyadic& c, const Dyadic& n, const Dyadic& rr, const Dyadic& cr,
                 float flimit) const {
    return ref08_08b::firstTest(r_, c, n, rr, cr, flimit);
  }

  // Brain 1 clones below its soft limit, brain 2 up to its hard limit; either's soft limit moves
  // only while it stays below the hard limit.
  static bool cloningAllowed(const Brain& b) {
    return b.addrb < (b.second ? b.lim.maxbranch : b.lim.limbra);
  }
  static bool softLimitMoves(const Brain& b) {
    return uint64_t(b.lim.limbra) + b.lim.addbra < b.lim.maxbranch;
  }

 private:
  static uint32_t poolBytes(const Settings& s) {
    return uint32_t(uint64_t(s.memsize) * 1000000u);
  }

  const Release r_;
};

// ---- The LZP stage ----

void lzpBlock(Model& m, const Lzp& p, const std::vector<uint8_t>& B, uint32_t avan, Stats& st) {
  std::unordered_map<uint32_t, uint32_t> buf;  // absent: 0
  const uint32_t maxsize = uint32_t(B.size());
  const bool firstBlock = st.blocks == 1;
  uint32_t pos = 0;
  while (pos < maxsize) {
    const bool record = firstBlock && st.firstUnits.size() < 64;
    // The first three positions of a block are literals: no hash, no table entry.
    if (pos <= 2) {
      if (record) st.firstUnits.push_back({pos, -1, 0, -1});
      m.literal(B[pos]);
      st.literals++;
      pos++;
      continue;
    }
    const uint32_t b1 = B[pos - 1], b2 = B[pos - 2], b3 = B[pos - 3];
    const uint32_t rc1 = ((b3 >> p.ri1) * p.gsis1) + (((b2 >> p.ri2) * p.gsis2) << p.gl2) +
                         (((b1 >> p.ri3) * p.gsis3) << p.gl3);
    if (rc1 >= 16777216) throw std::logic_error("table index outside the table");
    const auto found = buf.find(rc1);
    const uint32_t e = found == buf.end() ? 0 : found->second;
    if (record) st.firstUnits.push_back({pos, rc1, e, -1});
    if (e > pos) throw std::logic_error("table entry not before the unit");
    const uint32_t q = e - 1;
    uint32_t len = 1;
    if (!(e > 2 && B[q - 2] == b2 && B[q - 1] == b1)) {
      m.literal(B[pos]);
      st.literals++;
    } else {
      const uint32_t rcx =
          (b1 >> p.di1) + (((b2 >> p.di2) * p.esis1) << p.el2) + (((b3 >> 4) * p.esis2) << p.el3);
      if (rcx >= 1048576) throw std::logic_error("brain 2 start outside its initial nodes");
      if (record) st.firstUnits.back().start = rcx;
      m.setBrain2(rcx);
      const uint32_t R = refcommon::matchRuns(B, maxsize, pos, q, avan);
      for (int bit : ref08c_09::decisionBits(kSuccessor, R)) m.encode(1, bit);
      st.decisions[R]++;
      if (R == 0) {
        m.literal(B[pos]);
        st.literals++;
      } else {
        len = R * avan;
        const bool first = st.firstMatch.length == 0;
        if (first) {
          st.firstMatch.length = len;
          st.firstMatch.clonesBefore = st.brain1.clones;
          st.firstMatch.countsBefore = m.brain1Counts();
        }
        const uint64_t clones = st.brain1.clones;
        for (uint32_t k = 0; k < len; ++k) m.walk(B[pos + k]);
        st.matchClones += st.brain1.clones - clones;
        st.matchedBytes += len;
        if (first) {
          st.firstMatch.clonesAfter = st.brain1.clones;
          st.firstMatch.countsAfter = m.brain1Counts();
        }
      }
    }
    buf[rc1] = pos + 1;
    pos += len;
  }
}

template <class T>
void putLE(std::vector<uint8_t>& out, T v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(uint64_t(v) >> (8 * k)));
}

}  // namespace

const char* programName(Release r) { return r == Release::k08 ? "kesto08" : "kesto08b"; }

std::optional<std::pair<float, float>> cloneCounts(Release rel, float s0, float s1, int y, float t0,
                                                   float t1, float flimit) {
  const auto first = [rel](const Dyadic& c, const Dyadic& n, const Dyadic& r, const Dyadic& cr,
                           float limit) { return firstTest(rel, c, n, r, cr, limit); };
  const std::optional<Dyadic> r = refpair::busyRatio(s0, s1, y, t0, t1, flimit, first);
  if (!r) return std::nullopt;
  return refpair::clonedCounts(t0, t1, *r);
}

int detect(const std::string& name) {
  const std::string extens = refcommon::extensionOf(name);
  for (int row = 1; row < int(sizeof kRows / sizeof kRows[0]); ++row) {
    if (extens == kRows[row].ext[0] || extens == kRows[row].ext[1]) return row;
  }
  return 0;
}

const char* typeName(int row) { return kRows[row].name; }

std::vector<uint8_t> compress(Release r, const std::vector<uint8_t>& data, const std::string& name,
                              const Settings& s, Stats* stats) {
  Stats local;
  Stats& st = stats ? *stats : local;
  st = Stats{};

  std::vector<uint8_t> out;
  const uint64_t filesize = data.size();
  putLE(out, filesize, 8);
  putLE(out, s.memsize, 4);
  putLE(out, s.limit, 4);
  putLE(out, s.LZ, 4);
  if (s.LZ == 1) putLE(out, s.avan, 4);
  out.push_back(uint8_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());

  // 0.8 switches the transform by the extension itself, 0.8b by the exeat its profile row sets.
  const std::string extens = refcommon::extensionOf(name);
  st.profile = detect(name);
  const bool byExtension = extens == "exe" || extens == "EXE" || extens == "dll" || extens == "DLL";
  const bool exeat = st.profile == kExeRow || st.profile == kDllRow;
  const bool transform = r == Release::k08 ? byExtension : exeat;
  const Lzp p = parameters(st.profile);

  Model m(r, s, out, st);
  uint64_t maxsize = 67108864;
  uint64_t scanned = 0;
  do {
    if (scanned + maxsize > filesize) maxsize = filesize - scanned;
    std::vector<uint8_t> B(data.begin() + long(scanned), data.begin() + long(scanned + maxsize));
    st.blocks++;
    if (transform) st.transformed += refcommon::e8e9forward(B, int64_t(maxsize));
    if (s.LZ == 1) {
      if (st.blocks == 1) m.createbrain2();
      lzpBlock(m, p, B, s.avan, st);
    } else {
      for (uint8_t c : B) m.literal(c);
      st.literals += B.size();
    }
    scanned += maxsize;
  } while (scanned < filesize);
  m.finish();
  return out;
}

}  // namespace kesto::ref08_08b
