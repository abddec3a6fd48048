// kesto08 and kesto08b over the float pair: brain 1 along a match (0.8 learns, 0.8b only walks),
// the soft limits of both brains at memory size 2, the units of a block whose first bytes are
// always literals, and the call transform chosen by the whole extension.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/arithmetic_coder.h"
#include "core/byte_io.h"
#include "core/e8e9.h"
#include "core/match_stage.h"
#include "core/progress.h"
#include "core/run_driver.h"
#include "gen08_08b/release.h"
#include "gen08c_09/float_pair.h"
#include "test_support.h"

namespace {

using gen08c_09::Cursor;
using gen08c_09::FloatBrains;
using gen08c_09::FloatNode;
using gen08c_09::kLiteral;
using gen08c_09::kMatch;
using kesto::test::Bytes;

using R08 = gen08_08b::Release08;
using R08b = gen08_08b::Release08b;
using T08 = R08::BrainTraits;
using T08b = R08b::BrainTraits;

constexpr uint32_t kTwoMillion = 2000000;  // memory size 2

template <class Traits, int B>
void step(FloatNode* base, Cursor& c, int y) {
  gen08c_09::learn<Traits, B>(base, c, base[c.wizard], y);
}

// Text that repeats: brain 1's counts along it grow fast enough to clone.
Bytes repeatedText() {
  const std::string line = "the match stage walks brain 1 along the repeated bytes; ";
  Bytes b;
  for (int k = 0; k < 40; ++k) b.insert(b.end(), line.begin(), line.end());
  return b;
}

// 0.8: brain 1 goes along a match exactly as if it had coded the bytes as literals, clones and
// counts included; 0.8b: the pool is untouched and brain 1 stands where the links lead.
TEST(Gen08Walk, TheMatchedBytesTeachBrain1OnlyIn08) {
  const Bytes bytes = repeatedText();
  const size_t nodeBytes = kTwoMillion / 16 * sizeof(FloatNode);

  FloatBrains<T08> walked(kTwoMillion, false, 1), coded(kTwoMillion, false, 1);
  const uint32_t fresh = walked.state().brain[kLiteral].addrb;
  gen08c_09::FloatPair<T08> pair(walked.state());
  pair.walk(bytes.data(), static_cast<uint32_t>(bytes.size()));
  pair.store(walked.state());
  gen08c_09::FloatPair<T08> literal(coded.state());
  auto model = literal.literal<false>();
  kesto::ArithmeticCoder<T08::Coder> coder;  // only to locate each bit's node
  for (uint8_t v : bytes) {
    for (int i = 7; i >= 0; --i) {
      model.split(coder);
      model.update((v >> i) & 1);
    }
  }
  literal.keep(model);
  literal.store(coded.state());
  const Cursor& w = walked.state().brain[kLiteral];
  EXPECT_GT(w.addrb, fresh + 100);  // it cloned along the match
  EXPECT_EQ(w.addrb, coded.state().brain[kLiteral].addrb);
  EXPECT_EQ(w.wizard, coded.state().brain[kLiteral].wizard);
  EXPECT_EQ(std::memcmp(walked.state().base, coded.state().base, nodeBytes), 0);
  EXPECT_GT(walked.node(0).cxt[0] + walked.node(0).cxt[1], 2.0f);  // counts rose

  FloatBrains<T08b> b(kTwoMillion, false, 1);
  const std::vector<FloatNode> before(b.state().base, b.state().base + kTwoMillion / 16);
  const Cursor start = b.state().brain[kLiteral];
  gen08c_09::FloatPair<T08b> still(b.state());
  still.walk(bytes.data(), static_cast<uint32_t>(bytes.size()));
  still.store(b.state());
  EXPECT_EQ(std::memcmp(before.data(), b.state().base, nodeBytes), 0);
  EXPECT_EQ(b.state().brain[kLiteral].addrb, start.addrb);
  uint32_t want = 0;
  for (uint8_t v : bytes)
    for (int i = 7; i >= 0; --i) want = before[want].ahead[(v >> i) & 1];
  EXPECT_EQ(b.state().brain[kLiteral].wizard, want);
}

// The first clone test: c >= (c r) / n + margin in 0.8, r r + margin in 0.8b, equal in exact
// arithmetic. Counts near c = n^2 with a margin of about 2^-48 put c - margin between the two
// extended roundings; the worked figures clone in both.
TEST(Gen08Clone, TheTwoFormsOfTheFirstTest) {
  struct Case {
    float c, t0, t1, margin;
    bool clones08, clones08b;
  };
  const Case kCases[] = {
      {0x1.fa6368p-2f, 0x1.680c96p-1f, 0x1.1229b4p-26f, 0x1.0091c2p-48f, true, false},
      {3, 10, 14, 1, true, true},
      {3, 10, 14, 2.99f, false, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.c);
    auto clones = [&](auto traits) {
      using T = decltype(traits);
      FloatBrains<T> b(kTwoMillion, false, 1);
      FloatNode* n = b.state().base;
      Cursor c = b.state().brain[kLiteral];
      c.flimit = k.margin;
      n[0].cxt[0] = k.c, n[0].cxt[1] = 0;
      n[n[0].ahead[0]].cxt[0] = k.t0, n[n[0].ahead[0]].cxt[1] = k.t1;
      const uint32_t before = c.addrb;
      step<T, kLiteral>(n, c, 0);
      return c.addrb != before;
    };
    EXPECT_EQ(clones(T08{}), k.clones08);
    EXPECT_EQ(clones(T08b{}), k.clones08b);
  }
}

// Makes the node at the cursor ready to clone on a 0 bit (the worked figures: s (3, 1), its
// target (10, 14), margin up to 2.98), steps, and tells whether a clone was taken.
template <class Traits, int B>
bool clonesNow(FloatNode* n, Cursor& c) {
  FloatNode& s = n[c.wizard];
  s.cxt[0] = 3, s.cxt[1] = 1;
  n[s.ahead[0]].cxt[0] = 10, n[s.ahead[0]].cxt[1] = 14;
  const float margin = c.flimit;
  c.flimit = 1;
  const uint32_t before = c.addrb;
  step<Traits, B>(n, c, 0);
  c.flimit += margin - 1;
  return c.addrb != before;
}

// Where brain B's soft limit moves when its cursor arrives there at a node that does not clone,
// and whether it still clones at the last soft limit and at the hard one.
struct LimitWalk {
  std::vector<uint32_t> moves;  // slots relative to the brain's pool
  uint32_t limbra;
  float flimit;
  bool clonesAtLastSoft, clonesBelowHard, clonesAtHard;
};

template <class Traits, int B>
LimitWalk walkLimits() {
  FloatBrains<Traits> b(kTwoMillion, B == kMatch, 2);
  if (B == kMatch) b.createMatch();
  FloatNode* n = b.state().base;
  Cursor c = b.state().brain[B];
  const uint32_t base = B == kMatch ? b.state().matchBase : 0;
  const uint32_t root = c.wizard;
  LimitWalk w;
  for (int guard = 0; guard < 20; ++guard) {
    const uint32_t at = c.limbra;
    c.addrb = at;
    c.wizard = root + 1;  // a fresh node: no clone, only the limit rule
    step<Traits, B>(n, c, 1);
    if (c.limbra == at) break;
    w.moves.push_back(at - base);
  }
  w.limbra = c.limbra - base;
  w.flimit = c.flimit;
  c.wizard = root;
  c.addrb = c.limbra;
  w.clonesAtLastSoft = clonesNow<Traits, B>(n, c);
  c.wizard = root;
  c.addrb = c.maxbranch - 1;
  w.clonesBelowHard = clonesNow<Traits, B>(n, c);
  c.wizard = root;
  w.clonesAtHard = clonesNow<Traits, B>(n, c);
  return w;
}

std::vector<uint32_t> every(uint32_t first, uint32_t addbra, uint32_t count) {
  std::vector<uint32_t> v;
  for (uint32_t k = 0; k < count; ++k) v.push_back(first + k * addbra);
  return v;
}

// Brain 1 (2,000,000 bytes): 93,750 -> 101,562 -> 109,374 -> 117,186, and no clone once 117,186
// is taken. Brain 2 (33,554,432 bytes): 1,572,864 -> 1,703,936 -> 1,835,008 -> 1,966,080, and it
// clones on until 2,097,132. Each move adds 0.5 to the margin, which starts at the limit 2.
TEST(Gen08Limits, SoftLimitsAtMemorySizeTwo) {
  struct Case {
    const char* what;
    LimitWalk (*walk)();
    std::vector<uint32_t> moves;
    uint32_t limbra;
    bool clonesAtLastSoft;
  };
  const Case kCases[] = {
      {"0.8 brain 1", walkLimits<T08, kLiteral>, every(93750, 7812, 3), 117186, false},
      {"0.8b brain 1", walkLimits<T08b, kLiteral>, every(93750, 7812, 3), 117186, false},
      {"0.8 brain 2", walkLimits<T08, kMatch>, every(1572864, 131072, 3), 1966080, true},
      {"0.8b brain 2", walkLimits<T08b, kMatch>, every(1572864, 131072, 3), 1966080, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const LimitWalk w = c.walk();
    EXPECT_EQ(w.moves, c.moves);
    EXPECT_EQ(w.limbra, c.limbra);
    EXPECT_EQ(w.flimit, 3.5f);
    EXPECT_EQ(w.clonesAtLastSoft, c.clonesAtLastSoft);
    EXPECT_EQ(w.clonesBelowHard, c.clonesAtLastSoft);
    EXPECT_FALSE(w.clonesAtHard);
  }
}

// ---- the units of a block -------------------------------------------------------------------

// The real pair, with each unit logged: "L" a literal, "E<slot>" brain 2 entered (a decision
// follows), "W<n>" brain 1 along n matched bytes.
template <class Traits>
struct LoggedPair : gen08c_09::FloatPair<Traits> {
  using Base = gen08c_09::FloatPair<Traits>;
  using Base::Base;
  static inline std::vector<std::string>* log = nullptr;
  template <bool kDecoder>
  auto literal() {
    log->push_back("L");
    return Base::template literal<kDecoder>();
  }
  void enter(uint32_t entry) {
    log->push_back("E" + std::to_string(entry));
    Base::enter(entry);
  }
  void walk(const uint8_t* p, uint32_t n) {
    log->push_back("W" + std::to_string(n));
    Base::walk(p, n);
  }
};

template <class R>
std::vector<std::string> units(const Bytes& block, uint32_t avan, bool decode) {
  using Pair = LoggedPair<typename R::BrainTraits>;
  using Stage = kesto::MatchStage<Pair, typename R::MatchTraits, typename R::BrainTraits::Coder>;
  std::vector<std::string> log;
  Pair::log = &log;
  const gen08c_09::MatchParams m =
      R::matchParams(gen08c_09::kProfiles08[0], typename R::Settings{8, 2, 1, avan});
  const uint32_t n = static_cast<uint32_t>(block.size());
  auto run = [&](std::vector<std::string>& into, auto&& code) {
    into.clear();
    Pair::log = &into;
    FloatBrains<typename R::BrainTraits> brains(8000000, true, 2);
    brains.createMatch();
    Stage stage;
    kesto::Progress progress = kesto::Progress::quiet();
    code(stage, brains.state(), progress);
  };
  Bytes archive;
  run(log, [&](Stage& stage, gen08c_09::PairState& s, kesto::Progress& p) {
    kesto::ArithmeticCoder<typename R::BrainTraits::Coder> coder;
    kesto::ByteWriter w(&archive);
    stage.encodeBlock(s, coder, w, block.data(), n, m, p);
    coder.flush(w);
    w.finish();
  });
  if (!decode) return log;
  std::vector<std::string> back;
  Bytes restored(n);
  run(back, [&](Stage& stage, gen08c_09::PairState& s, kesto::Progress& p) {
    kesto::ArithmeticCoder<typename R::BrainTraits::Coder> coder;
    kesto::ByteReader r(archive.data(), archive.size(), "a.k");
    coder.start(r);
    stage.decodeBlock(s, coder, r, restored.data(), n, m, p);
  });
  EXPECT_EQ(back, log);
  EXPECT_EQ(restored, block);
  return log;
}

// A run of one byte value: the bytes at 0, 1 and 2 are literals without a lookup, the one at 3
// finds the table empty, and at 4 the candidate at 3 covers the largest multiple of the step
// that fits; each byte left over is a decision of 0 and a literal. Brain 2 starts at the default
// profile's slot b1 + 256 b2 + 65,536 (b3 >> 4).
TEST(Gen08Units, ARunOfOneByteValue) {
  const std::string slot = "E" + std::to_string(0x61 + 0x6100 + 0x60000);
  struct Case {
    size_t length;
    uint32_t avan;
    std::vector<std::string> want;
  };
  const std::vector<std::string> four = {"L", "L", "L", "L"};
  auto then = [&](std::vector<std::string> tail) {
    std::vector<std::string> v = four;
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  const Case kCases[] = {
      {3, 1, {"L", "L", "L"}},
      {4, 1, four},
      {100, 1, then({slot, "W96"})},
      {100, 7, then({slot, "W91", slot, "L", slot, "L", slot, "L", slot, "L", slot, "L"})},
      {10, 7, then({slot, "L", slot, "L", slot, "L", slot, "L", slot, "L", slot, "L"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.length) + " step " + std::to_string(c.avan));
    const Bytes block(c.length, 'a');
    EXPECT_EQ(units<R08>(block, c.avan, true), c.want);
    EXPECT_EQ(units<R08b>(block, c.avan, true), c.want);
  }
}

// Position 2 is not entered into the table: "xyz" after a zero byte has the context of the
// block's start (a zero before it), and would match there if it were.
TEST(Gen08Units, TheBlockStartIsNeverACandidate) {
  const std::string s("xyz\0xyz", 7);
  const Bytes block(s.begin(), s.end());
  const std::vector<std::string> literals(7, "L");
  EXPECT_EQ(units<R08>(block, 1, true), literals);
  EXPECT_EQ(units<R08b>(block, 1, true), literals);
}

// ---- the call transform ---------------------------------------------------------------------

Bytes callHeavy() {
  Bytes b = kesto::test::randomBytes(6000, 7);
  for (size_t k = 0; k + 5 < b.size(); k += 13) {
    b[k] = k % 2 ? 0xE8 : 0xE9;
    b[k + 4] = 0;
  }
  return b;
}

// The coded stream after the header and the stored name, without LZ, where the profile changes
// nothing but the transform.
template <class R>
Bytes codedAs(const Bytes& data, const std::string& name) {
  const Bytes a = kesto::compressInMemory<R>(data.data(), data.size(), name, {"c", "8", "2", "0"});
  return Bytes(a.begin() + static_cast<long>(20 + 1 + name.size()), a.end());
}

// The whole extension decides, case-sensitive: exe, EXE, dll and DLL transform; Exe, exe.bak
// and no extension do not. Transforming is coding the transformed bytes.
template <class R>
void transformByName(const char* release) {
  SCOPED_TRACE(release);
  const Bytes data = callHeavy();
  Bytes transformed = data;
  kesto::e8e9transform(transformed.data(), transformed.size(), kesto::E8E9::kForward);
  ASSERT_NE(transformed, data);
  const Bytes plain = codedAs<R>(data, "prog"), calls = codedAs<R>(transformed, "prog");
  struct Case {
    const char* name;
    bool transformed;
  };
  const Case kCases[] = {{"prog.exe", true},      {"prog.EXE", true}, {"lib.dll", true},
                         {"LIB.DLL", true},       {"prog.Exe", false}, {"prog.exe.bak", false},
                         {"prog.exe_", false},    {"prog", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codedAs<R>(data, c.name), c.transformed ? calls : plain);
    const Bytes a = kesto::compressInMemory<R>(data.data(), data.size(), c.name,
                                               {"c", "8", "2", "1", "2"});
    EXPECT_EQ(kesto::restoreInMemory<R>(a.data(), a.size(), {}), data);
  }
}

TEST(Gen08Transform, ChosenByTheWholeExtension) {
  transformByName<R08>("0.8");
  transformByName<R08b>("0.8b");
}

}  // namespace
