#include "ref_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace kesto::test {

Bytes programArchive(const std::string& program, const std::vector<std::string>& settings,
                     const Bytes& data, const std::string& name) {
  ScratchDir dir;
  writeFile(dir.file(name), data);
  std::vector<std::string> args = {"c"};
  args.insert(args.end(), settings.begin(), settings.end());
  args.push_back(name);
  args.push_back("out");
  auto r = runProgram(program, args, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return readFile(dir.file("out"));
}

namespace {

std::string hexAround(const Bytes& b, size_t at) {
  std::string s;
  size_t from = at >= 4 ? at - 4 : 0;
  for (size_t i = from; i < b.size() && i < at + 8; ++i) {
    char h[8];
    std::snprintf(h, sizeof h, i == at ? "[%02X]" : "%02X ", b[i]);
    s += h;
  }
  return s;
}

}  // namespace

void expectSameArchive(const Bytes& want, const Bytes& got) {
  size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  if (i == want.size() && i == got.size()) return;
  ADD_FAILURE() << "archives differ first at byte " << i << " (model " << want.size()
                << " bytes, program " << got.size() << " bytes)\n  model:   " << hexAround(want, i)
                << "\n  program: " << hexAround(got, i);
}

Bytes text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the", "of", "and", "a", "to", "in", "is", "you", "that", "it", "he", "was", "for", "on",
      "are", "as", "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had",
      "by", "word", "but", "not", "what", "all", "were", "we", "when", "your", "can", "said",
      "there", "use", "an", "each", "which", "she", "do", "how", "their", "if", "will", "up",
      "other", "about", "out", "many", "then", "them", "these", "so", "some", "her", "would",
      "make", "like", "him", "into", "time", "has", "look", "two", "more", "write", "go", "see",
      "number", "no", "way", "could", "people", "my", "than", "first", "water", "been", "call",
      "who", "oil", "its", "now", "find", "long", "down", "day", "did", "get", "come", "made",
      "may", "part", "compressor", "archive", "Markov", "model", "state", "count", "clone"};
  std::mt19937 gen(seed);
  std::string s;
  int sentence = 0;
  while (s.size() < n) {
    std::string w = kWords[gen() % (sizeof kWords / sizeof kWords[0])];
    if (sentence == 0) w[0] = char(w[0] & ~0x20);
    s += w;
    if (++sentence > 6 && gen() % 5 == 0) {
      s += gen() % 7 == 0 ? ".\n" : ". ";
      sentence = 0;
    } else {
      s += gen() % 11 == 0 ? ", " : " ";
    }
  }
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

Bytes phrases(size_t n) {
  static const char* const kPhrases[] = {"The quick brown fox jumps over the lazy dog. ",
                                         "Pack my box with five dozen liquor jugs! ",
                                         "How vexingly quick daft zebras jump; ",
                                         "0123456789 0123456789 ", "\tindent\n"};
  std::mt19937 gen(7);
  Bytes b;
  while (b.size() < n) {
    std::string p = kPhrases[gen() % 5];
    b.insert(b.end(), p.begin(), p.end());
  }
  b.resize(n);
  return b;
}

Bytes code(size_t n, uint32_t seed, bool mzHeader, const Bytes& tail) {
  std::mt19937 gen(seed);
  Bytes b;
  if (mzHeader) b = {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00};
  const int64_t size = int64_t(n);
  const int64_t targets[] = {64, 512, 1000, 4000, size - 10};
  static const uint8_t kOps[] = {0x55, 0x89, 0xE5, 0x8B, 0x45, 0x08, 0x83, 0xEC, 0x10, 0xC3,
                                 0x50, 0x53, 0x5D, 0x31, 0xC0, 0x90};
  while (b.size() + 10 + tail.size() < n) {
    uint32_t r = gen() % 10;
    if (r < 3) {
      b.push_back(r == 0 ? 0xE9 : 0xE8);
      const int64_t i = int64_t(b.size());
      const int64_t edges[] = {-i - 1, -i, size - i - 1, size - i, 0, 1, size - 1, size};
      int64_t v;
      uint32_t kind = gen() % 16;
      if (kind == 0) {
        v = int32_t(gen());
      } else if (kind < 4) {
        v = edges[gen() % 8];
      } else {
        v = targets[gen() % 5] - (i + 4);
      }
      for (int k = 0; k < 4; ++k) b.push_back(uint8_t(uint64_t(v) >> (8 * k)));
    } else {
      b.push_back(kOps[gen() % sizeof kOps]);
    }
  }
  while (b.size() + tail.size() < n) b.push_back(0x90);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

Bytes mixed(size_t n, uint32_t seed) {
  Bytes b = text(n / 2, seed);
  b.insert(b.end(), n / 4, 0);
  Bytes r = randomBytes(n - b.size(), seed);
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

Bytes withPrefix(Bytes prefix, const Bytes& rest) {
  prefix.insert(prefix.end(), rest.begin(), rest.end());
  return prefix;
}

Bytes wordList(size_t n) {
  Bytes t = text(n, 11);
  std::string out, w;
  for (char c : t) {
    if (c >= 'a' && c <= 'z') {
      w += c;
    } else if (!w.empty()) {
      out += w + "\n";
      w.clear();
    }
  }
  return Bytes(out.begin(), out.end());
}

Bytes samples(size_t n) {
  Bytes b;
  for (size_t i = 0; b.size() < n; ++i) {
    uint32_t v = uint32_t(i * 2654435761u) >> 7;
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    if (i % 3 == 0) b.push_back(uint8_t(v >> 8));
  }
  b.resize(n);
  return b;
}

Bytes mixture(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  Bytes b;
  while (b.size() < n) {
    switch (g() % 5) {
      case 0: {
        const Bytes t = text(50 + g() % 450, g());
        b.insert(b.end(), t.begin(), t.end());
        break;
      }
      case 1:
        if (b.size() > 64) {
          const size_t from = g() % (b.size() - 32), len = 4 + g() % 200;
          for (size_t k = 0; k < len; ++k) b.push_back(b[from + k]);
        }
        break;
      case 2:
        b.insert(b.end(), 3 + g() % 100, uint8_t(g()));
        break;
      case 3: {
        const Bytes t = randomBytes(10 + g() % 190, g());
        b.insert(b.end(), t.begin(), t.end());
        break;
      }
      default: {
        const size_t period = 1 + g() % 4, len = g() % 300;
        const Bytes p = randomBytes(period, g());
        for (size_t k = 0; k < len; ++k) b.push_back(p[k % period]);
      }
    }
  }
  b.resize(n);
  return b;
}

Bytes longRepeats(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  Bytes b = randomBytes(64, seed);
  while (b.size() < n) {
    if (g() % 3 == 0) {
      const Bytes t = randomBytes(1 + g() % 4, g());
      b.insert(b.end(), t.begin(), t.end());
    } else {
      const size_t from = g() % (b.size() - 40), len = 31 + g() % 100;
      for (size_t k = 0; k < len; ++k) b.push_back(b[from + k]);
    }
  }
  b.resize(n);
  return b;
}

}  // namespace kesto::test
