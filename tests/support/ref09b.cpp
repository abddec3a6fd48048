// Plain model of kesto09b compression. Every step is written out as directly as possible and in
// the order the program runs it; speed is no concern here.
#include "ref09b.h"

#include <algorithm>

#include "ref_common.h"

namespace kesto::ref09b {
namespace {

using refcommon::sigAt;

struct Node {
  uint32_t ahead[2];
  uint16_t cxt[2];
};

constexpr uint32_t kGrid2 = 65536;  // first slot of the match brain's byte grid
constexpr uint32_t kTableSize = 65536;
constexpr uint32_t kBlockSize = 57000000;
constexpr int32_t fct = 256;

struct Profile {
  int lzback, lzshift, lzctx, exeat;
};

const Profile kProfiles[13] = {
    {2, 0, 2, 0},  // 0 Default
    {2, 5, 3, 0},  // 1 LOG file
    {2, 6, 2, 0},  // 2 IMAGE BMP
    {2, 8, 2, 2},  // 3 Dictionary
    {2, 2, 2, 1},  // 4 EXE file
    {2, 0, 2, 0},  // 5 Help file
    {3, 0, 2, 0},  // 6 DOC file
    {2, 4, 2, 0},  // 7 Acrobat Reader
    {2, 4, 1, 0},  // 8 IMAGE JPEG
    {2, 4, 3, 0},  // 9 Text
    {2, 0, 2, 0},  // 10 ISO image
    {2, 2, 2, 0},  // 11 Wave Audio
    {2, 1, 2, 0},  // 12 Save game
};

int detect(const std::vector<uint8_t>& b, const std::string& extens) {
  int type = 0;
  if (sigAt(b, 0, "\x42\x4D", 2)) type = 2;
  if (sigAt(b, 0, "\x4D\x5A\x90\x00\x03\x00\x00\x00", 8)) type = 4;
  if (sigAt(b, 0, "\x25\x50\x44\x46", 4)) type = 7;
  if (sigAt(b, 0, "\x3F\x5F\x03\x00", 4)) type = 5;
  if (sigAt(b, 0, "\xD0\xCF\x11\xE0", 4)) type = 6;
  if (sigAt(b, 0, "\xFF\xD8\xFF\xE0", 4) && sigAt(b, 6, "\x4A\x46\x49\x46", 4)) type = 8;
  if (sigAt(b, 0, "\x52\x49\x46\x46", 4)) type = 11;
  if (sigAt(b, 0, "\x06", 1) && sigAt(b, 4, "\x44\x4F\x4F\x4D\x20", 5)) type = 12;

  struct Rule {
    const char* name;
    int type;
  };
  const Rule rules[] = {
      {"log", 1},  {"LOG", 1},  {"bmp", 2},   {"BMP", 2},   {"PNG", 2}, {"dic", 3},
      {"DIC", 3},  {"exe", 4},  {"EXE", 4},   {"hlp", 5},   {"HLP", 5}, {"doc", 6},
      {"DOC", 6},  {"xls", 6},  {"XLS", 6},   {"pdf", 7},   {"PDF", 7}, {"jpg", 8},
      {"JPG", 8},  {"dll", 4},  {"DLL", 4},   {"txt", 9},   {"TXT", 9}, {"iso", 10},
      {"ISO", 10}, {"wav", 11}, {"WAV", 11},  {"save", 12}, {"SAVE", 12},
  };
  for (const Rule& r : rules) {
    if (extens == r.name) type = r.type;
  }
  return type;
}

class Model {
 public:
  Model(int memsize, std::vector<uint8_t>& out, Stats& st) : out_(out), st_(st) {
    createbrain(uint32_t(uint64_t(uint32_t(memsize)) * 1000000u));
  }

  void setThresholds(int limit) {
    threshold_[0] = limit * fct;
    threshold_[1] = fct;
  }

  // 24-bit registers, p8 split, at most one byte shifted per bit.
  void encode(int y) {
    Node& n = node(ubi == 0 ? wizard : wizard2);
    uint32_t p8 = uint32_t(n.cxt[1]) * 256u / (uint32_t(n.cxt[0]) + uint32_t(n.cxt[1]));
    uint32_t xmid = x1 + (((x2 - x1 - 1) * p8) >> 8);
    if (y) {
      x2 = xmid;
    } else {
      x1 = xmid + 1;
    }
    update(ubi, y);
    if ((x1 >> 16) == (x2 >> 16)) {
      out_.push_back(uint8_t(x2 >> 16));
      x1 = (x1 << 8) & 0xFFFFFFu;
      x2 = ((x2 << 8) + 255) & 0xFFFFFFu;
    }
  }

  void flushCoder() {
    out_.push_back(uint8_t(x2 >> 16));
    out_.push_back(uint8_t(x2 >> 8));
    out_.push_back(uint8_t(x2));
  }

  void pupdate(uint8_t c) {
    for (int bit = 7; bit >= 0; --bit) wizard = node(wizard).ahead[(c >> bit) & 1];
  }

  void enterMatchBrain(uint32_t h) { wizard2 = kGrid2 + h; }

  void finish() {
    st_.literalThreshold = threshold_[0];
    st_.lastSlot = addrb;
    st_.poolExhausted = addrb >= maxbranch;
  }

  int ubi = 0;

 private:
  Node& node(uint32_t slot) { return pool_.at(slot); }

  void createbrain(uint32_t S) {
    uint32_t N = S / 12;
    pool_.assign(N, Node{});
    maxbranch = N - 20;
    limbra = 48 * (S / 768);
    addbra = (N - 21) >> 6;
    flush();
  }

  // Two byte grids: the literal brain's in slots 0 ... 65535, the match brain's above it.
  void flush() {
    for (uint32_t base : {0u, kGrid2}) {
      for (uint32_t i = 0; i < 256; ++i) {
        for (uint32_t k = 0; k < 256; ++k) {
          Node& n = node(base + i + 256 * k);
          if (k <= 126) {
            n.ahead[0] = base + i + 256 * (2 * k + 1);
            n.ahead[1] = base + i + 256 * (2 * k + 2);
          } else {
            n.ahead[0] = base + k + 1;
            n.ahead[1] = base + k - 127;
          }
          n.cxt[0] = n.cxt[1] = fct;
        }
      }
    }
    wizard = 0;
    wizard2 = kGrid2;
    addrb = 131071;
  }

  void update(int b, int y) {
    uint32_t& cur = b == 0 ? wizard : wizard2;
    Node& n = node(cur);
    int32_t t = int32_t(n.cxt[0]) + int32_t(n.cxt[1]);
    int32_t T = threshold_[b];
    if (int64_t(addrb) < int64_t(maxbranch) && t >= 2 * T) {
      uint32_t next = n.ahead[y];
      Node& nx = node(next);
      int32_t t2 = int32_t(nx.cxt[0]) + int32_t(nx.cxt[1]);
      if (t2 - t >= 2 * T) {
        uint32_t fresh = addrb + 1;
        addrb = fresh;
        int32_t r = (int32_t(n.cxt[y]) * 1024) / t2;
        Node& c = node(fresh);
        c.cxt[0] = uint16_t(((int32_t(nx.cxt[0]) * r) >> 10) + 1);
        c.cxt[1] = uint16_t(((int32_t(nx.cxt[1]) * r) >> 10) + 1);
        c.ahead[0] = nx.ahead[0];
        c.ahead[1] = nx.ahead[1];
        n.ahead[y] = fresh;
        st_.clones++;
        if (fresh == limbra) {
          threshold_[0] += fct / 2;
          limbra += addbra;
          st_.markerHits++;
          if (b == 1) st_.matchBrainMarkerHits++;
        }
      }
    }
    n.cxt[y] = uint16_t(n.cxt[y] + fct);
    if (n.cxt[y] > 65279) {
      n.cxt[0] = uint16_t(n.cxt[0] >> 1);
      n.cxt[1] = uint16_t(n.cxt[1] >> 1);
    }
    cur = n.ahead[y];
  }

  std::vector<uint8_t>& out_;
  Stats& st_;
  std::vector<Node> pool_;
  uint32_t addrb = 0, maxbranch = 0, limbra = 0, addbra = 0;
  uint32_t wizard = 0, wizard2 = 0;
  int32_t threshold_[2] = {0, 0};
  uint32_t x1 = 0, x2 = 0xFFFFFFu;
};

void codeLiteral(Model& m, uint8_t c) {
  m.ubi = 0;
  for (int bit = 7; bit >= 0; --bit) m.encode((c >> bit) & 1);
}

// Byte at a block position that may lie before the block start; those count as 0.
uint32_t at(const std::vector<uint8_t>& B, int64_t i) { return i < 0 ? 0u : B[size_t(i)]; }

// Codes one unit at pos with the match stage on and returns its length; `rc1` receives the
// unit's hash.
uint32_t codeUnit(Model& m, const std::vector<uint8_t>& B, uint32_t maxsize, uint32_t pos,
                  const Profile& pf, uint32_t avan, const std::vector<uint32_t>& buf,
                  uint32_t& rc1, Stats& st) {
  const int64_t p = pos;
  if (pf.exeat == 2) {
    rc1 = 4 * (at(B, p - 2) >> 6) + (at(B, p - 1) >> 6);
  } else {
    rc1 = (at(B, p - pf.lzback) + 256 * at(B, p - pf.lzback + 1)) >> pf.lzshift;
  }
  st.maxHash = std::max(st.maxHash, rc1);
  if (st.firstHashes.size() < 64) st.firstHashes.emplace_back(pos, rc1);

  uint32_t candidate = buf[rc1];
  bool tryMatch = false;
  if (candidate >= uint32_t(pf.lzctx + 1)) {
    tryMatch = true;
    for (int k = 0; k < pf.lzctx; ++k) {
      if (B[candidate - 1 - pf.lzctx + k] != B[pos - pf.lzctx + k]) tryMatch = false;
    }
  }
  if (!tryMatch) {
    st.literalUnits++;
    codeLiteral(m, B[pos]);
    return 1;
  }

  uint32_t rposo = candidate - 1;
  uint32_t L = 0, R = 0;
  while (uint64_t(pos) + L + avan - 1 < maxsize) {
    bool same = true;
    for (uint32_t k = 0; k < avan; ++k) {
      if (B[rposo + L + k] != B[pos + L + k]) same = false;
    }
    if (!same) break;
    R += 1;
    L += avan;
  }
  st.matchAttempts++;
  if (st.firstAttempts.size() < 64) st.firstAttempts.emplace_back(pos, candidate, R);

  m.ubi = 1;
  m.enterMatchBrain(rc1);
  if (R == 0) {
    m.encode(0);
    st.literalUnits++;
    codeLiteral(m, B[pos]);
    return 1;
  }
  st.matches++;
  int mbits = 0;
  while ((uint64_t(1) << (mbits + 1)) <= uint64_t(R) + 1) ++mbits;  // floor(log2(R + 1))
  for (int k = 0; k < mbits; ++k) m.encode(1);
  m.encode(0);
  uint32_t value = R - ((1u << mbits) - 1);
  for (int k = mbits - 1; k >= 0; --k) m.encode((value >> k) & 1);
  for (uint32_t k = 0; k < L; ++k) m.pupdate(B[pos + k]);
  return L;
}

}  // namespace

std::vector<uint8_t> compress(const std::vector<uint8_t>& data, const std::string& name,
                              const Settings& s, Stats* stats) {
  Stats local;
  Stats& st = stats ? *stats : local;
  st = Stats{};

  std::vector<uint8_t> out;
  uint64_t filesize = data.size();
  for (int k = 0; k < 8; ++k) out.push_back(uint8_t(filesize >> (8 * k)));
  out.push_back(uint8_t(s.memsize));
  out.push_back(uint8_t(s.memsize >> 8));
  out.push_back(uint8_t(s.limit));
  out.push_back(uint8_t(s.LZ));
  if (s.LZ == 1) out.push_back(uint8_t(s.avan));
  out.push_back(uint8_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  std::string extens = refcommon::extensionOf(name);

  Model m(s.memsize, out, st);
  m.setThresholds(s.limit);

  uint32_t maxsize = kBlockSize;
  if (filesize < maxsize) maxsize = uint32_t(filesize);
  uint64_t scanned = 0;
  bool first = true;
  Profile pf{};
  std::vector<uint32_t> buf(kTableSize);
  do {
    if (scanned + maxsize > filesize) maxsize = uint32_t(filesize - scanned);
    std::vector<uint8_t> B(data.begin() + long(scanned), data.begin() + long(scanned + maxsize));
    if (first) {
      first = false;
      st.type = detect(B, extens);
      pf = kProfiles[st.type];
      out.push_back(uint8_t(st.type));
    }
    st.blocks++;
    if (pf.exeat == 1) st.transformed += refcommon::e8e9forward(B, maxsize);
    std::fill(buf.begin(), buf.end(), 0u);
    uint32_t pos = 0;
    while (pos < maxsize) {
      if (s.LZ == 0) {
        st.literalUnits++;
        codeLiteral(m, B[pos]);
        pos += 1;
        continue;
      }
      uint32_t rc1 = 0;
      uint32_t len = codeUnit(m, B, maxsize, pos, pf, uint32_t(s.avan), buf, rc1, st);
      buf[rc1] = pos + 1;
      pos += len;
    }
    scanned += maxsize;
  } while (scanned < filesize);
  m.flushCoder();
  m.finish();
  return out;
}

}  // namespace kesto::ref09b
