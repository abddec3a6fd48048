// Pieces that the plain models of the integer releases share because both releases follow the
// same rule word for word: the signature test on the first block, the extension of a stored name,
// the forward call-address transform, the brain's pool, grids and cloning, and the coding of a
// match. Where the releases differ only in numbers, those are parameters. Written apart from
// core/ like the models themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kesto::refcommon {

// True when the block holds at least `at + len` bytes and they equal `sig`; a signature never
// matches on bytes the file does not have.
inline bool sigAt(const std::vector<uint8_t>& b, size_t at, const char* sig, size_t len) {
  if (b.size() < at + len) return false;
  return std::memcmp(b.data() + at, sig, len) == 0;
}

// The text after the first dot, or "" for a name without one.
inline std::string extensionOf(const std::string& name) {
  size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

inline int32_t getLE32(const std::vector<uint8_t>& b, size_t i) {
  uint32_t v = uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
               uint32_t(b[i + 3]) << 24;
  return int32_t(v);
}

inline void putLE32(std::vector<uint8_t>& b, size_t i, int32_t sv) {
  uint32_t v = uint32_t(sv);
  b[i] = uint8_t(v);
  b[i + 1] = uint8_t(v >> 8);
  b[i + 2] = uint8_t(v >> 16);
  b[i + 3] = uint8_t(v >> 24);
}

// Forward transform of the first n bytes of b (the models never decode). Returns how many
// operands changed value.
inline uint64_t e8e9forward(std::vector<uint8_t>& b, int64_t n) {
  uint64_t changed = 0;
  if (n - 4 <= 0) return 0;
  int64_t j = 0;
  do {
    uint8_t op = b[size_t(j)];
    j = j + 1;
    if (op == 0xE8 || op == 0xE9) {
      int64_t i = j;
      int64_t v = getLE32(b, size_t(i));
      int64_t before = v;
      if (-i <= v && v < n - i) {
        v = v + i;
      } else if (0 < v && v < n) {
        v = v - n;
      }
      if (v != before) changed++;
      putLE32(b, size_t(i), int32_t(v));
      j = j + 4;
    }
  } while (j < n - 4);
  return changed;
}

struct Node {
  uint32_t ahead[2];
  uint16_t cxt[2];
};

// The pool of nodes, the clone rule and the growth marker; `fct` is the release's count step.
// The coder and the grid layout are the release's own.
template <class Stats>
class Brain {
 public:
  Brain(int32_t fct, Stats& st) : fct(fct), st_(st) {}

  void setThresholds(int first) {
    threshold_[0] = first * fct;
    threshold_[1] = fct;
  }

  void pupdate(uint8_t c) {
    for (int bit = 7; bit >= 0; --bit) wizard = node(wizard).ahead[(c >> bit) & 1];
  }

  void finish() {
    st_.literalThreshold = threshold_[0];
    st_.lastSlot = addrb;
    st_.poolExhausted = addrb >= maxbranch;
  }

  int ubi = 0;

 protected:
  Node& node(uint32_t slot) { return pool_.at(slot); }

  // S bytes of memory; the grids are laid afterwards.
  void createbrain(uint32_t S) {
    uint32_t N = S / 12;
    pool_.assign(N, Node{});
    maxbranch = N - 20;
    limbra = 48 * (S / 768);
    addbra = (N - 21) >> 6;
  }

  // A grid of width x width nodes from `base`: column i walks down a binary tree of depth
  // log2(width) and its leaves lead back to the roots of the columns.
  void grid(uint32_t base, uint32_t width) {
    const uint32_t half = width / 2;
    for (uint32_t i = 0; i < width; ++i) {
      for (uint32_t k = 0; k < width; ++k) {
        Node& n = node(base + i + width * k);
        if (k <= half - 2) {
          n.ahead[0] = base + i + width * (2 * k + 1);
          n.ahead[1] = base + i + width * (2 * k + 2);
        } else {
          n.ahead[0] = base + k + 1;
          n.ahead[1] = base + k - (half - 1);
        }
        n.cxt[0] = n.cxt[1] = uint16_t(fct);
      }
    }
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

  const int32_t fct;
  Stats& st_;
  std::vector<Node> pool_;
  uint32_t addrb = 0, maxbranch = 0, limbra = 0, addbra = 0;
  uint32_t wizard = 0, wizard2 = 0;
  int32_t threshold_[2] = {0, 0};
};

template <class Model>
void codeLiteral(Model& m, uint8_t c) {
  m.ubi = 0;
  for (int bit = 7; bit >= 0; --bit) m.encode((c >> bit) & 1);
}

// How many whole runs of `avan` bytes from pos repeat those from rposo, within the block.
inline uint32_t matchRuns(const std::vector<uint8_t>& B, uint32_t maxsize, uint32_t pos,
                          uint32_t rposo, uint32_t avan) {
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
  return R;
}

// Codes an attempt that found R runs of `avan` bytes in the match brain (hash rc1) and returns
// the unit's length: a 0 and the literal for R = 0, else R in the unary-prefixed code with the
// literal brain walked over the matched bytes.
template <class Model, class Stats>
uint32_t codeAttempt(Model& m, const std::vector<uint8_t>& B, uint32_t pos, uint32_t rc1,
                     uint32_t R, uint32_t avan, Stats& st) {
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
  const uint32_t L = R * avan;
  for (uint32_t k = 0; k < L; ++k) m.pupdate(B[pos + k]);
  return L;
}

}  // namespace kesto::refcommon
