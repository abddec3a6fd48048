#include "ref_float.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace kesto::reffloat {

float toFloat(const Dyadic& v) {
  const std::optional<float> f = exact::roundToFloat(v);
  if (!f) throw std::logic_error("count overflows a float: " + v.str());
  return *f;
}

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

long double toLongDouble(const Dyadic& v) {
  if (v.isZero()) return 0.0L;
  const long double m = static_cast<long double>(v.mantissa().toU64());  // 64 bits: exact
  return std::ldexp(v.negative() ? -m : m, static_cast<int>(v.exponent()));
}

Dyadic nearestTenth(int bits) {
  return exact::roundRationalToBits(false, exact::Natural(1), exact::Natural(10), bits);
}

uint32_t splitReal(uint32_t x1, uint32_t x2, const std::optional<Dyadic>& q, SplitCounts* counts,
                   int bits) {
  const uint32_t range = x2 - x1;
  std::optional<int64_t> product;
  if (q) product = exact::truncateToInt64(exact::roundToBits(*q * num(int64_t{range}), bits));
  const int64_t t = product ? *product : 0;
  if (!product && counts) ++counts->unusable;
  uint32_t xmid = x1 + static_cast<uint32_t>(static_cast<uint64_t>(t));
  const uint32_t before = xmid;
  if (xmid < x1) xmid = x1;
  if (xmid >= x2) xmid = x2 - 1;
  if (xmid != before && counts) ++counts->clamped;
  return xmid;
}

void Coder24::narrow(const Dyadic& q, int y) {
  const uint32_t xmid = splitReal(x1_, x2_, q, &splits, bits_);
  if (y) {
    x2_ = xmid;
  } else {
    x1_ = xmid + 1;
  }
}

void Coder24::shift() {
  while (((x1_ ^ x2_) & 0x00FF0000u) == 0) {
    out_.push_back(static_cast<uint8_t>(x2_ >> 16));
    x1_ <<= 8;
    x2_ = (x2_ << 8) + 255;
  }
}

void Coder24::finish() {
  out_.push_back(static_cast<uint8_t>(x2_ >> 16));
  out_.push_back(static_cast<uint8_t>(x2_ >> 8));
  out_.push_back(static_cast<uint8_t>(x2_));
}

Dyadic flagRatio(FlagCounts e) {
  static const Dyadic tenth = nearestTenth(53);
  const Dyadic sum = exact::roundToBits(num(int64_t{e.zeros + e.ones}) + tenth, 53);
  return exact::roundQuotientToBits(num(int64_t{e.ones}), sum, 64);
}

void flagLearn(FlagCounts& e, int y) {
  uint8_t& c = y ? e.ones : e.zeros;
  c = static_cast<uint8_t>(c + 1);
  if (c == 255) {
    e.zeros >>= 1;
    e.ones >>= 1;
  }
}

RefNode& FloatGrid::node(uint32_t id) {
  auto it = nodes_.find(id);
  if (it != nodes_.end()) return it->second;
  if (id >= size()) throw std::logic_error("link to a pool slot not written since the flush");
  const uint32_t j = id / columns_, i = id % columns_, half = columns_ / 2;
  RefNode n;
  if (j + 2 <= half) {
    n.ahead[0] = (2 * j + 1) * columns_ + i;
    n.ahead[1] = (2 * j + 2) * columns_ + i;
  } else {
    // The symbol just finished selects a root; the last row of a square grid leads to
    // node(1, 0) and node(0, half).
    n.ahead[0] = j + 1;
    n.ahead[1] = j - (half - 1);
  }
  n.cxt[0] = n.cxt[1] = init_;
  return nodes_.emplace(id, n).first->second;
}

::testing::AssertionResult sameArchive(const Bytes& want, const Bytes& got) {
  size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  if (i == want.size() && i == got.size()) return ::testing::AssertionSuccess();
  char buf[160];
  std::snprintf(buf, sizeof buf, "archives differ at offset %zu of %zu (reference) / %zu: %s vs %s",
                i, want.size(), got.size(),
                i < want.size() ? std::to_string(want[i]).c_str() : "end",
                i < got.size() ? std::to_string(got[i]).c_str() : "end");
  return ::testing::AssertionFailure() << buf;
}

Bytes textInput() {
  const std::string s =
      "It was the best of times, it was the worst of times, it was the age of wisdom, it was "
      "the age of foolishness, it was the epoch of belief, it was the epoch of incredulity, it "
      "was the season of Light, it was the season of Darkness, it was the spring of hope, it "
      "was the winter of despair, we had everything before us, we had nothing before us.\n";
  return Bytes(s.begin(), s.end());
}

Bytes randomInput(size_t n) { return test::randomBytes(n, 2024); }

Bytes wordsInput(size_t n) {
  static const char* const kWords[] = {"the ",  "of ",   "and ",  "a ",   "to ",  "in ",  "is ",
                                       "that ", "it ",   "was ",  "for ", "on ",  "are ", "with ",
                                       "as ",   "his ",  "they ", "be ",  "at ",  "one ", "have ",
                                       "this ", "from ", "or ",   "had ", "by ",  "hot ", "word, ",
                                       "but ",  "what ", "some ", "we ",  "can ", "out. "};
  std::mt19937 rng(99);
  Bytes b;
  while (b.size() < n) {
    const char* w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  return b;
}

Bytes mixedInput(std::mt19937& rng, size_t n) {
  const unsigned alphabet = 2 + rng() % 60;
  Bytes b;
  while (b.size() < n) {
    switch (rng() % 4) {
      case 0:
        for (unsigned k = rng() % 30; k > 0; --k) {
          b.push_back(static_cast<uint8_t>(rng() % alphabet));
        }
        break;
      case 1:
        b.insert(b.end(), 1 + rng() % 40, static_cast<uint8_t>(rng()));
        break;
      default:
        if (b.size() > 10) {
          const size_t from = rng() % (b.size() - 3), len = 1 + rng() % 300;
          for (size_t k = 0; k < len; ++k) b.push_back(b[from + k]);
        }
    }
  }
  b.resize(n);
  return b;
}

}  // namespace kesto::reffloat
