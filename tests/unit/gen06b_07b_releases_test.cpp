// The four releases 0.6b to 0.7b as settings of the two-brain components: which clone rule,
// precision, grid and flag model each release takes, the contexts of its profiles, brain2's
// placement and lifetime, the byte-end rebuild of 0.7b's brain1 inside the match stage, the call
// transform by extension, and engine round trips across blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "core/e8e9.h"
#include "core/float_brain.h"
#include "gen05b_06/dct.h"
#include "gen05b_06/lzp.h"
#include "gen06b_07b/codec.h"
#include "gen06b_07b/driver.h"
#include "gen06b_07b/profiles.h"
#include "gen06b_07b/settings.h"
#include "test_support.h"

namespace {

using namespace gen06b_07b;
using kesto::FloatNode;
using kesto::test::Bytes;
using kesto::test::randomBytes;

Header header(uint32_t memsize, uint32_t limit, uint32_t lz, uint32_t avan = 0) {
  Header h;
  h.memsize = memsize, h.limit = limit, h.lz = lz, h.avan = avan;
  return h;
}

// Text with enough repetition for matches and clones.
Bytes text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"the ",    "brain ", "clones ", "a ",      "state ",
                                       "when ",   "busy ",  "and ",    "counts ", "bits ",
                                       "of the ", "file ",  "\n",      "match ",  "length "};
  const Bytes pick = randomBytes(n, seed);
  Bytes b;
  for (size_t k = 0; b.size() < n; ++k) {
    const char* w = kWords[pick[k % pick.size()] % 15];
    b.insert(b.end(), w, w + std::char_traits<char>::length(w));
  }
  b.resize(n);
  return b;
}

// --- the brains each release takes ---------------------------------------------------------------

// With limit 1 the root's first step clones node(2, 0) under rule A and not under rule B; a fresh
// node predicts one half in either precision.
template <class Traits>
void checkFirstStep(bool clones, bool extended) {
  kesto::float_brain::Brain<Traits> b(4000000, 1, 1, 4);
  EXPECT_EQ((std::is_same<typename Traits::Real, long double>::value), extended);
  EXPECT_EQ(b.p(), 0.5);
  const uint32_t start = b.addrb();
  b.update(1);
  EXPECT_EQ(b.addrb(), start + (clones ? 1 : 0));
  EXPECT_EQ(b.wizard(), clones ? start + 1 : 2u * 256);
}

TEST(Releases, CloneRuleAndPrecision) {
  {
    SCOPED_TRACE("0.6b: rule A, 64 bits");
    checkFirstStep<Gen06b::Brain1>(true, true);
    checkFirstStep<Gen06b::Brain2>(true, true);
  }
  {
    SCOPED_TRACE("0.6c: rule B, 64 bits");
    checkFirstStep<Gen06c::Brain1>(false, true);
    checkFirstStep<Gen06c::Brain2>(false, true);
  }
  {
    SCOPED_TRACE("0.7: rule B, 53 bits");
    checkFirstStep<Gen07::Brain1>(false, false);
  }
  {
    SCOPED_TRACE("0.7b: rule B, 53 bits");
    checkFirstStep<Gen07b::Brain1>(false, false);
  }
  static_assert(std::is_same<Gen07::Brain2::Real, double>::value, "brain2 of 0.7 in 53 bits");
  static_assert(std::is_same<Gen07b::Brain2::Real, double>::value, "brain2 of 0.7b in 53 bits");
  static_assert(std::is_same<Gen07::Brain2::Clone, kesto::float_brain::CloneRuleB>::value, "rule B");
  static_assert(std::is_same<Gen07b::Brain2::Clone, kesto::float_brain::CloneRuleB>::value, "rule B");
}

TEST(Releases, FreshDctEntryPredictsZero) {
  gen05b_06::Dct dct;
  EXPECT_EQ(dct.dp(0x123456), 0.0L);
  dct.dupdate(0x123456, 0);
  EXPECT_EQ(dct.dp(0x123456), 0.0L);
  dct.dupdate(0x123456, 1);
  EXPECT_EQ(dct.dp(0x123456), 1.0L / static_cast<long double>(2.1));
}

// Cursor starts and maxbranch of every brain the releases build, from their pools.
TEST(Releases, PoolsAndGrids) {
  struct Case {
    const char* what;
    uint32_t start, maxbranch, nodes;  // cursor, maxbranch, grid nodes
  };
  auto check = [](const Case& k, uint32_t start, uint32_t maxbranch, uint32_t nodes) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(start, k.start);
    EXPECT_EQ(maxbranch, k.maxbranch);
    EXPECT_EQ(nodes, k.nodes);
  };
  {
    Models<Gen06b> m(header(2, 1, 1, 1));
    check({"0.6b brain1", 65536, 65536 + 125000 - 20, 65280}, m.brain1.addrb(),
          m.brain1.maxbranch(), Models<Gen06b>::Brain1::Place::Grid::kNodes);
    ASSERT_TRUE(m.brain2.exists());  // with or without the match stage
    check({"0.6b brain2", 65536, 65536 + 4194304 - 20, 65280}, m.brain2.brain().addrb(),
          m.brain2.brain().maxbranch(), Models<Gen06b>::Brain2::Place::Grid::kNodes);
  }
  {
    Models<Gen07> m(header(2, 1, 1, 1));
    EXPECT_FALSE(m.brain2.exists());  // made at the first block of a run with the match stage
    m.startBlock(false);
    EXPECT_FALSE(m.brain2.exists());
    m.startBlock(true);
    ASSERT_TRUE(m.brain2.exists());
    check({"0.7 brain2", 16777216, 16777216 + 1048576 - 20, 16777216}, m.brain2.brain().addrb(),
          m.brain2.brain().maxbranch(), Models<Gen07>::Brain2::Place::Grid::kNodes);
  }
  {
    Models<Gen07b> m(header(2, 1, 1, 1));
    check({"0.7b brain1: its grid in the pool", 65280, 125000 - 20, 65280}, m.brain1.addrb(),
          m.brain1.maxbranch(), Models<Gen07b>::Brain1::Place::Grid::kNodes);
    m.startBlock(true);
    ASSERT_TRUE(m.brain2.exists());
    check({"0.7b brain2: its grid in the pool", 1048576, 2097152 - 20, 1048576},
          m.brain2.brain().addrb(), m.brain2.brain().maxbranch(),
          Models<Gen07b>::Brain2::Place::Grid::kNodes);
  }
}

// The grid links at the tree boundaries and on the extra row, as brain2 of 0.7 and 0.7b holds
// them.
template <class B, uint32_t C>
void checkLinks(const B& b) {
  struct Case {
    const char* what;
    uint32_t node, ahead0, ahead1;
  };
  const Case cases[] = {
      {"root of column 0", 0, C, 2 * C},
      {"root of the last column", C - 1, 2 * C - 1, 3 * C - 1},
      {"last inner row", (C / 2 - 2) * C + 5, (C - 3) * C + 5, (C - 2) * C + 5},
      {"first leaf row: to the roots of columns C/2 and 0", (C / 2 - 1) * C + 7, C / 2, 0},
      {"last leaf row", (C - 2) * C + 9, C - 1, C / 2 - 1},
      {"extra row: to node(1, 0) and node(0, C/2)", (C - 1) * C + 3, C, C / 2},
      {"extra row, last node", C * C - 1, C, C / 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    b.ensureBuilt(k.node);
    EXPECT_EQ(b.node(k.node).ahead[0], k.ahead0);
    EXPECT_EQ(b.node(k.node).ahead[1], k.ahead1);
    EXPECT_EQ(b.node(k.node).cxt[0], 1.0f);
    EXPECT_EQ(b.node(k.node).cxt[1], 1.0f);
  }
}

TEST(Releases, GridLinksOfBrain2) {
  Models<Gen07> m7(header(2, 1, 1, 1));
  m7.startBlock(true);
  checkLinks<Models<Gen07>::Brain2, 4096>(m7.brain2.brain());
  Models<Gen07b> m7b(header(2, 1, 1, 1));
  m7b.startBlock(true);
  checkLinks<Models<Gen07b>::Brain2, 1024>(m7b.brain2.brain());
}

// --- profiles and contexts --------------------------------------------------------------------

TEST(Profiles, ExtensionPicksTheRow) {
  struct Case {
    const char* extension;
    const char* name06c;  // also 0.7's: the same names in the same order
  };
  const Case cases[] = {
      {"txt", "Text "},         {"TXT", "Text "},      {"Txt", ""},
      {"log", "LOG file"},      {"LOG", "LOG file"},   {"bmp", "IMAGE BMP"},
      {"dic", "Dictionary"},    {"exe", "EXE file "},  {"EXE", "EXE file "},
      {"hlp", "Help file "},    {"doc", "DOC file "},  {"pdf", "Acrobat Reader "},
      {"jpg", "IMAGE JPEG "},   {"dll", "EXE Library"}, {"DLL", "EXE Library"},
      {"iso", "ISO image "},    {"ISO", "ISO image "}, {"tar.gz", ""},
      {"html", ""},             {"", ""},              {"/file.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(profileOf(kProfiles06c, c.extension).name, c.name06c);
    EXPECT_EQ(profileOf(kProfiles07, c.extension).name, c.name06c);
    const bool exe = std::string(c.name06c).rfind("EXE", 0) == 0;
    EXPECT_EQ(profileOf(kProfiles07, c.extension).executable, exe);
  }
}

// rc1 and rcx of the three bytes b3 b2 b1 before a position.
TEST(Profiles, Contexts) {
  struct Case {
    const char* what;
    const Profile& profile;
    uint8_t b3, b2, b1;
    uint32_t rc1, rcx;
  };
  const Case cases[] = {
      {"0.6b: all three bytes", kFixed06b, 0xAB, 0xCD, 0xEF, 0xABCDEF, 0xACDEF},
      {"default: the third byte's high half", kProfiles06c[0], 0xAB, 0xCD, 0xEF, 0xACDEF,
       0xACDEF},
      {"0.6c LOG: high halves of all three", profileOf(kProfiles06c, "log"), 0xAB, 0xCD, 0xEF,
       0xACE, 0xACE},
      {"0.7 LOG: 24 bits, rcx with the high half", profileOf(kProfiles07, "log"), 0xAB, 0xCD,
       0xEF, 0xABCDEF, 0xACDEF},
      {"Text: high halves of the two nearest", profileOf(kProfiles06c, "txt"), 0xAB, 0xCD, 0xEF,
       0xCE, 0xCE},
      {"0.7 ISO", profileOf(kProfiles07, "iso"), 0xAB, 0xCD, 0xEF, 0xACDEF, 0xACDEF},
      {"0.7 Help: 24 bits", profileOf(kProfiles07, "hlp"), 0xFF, 0xFF, 0xFF, 0xFFFFFF, 0xFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t block[] = {c.b3, c.b2, c.b1};
    EXPECT_EQ(profileContext(c.profile, c.profile.di3, block, 3), c.rc1);
    EXPECT_EQ(profileContext(c.profile, 4, block, 3), c.rcx);
  }
  // Every row keeps rc1 below 2^24 and rcx below 2^20.
  const uint8_t top[] = {0xFF, 0xFF, 0xFF};
  for (const Profile* t : {kProfiles06c, kProfiles07}) {
    for (size_t k = 0; k < kProfileCount; ++k) {
      EXPECT_LT(profileContext(t[k], t[k].di3, top, 3), 1u << 24);
      EXPECT_LT(profileContext(t[k], 4, top, 3), 1u << 20);
    }
  }
}

// --- brain2 as the flag model -------------------------------------------------------------------

// The policy places brain2 on the flag's node, a node of the extra row here, without learning;
// the flag is then learned there and moves brain2 along the extra row's links.
template <class Gen, FlagModel Flag>
void checkPlacement(const Profile& tp, const uint8_t* block, uint32_t node, int y,
                    uint32_t next) {
  Models<Gen> m(header(8, 1, 1, 1));
  m.startBlock(true);
  Lzp<Flag> policy;
  policy.profile = tp;
  const uint32_t rc1 = policy.context(block, 3);
  auto& brain2 = policy.flag(m, block, 3, rc1);
  EXPECT_EQ(m.brain2.brain().wizard(), node);
  EXPECT_EQ(m.brain2.brain().p(), 0.5);  // nothing learned by the placement
  EXPECT_EQ(m.brain2.brain().node(node).cxt[0], 1.0f);
  brain2.update(y);
  EXPECT_EQ(m.brain2.brain().node(node).cxt[y], 2.0f);
  EXPECT_EQ(m.brain2.brain().wizard(), next);
}

TEST(FlagModel, Brain2PlacedOnAnExtraRowNode) {
  {
    SCOPED_TRACE("0.7 LOG: rc1 = 0xFFF012 lies on row 4095");
    const uint8_t block[] = {0xFF, 0xF0, 0x12};
    checkPlacement<Gen07, FlagModel::kBrain2Rc1>(profileOf(kProfiles07, "log"), block, 0xFFF012,
                                                0, 4096);
    checkPlacement<Gen07, FlagModel::kBrain2Rc1>(profileOf(kProfiles07, "log"), block, 0xFFF012,
                                                1, 2048);
  }
  {
    SCOPED_TRACE("0.7b default: rcx = 0xFFD34 lies on row 1023");
    const uint8_t block[] = {0xF5, 0xFD, 0x34};
    checkPlacement<Gen07b, FlagModel::kBrain2Rcx>(kProfiles07[0], block, 0xFFD34, 0, 1024);
    checkPlacement<Gen07b, FlagModel::kBrain2Rcx>(kProfiles07[0], block, 0xFFD34, 1, 512);
  }
  {
    SCOPED_TRACE("0.7b LOG: rcx ignores the low half of the third byte, rc1 does not");
    const uint8_t block[] = {0x5A, 0x12, 0x34};
    Lzp<FlagModel::kBrain2Rcx> policy;
    policy.profile = profileOf(kProfiles07, "log");
    EXPECT_EQ(policy.context(block, 3), 0x5A1234u);
    // Row 324, column 564 of the 1024 columns: an inner node.
    checkPlacement<Gen07b, FlagModel::kBrain2Rcx>(policy.profile, block, 0x51234, 0,
                                                  (2 * 324 + 1) * 1024 + 564);
  }
}

// 0.7's brain2 starts from its grid at every block; 0.7b's carries on.
TEST(FlagModel, Brain2LifetimeAcrossBlocks) {
  auto learnAndStartAgain = [](auto& m) {
    m.startBlock(true);
    auto& b = m.brain2.brain();
    for (int k = 0; k < 50; ++k) {
      b.moveTo(4000);
      b.update(k % 3 == 0);
    }
    m.startBlock(true);
    return &b;
  };
  Models<Gen07> m7(header(8, 1, 1, 1));
  auto* b7 = learnAndStartAgain(m7);
  EXPECT_EQ(b7->wizard(), 0u);
  EXPECT_EQ(b7->addrb(), b7->kStartSlot);
  b7->ensureBuilt(4000);
  EXPECT_EQ(b7->node(4000).cxt[0] + b7->node(4000).cxt[1], 2.0f);
  Models<Gen07b> m7b(header(8, 1, 1, 1));
  auto* b7b = learnAndStartAgain(m7b);
  EXPECT_GT(b7b->node(4000).cxt[0] + b7b->node(4000).cxt[1], 2.0f);
}

// --- 0.7b: the byte-end rebuild inside the match stage ------------------------------------------

// A brain1 that records the position each byte end is reported with.
struct Recording {
  struct State {
    std::vector<uint32_t>* ends;
    template <class Coder>
    void split(Coder& coder) const {
      coder.split(0.5);
    }
    void update(int) {}
    void byteDone(const uint8_t*, uint32_t pos) { ends->push_back(pos); }
  };
  State s;
  State& state() { return s; }
};
struct RecordingModels {
  using Coder = kesto::ArithmeticCoder<kesto::Coder24d>;
  Recording brain1;
  kesto::float_brain::Brain<Brain07> brain2{1u << 20, 1, 1};
  gen05b_06::Dct dct;
};

// Every byte brain1 codes or learns reports the position of the literal or match it belongs to:
// the bytes of a match all report the match's first position, in both directions.
TEST(ByteEnd, BytesOfAMatchReportItsFirstPosition) {
  // Literals at 0 to 5, a match of 3 at 6, a failed one-byte match (flag 1, literal) at 9.
  const std::string s = "abcabcabcx";
  const Bytes data(s.begin(), s.end());
  const std::vector<uint32_t> want = {0, 1, 2, 3, 4, 5, 6, 6, 6, 9};
  const gen05b_06::LzpParams lzp{true, 1};
  Lzp<FlagModel::kDct> policy;
  policy.profile = kFixed06b;
  Bytes archive;
  std::vector<uint32_t> encEnds, decEnds;
  {
    RecordingModels m;
    m.brain1.s.ends = &encEnds;
    gen05b_06::LzpTable table;
    RecordingModels::Coder coder;
    kesto::ByteWriter out(&archive);
    kesto::Progress quiet = kesto::Progress::quiet();
    gen05b_06::encodeBlock(m, coder, out, table, lzp, data.data(),
                           static_cast<uint32_t>(data.size()), 0, quiet, gen05b_06::NoTrace(),
                           policy);
    coder.flush(out);
    out.finish();
  }
  EXPECT_EQ(encEnds, want);
  RecordingModels m;
  m.brain1.s.ends = &decEnds;
  gen05b_06::LzpTable table;
  RecordingModels::Coder coder;
  kesto::ByteReader in(archive.data(), archive.size(), "arc");
  coder.start(in);
  Bytes back(data.size());
  kesto::Progress quiet = kesto::Progress::quiet();
  gen05b_06::decodeBlock(m, coder, in, table, lzp, back.data(), static_cast<uint32_t>(back.size()),
                         0, quiet, gen05b_06::NoTrace(), policy);
  EXPECT_EQ(back, data);
  EXPECT_EQ(decEnds, want);
}

// 0.7b's brain1 (memsize 2, limit 1) fed text until it has rebuilt a few times: the byte that
// fills the pool clones on to its last bit, and only then is the brain rebuilt; reported at
// position 16, the rebuild replays nothing and leaves the state at node(0, 0).
TEST(ByteEnd, FullPoolWaitsForTheByteEnd) {
  using B = kesto::float_brain::Brain<Brain07b>;
  const Bytes block = text(2000000, 6);
  B b(poolBytes(2), 1, 1, 2);
  const uint32_t maxbranch = b.maxbranch();
  int clonedPast = 0;
  uint64_t rebuilds = 0;
  for (uint32_t k = 0; k < block.size() && rebuilds < 3; ++k) {
    const uint64_t before = b.flushes();
    for (int i = 7; i >= 0; --i) {
      const uint32_t cursor = b.addrb();
      b.update((block[k] >> i) & 1);
      ASSERT_EQ(b.flushes(), before) << "rebuilt in the middle of a byte";
      if (cursor > maxbranch && b.addrb() > cursor) ++clonedPast;
    }
    const bool full = b.addrb() > maxbranch;
    b.byteDone(block.data(), 16);
    ASSERT_EQ(b.flushes(), before + (full ? 1 : 0));
    if (full) {
      ++rebuilds;
      EXPECT_EQ(b.wizard(), 0u);
      EXPECT_EQ(b.addrb(), 65280u);
      EXPECT_EQ(b.node(0).cxt[0] + b.node(0).cxt[1], 2.0f);
    }
  }
  EXPECT_EQ(rebuilds, 3u);
  EXPECT_GT(clonedPast, 0) << "no byte kept cloning past maxbranch";
}

// 0.7b's brain1 (memsize 2, limit 1) filled at block position 100,000: rebuilt and re-taught
// exactly the 40,000 bytes before it.
TEST(ByteEnd, Memsize2ReplaysFortyThousandBytes) {
  using B = kesto::float_brain::Brain<Brain07b>;
  const Bytes block = text(100100, 5);
  B b(poolBytes(2), 1, 1, 2);
  const uint64_t first = b.flushes();
  for (uint32_t k = 0; b.flushes() == first; ++k) {
    ASSERT_LT(k, block.size()) << "the pool never filled";
    const uint8_t c = block[k];
    for (int i = 7; i >= 0; --i) b.update((c >> i) & 1);
    b.byteDone(block.data(), 100000);
  }
  B want(poolBytes(2), 1, 1, 2);
  for (uint32_t k = 60000; k < 100000; ++k)
    for (int i = 7; i >= 0; --i) want.nupdate((block[k] >> i) & 1);
  EXPECT_EQ(b.wizard(), want.wizard());
  ASSERT_EQ(b.addrb(), want.addrb());
  for (uint32_t s = 0; s <= b.addrb(); ++s) {
    const FloatNode &x = b.node(s), &y = want.node(s);
    ASSERT_TRUE(x.ahead[0] == y.ahead[0] && x.ahead[1] == y.ahead[1] && x.cxt[0] == y.cxt[0] &&
                x.cxt[1] == y.cxt[1])
        << "slot " << s;
  }
}

// --- engine round trips -------------------------------------------------------------------------

struct Trip {
  const char* what;
  Header h;
  const char* extension;
  size_t bytes;
  uint32_t blockBytes;
};

// Round trips of text with a stretch of noise; the first trip must rebuild brain1 (and brain2
// where asked), so that rebuilds are part of what is checked.
template <class Gen>
void roundTrips(const std::vector<Trip>& trips, bool brain2Rebuilds = false) {
  uint64_t most2 = 0;
  for (const Trip& t : trips) {
    SCOPED_TRACE(t.what);
    Bytes data = text(t.bytes, 11);
    const Bytes noise = randomBytes(t.bytes / 3, 12);
    std::copy(noise.begin(), noise.end(), data.begin() + static_cast<long>(t.bytes / 3));
    RunStats st;
    const Bytes coded = encodeMemory<Gen>(data, t.h, t.extension, t.blockBytes, &st);
    EXPECT_TRUE(decodeMemory<Gen>(coded, data.size(), t.h, t.extension, t.blockBytes) == data);
    if (&t == &trips[0]) {
      EXPECT_GT(st.builds1, 1u);
    }
    most2 = std::max(most2, st.builds2);
  }
  if (brain2Rebuilds) {
    EXPECT_GT(most2, 1u);
  }
}

TEST(Engine, RoundTripsAcrossBlocks) {
  const std::vector<Trip> trips = {
      {"match stage off, 3 blocks, rebuilds", header(1, 1, 0), "txt", 300000, 100007},
      {"step 1, 4 blocks", header(1, 1, 1, 1), "", 40000, 10007},
      {"step 3, log", header(1, 2, 1, 3), "log", 40000, 16384},
      {"step 255", header(1, 1, 1, 255), "TXT", 20000, 65536},
      {"one block, exe", header(2, 4, 1, 2), "exe", 60000, 65536},
  };
  roundTrips<Gen06b>(trips);
  roundTrips<Gen06c>(trips);
  roundTrips<Gen07>(trips);
  // 0.7b: a pool of memsize 4 holds 184,720 clones past the grid. (Smaller pools and limits
  // replay after nearly every byte.)
  const std::vector<Trip> trips7b = {
      {"step 1, replays", header(4, 4, 1, 1), "", 1000000, 300000},
      {"match stage off", header(4, 4, 0), "txt", 300000, 65536},
      {"step 2, log", header(4, 4, 1, 2), "log", 200000, 65536},
  };
  roundTrips<Gen07b>(trips7b);
}

// The call transform runs on each block of an executable from 0.7 on: the coded stream is that of
// the transformed blocks under a name without extension (the match stage off, so the profile's
// context plays no part).
TEST(Engine, CallTransformByExtension) {
  Bytes data = randomBytes(30000, 7);
  for (size_t k = 0; k + 5 < data.size(); k += 13) {  // calls of targets nearby
    data[k] = 0xE8;
    data[k + 1] = static_cast<uint8_t>(k % 200);
    data[k + 2] = data[k + 3] = data[k + 4] = 0;
  }
  const uint32_t kBlock = 16384;
  Bytes transformed = data;
  for (size_t at = 0; at < transformed.size(); at += kBlock)
    kesto::e8e9transform(transformed.data() + at, std::min<size_t>(kBlock, data.size() - at),
                         kesto::E8E9::kForward);
  ASSERT_NE(transformed, data);
  const Header h = header(2, 2, 0);
  for (const char* ext : {"exe", "EXE", "dll", "DLL"}) {
    SCOPED_TRACE(ext);
    EXPECT_EQ(encodeMemory<Gen07>(data, h, ext, kBlock), encodeMemory<Gen07>(transformed, h, "", kBlock));
    EXPECT_EQ(encodeMemory<Gen07b>(data, h, ext, kBlock),
              encodeMemory<Gen07b>(transformed, h, "", kBlock));
    EXPECT_EQ(encodeMemory<Gen06c>(data, h, ext, kBlock), encodeMemory<Gen06c>(data, h, "", kBlock));
    EXPECT_EQ(decodeMemory<Gen07>(encodeMemory<Gen07>(data, h, ext, kBlock), data.size(), h, ext,
                                  kBlock),
              data);
  }
  EXPECT_EQ(encodeMemory<Gen07>(data, h, "Exe", kBlock), encodeMemory<Gen07>(data, h, "", kBlock));
}

}  // namespace
