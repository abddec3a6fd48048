// The 1.0 match stage driving a pair of float brains through its brain interface: a test-only
// release whose brain 1 codes literals and walks matches, and whose brain 2 codes the length code
// from a start node chosen by the preceding byte. The trace shows which brain codes each bit,
// where brain 2 is entered and what brain 1 walks; round trips show both sides stay in step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/arithmetic_coder.h"
#include "core/byte_io.h"
#include "core/float_brain.h"
#include "core/match_stage.h"
#include "gen02_04/settings.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Counts 1.0, clone targets keep their counts, 24-bit coder with a real probability.
struct FloatTestBrain : gen02_04::Brain03a {
  static constexpr float kInitCount = 1.0f;
  using Clone = kesto::float_brain::CloneMarginKeeps;
};
using FloatBrain = kesto::float_brain::Brain<FloatTestBrain>;

// One event of a run: a bit coded by brain 1 ('L') or brain 2 ('M'), brain 2 entered at a node
// ('E'), or a byte brain 1 walks without learning ('W').
struct Event {
  char what;
  uint32_t value;
  bool operator==(const Event& o) const { return what == o.what && value == o.value; }
};
using Trace = std::vector<Event>;

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.what << e.value;
}

// The brain pair of the test release: two float brains, every step recorded.
class FloatPair {
 public:
  struct State {
    FloatBrain* brain1;
    FloatBrain* brain2;
    Trace* trace;
  };

  // One brain as a model of core/bit_coding.h.
  struct Model {
    FloatBrain* brain;
    char id;
    Trace* trace;
    template <class Coder>
    void split(Coder& coder) const {
      brain->split(coder);
    }
    void update(int y) {
      trace->push_back({id, static_cast<uint32_t>(y)});
      brain->update(y);
    }
  };

  explicit FloatPair(const State& s) : s_(s) {}
  void store(State&) const {}

  template <bool kDecoder>
  Model literal() {
    return {s_.brain1, 'L', s_.trace};
  }
  template <bool kDecoder>
  Model match() {
    return {s_.brain2, 'M', s_.trace};
  }
  template <bool kDecoder>
  Model blockLiteral() {
    return literal<kDecoder>();
  }
  void keep(const Model&) {}  // the brain itself moved

  void enter(uint32_t entry) {
    s_.trace->push_back({'E', entry});
    s_.brain2->moveTo(entry);
  }
  void walk(const uint8_t* p, uint32_t n) {
    FloatBrain& b = *s_.brain1;
    for (uint32_t k = 0; k < n; ++k) {
      s_.trace->push_back({'W', p[k]});
      for (int i = 7; i >= 0; --i) b.moveTo(b.node(b.wizard()).ahead[(p[k] >> i) & 1]);
    }
  }
  void prefetchEntry(uint32_t) const {}
  void prefetchEntryNext(uint32_t) const {}

 private:
  State s_;
};

// The test release's match traits: the two bytes before a unit index the table (bytes before
// the block count as 0), brain 2 starts at the root of the column of the byte before, a
// candidate needs its lzctx preceding bytes to agree, and the length is 1.0's code.
struct FloatTestMatch : kesto::ContextTest<1>, kesto::GammaLength {
  using Params = kesto::MatchParams;
  static constexpr int kTableBits = 16;
  static constexpr uint32_t kFirstTried = 0;
  static constexpr uint32_t kFirstEntered = 0;

  static uint32_t hash(const uint8_t* b, uint32_t pos, const Params&) {
    auto back = [&](uint32_t k) -> uint32_t { return pos >= k ? b[pos - k] : 0; };
    return back(1) + 256 * back(2);
  }
  static uint32_t entry(const uint8_t* b, uint32_t pos, const Params&, uint32_t) {
    return pos >= 1 ? b[pos - 1] : 0;
  }
};

using Stage = kesto::MatchStage<FloatPair, FloatTestMatch, kesto::Coder24>;
using Coder = kesto::ArithmeticCoder<kesto::Coder24>;

kesto::MatchParams params(uint32_t avan, uint32_t lzctx) {
  kesto::MatchParams m;
  m.lz = true, m.avan = avan, m.lzctx = lzctx;
  return m;
}

// A fresh pair: small pools, clone margin 1.
struct Brains {
  FloatBrain brain1{1u << 20, 1, 1};
  FloatBrain brain2{1u << 20, 1, 1};
  Trace trace;
  FloatPair::State state() { return {&brain1, &brain2, &trace}; }
};

struct Coded {
  Bytes archive;
  Trace trace;
};

Coded encode(const Bytes& block, const kesto::MatchParams& m) {
  Brains brains;
  FloatPair::State state = brains.state();
  Stage stage;
  Coder coder;
  kesto::Progress progress;
  Coded run;
  kesto::ByteWriter w(&run.archive);
  stage.encodeBlock(state, coder, w, block.data(), static_cast<uint32_t>(block.size()), m,
                    progress);
  coder.flush(w);
  w.finish();
  run.trace = brains.trace;
  return run;
}

Coded decode(const Bytes& archive, Bytes& block, const kesto::MatchParams& m) {
  Brains brains;
  FloatPair::State state = brains.state();
  Stage stage;
  Coder coder;
  kesto::Progress progress;
  kesto::ByteReader r(archive.data(), archive.size(), "test.k");
  coder.start(r);
  stage.decodeBlock(state, coder, r, block.data(), static_cast<uint32_t>(block.size()), m,
                    progress);
  EXPECT_TRUE(r.atEnd());
  return {archive, brains.trace};
}

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Trace literals(const std::string& s) {
  Trace t;
  for (unsigned char c : s)
    for (int k = 7; k >= 0; --k) t.push_back({'L', static_cast<uint32_t>((c >> k) & 1)});
  return t;
}
Trace lengthBits(const std::string& bits) {
  Trace t;
  for (char c : bits) t.push_back({'M', static_cast<uint32_t>(c - '0')});
  return t;
}
Trace walked(const std::string& s) {
  Trace t;
  for (unsigned char c : s) t.push_back({'W', c});
  return t;
}
Trace entered(uint32_t node) { return {{'E', node}}; }
Trace operator+(Trace a, const Trace& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Worked by hand with one agreeing byte and steps of one byte. "abcab|cab": at 5 the two bytes
// "ab" were last followed at 2, the byte before both is 'b', and "cab" repeats: R = 3, coded
// 11000 by brain 2 entered at column 'b'; brain 1 walks "cab". "abzab|q": the same candidate,
// but 'z' != 'q': R = 0, coded 0, and 'q' is a literal.
TEST(MatchStageOverFloatBrains, EachBitGoesToItsBrain) {
  struct Case {
    const char* block;
    Trace want;
  };
  const Case kCases[] = {
      {"abcabcab", literals("abcab") + entered('b') + lengthBits("11000") + walked("cab")},
      {"abzabq", literals("abzab") + entered('b') + lengthBits("0") + literals("q")},
      {"ababab", literals("abab") + entered('b') + lengthBits("101") + walked("ab")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.block);
    const Bytes block = bytes(c.block);
    Coded enc = encode(block, params(1, 1));
    EXPECT_EQ(enc.trace, c.want);
    Bytes restored(block.size());
    Coded dec = decode(enc.archive, restored, params(1, 1));
    EXPECT_EQ(restored, block);
    EXPECT_EQ(dec.trace, c.want);
  }
}

TEST(MatchStageOverFloatBrains, RoundTrips) {
  // Runs, repeats of earlier stretches and noise between them.
  Bytes block;
  for (uint32_t k = 1; k < 60; ++k) {
    Bytes noise = kesto::test::randomBytes(k % 7, k);
    block.insert(block.end(), noise.begin(), noise.end());
    block.insert(block.end(), k % 9, static_cast<uint8_t>('a' + k % 5));
    size_t from = block.size() / 2;
    for (uint32_t i = 0; i < 2 * k; ++i) block.push_back(block[from + i]);
  }
  struct Case {
    uint32_t avan, lzctx;
  };
  const Case kCases[] = {{1, 1}, {2, 1}, {3, 2}, {7, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.avan) + " " + std::to_string(c.lzctx));
    Coded enc = encode(block, params(c.avan, c.lzctx));
    size_t walks = 0;
    for (const Event& e : enc.trace) walks += e.what == 'W';
    EXPECT_GT(walks, block.size() / 4);  // matches carry a good part of the block
    Bytes restored(block.size());
    Coded dec = decode(enc.archive, restored, params(c.avan, c.lzctx));
    EXPECT_EQ(restored, block);
    EXPECT_EQ(dec.trace, enc.trace);
  }
}

}  // namespace
