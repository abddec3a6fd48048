// The LZP block coder bit by bit: which model codes each bit, what brain1 learns without coding,
// where progress is checked, and what the table holds; then round trips through the whole-file
// coder, including block boundaries and brains whose pools fill.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gen05b_06/codec.h"
#include "gen05b_06/driver.h"
#include "gen05b_06/lzp.h"
#include "test_support.h"

using namespace gen05b_06;
using kesto::test::Bytes;

namespace {

struct Bit {
  int ubi, y;
  bool operator==(const Bit& o) const { return ubi == o.ubi && y == o.y; }
};

// What a block coder reports: coded bits with their model, bytes brain1 learns without coding
// them, progress positions.
struct Recorder {
  std::vector<Bit> bits;
  std::string learnt;
  std::vector<uint32_t> checks;
  void bit(int ubi, int y) { bits.push_back({ubi, y}); }
  void learned(int c) { learnt += static_cast<char>(c); }
  void checked(uint32_t pos) { checks.push_back(pos); }
};

std::vector<Bit> literalBits(const std::string& s) {
  std::vector<Bit> v;
  for (unsigned char c : s)
    for (int k = 7; k >= 0; --k) v.push_back({kUbiBrain1, (c >> k) & 1});
  return v;
}
std::vector<Bit> operator+(std::vector<Bit> a, const std::vector<Bit>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<Bit> flag(int y) { return {{kUbiDct, y}}; }
std::vector<Bit> unary(uint32_t n) {
  std::vector<Bit> v(n - 1, {kUbiBrain2, 0});
  v.push_back({kUbiBrain2, 1});
  return v;
}

uint32_t context(const char* three) {  // the bytes before a position, oldest first
  return static_cast<uint8_t>(three[2]) | static_cast<uint8_t>(three[1]) << 8 |
         static_cast<uint8_t>(three[0]) << 16;
}

Header lzHeader(uint32_t avan) {
  Header h;
  h.memsize = 256;
  h.limit = 2;
  h.lz = 1;
  h.avan = avan;
  return h;
}

// Codes one block with a fresh session and records the encoder; then decodes it with a second
// fresh session and checks that the decoder made the same model steps and restored the block.
struct BlockRun {
  Recorder enc, dec;
  Bytes archive;
  std::unique_ptr<Session<Gen06>> session;  // the encoder's, after the block
};
BlockRun codeBlock(const std::string& text, uint32_t avan) {
  BlockRun run;
  const Header h = lzHeader(avan);
  run.session = std::make_unique<Session<Gen06>>(h);
  Session<Gen06>* last = run.session.get();
  Bytes data(text.begin(), text.end());
  kesto::ByteReader in(data.data(), data.size(), "in");
  kesto::ByteWriter out(&run.archive);
  Header hf = h;
  hf.filesize = static_cast<uint32_t>(data.size());
  kesto::Progress quiet = kesto::Progress::quiet();
  encodeBody<Gen06>(hf, in, out, *last, quiet, kBlockBytes, run.enc);
  out.finish();

  Session<Gen06> back(h);
  kesto::ByteReader arc(run.archive.data(), run.archive.size(), "arc");
  Bytes restored;
  kesto::ByteWriter res(&restored);
  kesto::Progress quiet2 = kesto::Progress::quiet();
  decodeBody<Gen06>(hf, arc, res, back, quiet2, kBlockBytes, run.dec);
  res.finish();
  EXPECT_EQ(restored, data);
  EXPECT_TRUE(run.dec.bits == run.enc.bits);
  EXPECT_EQ(run.dec.learnt, run.enc.learnt);
  EXPECT_EQ(run.dec.checks, run.enc.checks);
  return run;
}

TEST(LzpBlock, AbcAbcAbcWithStepOne) {
  // 0..2 literals without table work, 3..5 literals of new contexts (no flag), then at 6 the
  // context of 3 recurs: source 3, m = 3 up to the block's end, flag 0 and 3 coded as 0 0 1.
  const BlockRun r = codeBlock("abcabcabc", 1);
  const Session<Gen06>* s = r.session.get();
  EXPECT_TRUE(r.enc.bits == literalBits("abcabc") + flag(0) + unary(3));
  EXPECT_EQ(r.enc.learnt, "abc");
  EXPECT_EQ(r.enc.checks, (std::vector<uint32_t>{3, 4, 5, 6}));
  EXPECT_EQ(s->table.at(context("abc")), 7u);
  EXPECT_EQ(s->table.at(context("bca")), 5u);
  EXPECT_EQ(s->table.at(context("cab")), 6u);
  // The flag was the context's first: coded at probability 0, now one zero counted.
  EXPECT_EQ(s->models.dct.zeros(context("abc")), 1);
  EXPECT_EQ(s->models.dct.ones(context("abc")), 0);
}

TEST(LzpBlock, RunOfOneByteValue) {
  // 21 bytes of 'x' with step 5: 0..3 literals; at 4 the source is 3 and m = 17, so 3 steps of 5
  // bytes; at 19 and 20 the matches are shorter than a step: flag 1 and a literal each.
  const BlockRun r = codeBlock(std::string(21, 'x'), 5);
  EXPECT_TRUE(r.enc.bits == literalBits("xxxx") + flag(0) + unary(3) + flag(1) +
                                literalBits("x") + flag(1) + literalBits("x"));
  EXPECT_EQ(r.enc.learnt, std::string(15, 'x'));
  EXPECT_EQ(r.enc.checks, (std::vector<uint32_t>{3, 4, 19, 20}));
}

TEST(LzpBlock, ShortBlocksAreAllLiterals) {
  for (const char* text : {"", "a", "ab", "aaa"}) {
    SCOPED_TRACE(text);
    const BlockRun r = codeBlock(text, 1);
    EXPECT_TRUE(r.enc.bits == literalBits(text));
    EXPECT_TRUE(r.enc.checks.empty());
  }
}

TEST(LzpBlock, StepLongerThanEveryMatch) {
  // With step 255 a match of fewer than 255 bytes is flag 1 plus a literal.
  const std::string text = "abcdabcdabcd";
  const BlockRun r = codeBlock(text, 255);
  std::vector<Bit> expect = literalBits("abcdabc");  // 4..6: new contexts
  for (char c : text.substr(7)) expect = expect + flag(1) + literalBits(std::string(1, c));
  EXPECT_TRUE(r.enc.bits == expect);
  EXPECT_TRUE(r.enc.learnt.empty());
}

TEST(LzpBlock, OverlappingSourceRepeatsItsPattern) {
  // "ab" repeated: 3 and 4 bring the new contexts "aba" and "bab"; at 5 the context of 3 recurs,
  // the source is 3 and the match runs to the end, two bytes behind its own output.
  std::string text;
  for (int k = 0; k < 50; ++k) text += "ab";
  const BlockRun r = codeBlock(text, 1);
  EXPECT_TRUE(r.enc.bits == literalBits("ababa") + flag(0) + unary(95));
  EXPECT_EQ(r.enc.learnt, text.substr(3, 95));
}

TEST(LzpBlock, WithoutLzEveryByteIsALiteralAndEveryPositionChecked) {
  Session<Gen05b> s([] {
    Header h;
    h.memsize = 1 << 20;
    h.limit = 1;
    h.factor = 1;
    return h;
  }());
  const std::string text = "abcabcabc";
  Recorder rec;
  std::vector<uint8_t> archive;
  kesto::ByteWriter out(&archive);
  kesto::ArithmeticCoder<kesto::Coder24> coder;
  kesto::Progress quiet = kesto::Progress::quiet();
  encodeBlock<Lzp05b>(s.models, coder, out, s.table, s.lzp,
                      reinterpret_cast<const uint8_t*>(text.data()), 9, 100, quiet, rec);
  EXPECT_TRUE(rec.bits == literalBits(text));
  EXPECT_EQ(rec.checks, (std::vector<uint32_t>{100, 101, 102, 103, 104, 105, 106, 107, 108}));
}

TEST(LzpFile, BlocksStartAfresh) {
  // 'x' × 40 in blocks of 10 with step 1: each block has four literals and one match of six
  // bytes; a table kept across blocks would give position 3 of a later block a flag.
  const Bytes data(40, 'x');
  const Header h = lzHeader(1);
  Session<Gen06> s(h);
  Header hf = h;
  hf.filesize = 40;
  kesto::ByteReader in(data.data(), data.size(), "in");
  Bytes archive;
  kesto::ByteWriter out(&archive);
  kesto::Progress quiet = kesto::Progress::quiet();
  Recorder rec;
  writeHeader<Gen06>(out, hf);
  encodeBody<Gen06>(hf, in, out, s, quiet, 10, rec);
  out.finish();
  std::vector<Bit> block = literalBits("xxxx") + flag(0) + unary(6);
  EXPECT_TRUE(rec.bits == block + block + block + block);
  EXPECT_EQ(rec.checks, (std::vector<uint32_t>{3, 4, 13, 14, 23, 24, 33, 34}));
  EXPECT_EQ(decompressMemory<Gen06>(archive.data(), archive.size(), 10), data);
}

// Text-like data with enough variety to keep cloning, and long repeats for the match stage.
Bytes wordSoup(size_t n, uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    for (int k = 0, len = 2 + static_cast<int>(g() % 9); k < len; ++k)
      w += static_cast<char>('a' + g() % 26);
    words.push_back(w);
  }
  Bytes out;
  while (out.size() < n) {
    if (out.size() > 1000 && g() % 50 == 0) {  // repeat an earlier stretch
      const size_t len = 20 + g() % 300, from = g() % (out.size() - len);
      for (size_t k = 0; k < len; ++k) out.push_back(out[from + k]);
      continue;
    }
    const auto& w = words[std::min<size_t>(g() % 3000, g() % 3000)];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(g() % 11 == 0 ? '\n' : ' ');
  }
  out.resize(n);
  return out;
}

template <class Gen>
RunStats roundTrip(const Bytes& data, const Header& h, uint32_t blockBytes = kBlockBytes) {
  RunStats enc, dec;
  const Bytes archive = compressMemory<Gen>(data, h, blockBytes, &enc);
  EXPECT_TRUE(decompressMemory<Gen>(archive.data(), archive.size(), blockBytes, &dec) == data);
  EXPECT_EQ(enc.builds1, dec.builds1);
  EXPECT_EQ(enc.builds2, dec.builds2);
  return enc;
}

TEST(LzpFile, RoundTripsOfBothReleases) {
  const Bytes inputs[] = {wordSoup(300000, 1), kesto::test::randomBytes(60000, 2), Bytes(70000, 0),
                          Bytes{}, Bytes(3, 7)};
  for (const Bytes& d : inputs) {
    for (uint32_t lz : {0u, 1u}) {
      for (uint32_t avan : {1u, 4u, 255u}) {
        if (lz == 0 && avan != 1) continue;
        SCOPED_TRACE(std::to_string(d.size()) + " lz " + std::to_string(lz) + " step " +
                     std::to_string(avan));
        Header h;
        h.lz = lz;
        h.avan = lz ? avan : 0;
        h.limit = 2;
        h.factor = 3;
        h.memsize = 50000000;
        roundTrip<Gen05b>(d, h);
        h.memsize = 50;
        roundTrip<Gen06>(d, h, 100000);  // several blocks
      }
    }
  }
}

TEST(LzpFile, Brain1PoolFillsManyTimes) {
  // 0.6 with memsize 2: a pool of 125,000 slots.
  const Bytes data = wordSoup(1500000, 3);
  for (uint32_t lz : {0u, 1u}) {
    SCOPED_TRACE(lz);
    Header h;
    h.memsize = 2;
    h.limit = 1;
    h.lz = lz;
    h.avan = 1;
    const RunStats s = roundTrip<Gen06>(data, h);
    EXPECT_GE(s.builds1, 10u);
  }
}

TEST(LzpFile, Brain2PoolFills) {
  // A long run of zeros with step 1: one match whose length is 9,000,000 - 4 unary bits of
  // brain2, which clones about once per bit, so its 4,194,304-slot pool fills twice.
  Bytes data(9000000, 0);
  data[0] = 1;
  Header h;
  h.limit = 1;
  h.factor = 1;
  h.lz = 1;
  h.avan = 1;
  h.memsize = 20000000;
  const RunStats s = roundTrip<Gen05b>(data, h);
  EXPECT_EQ(s.builds2, 3u);
}

TEST(LzpFile, MatchPastTheBlockEndIsDamage) {
  // A shorter size in the header leaves the decoded match with less room than it covers.
  const Bytes data(100, 'x');
  Bytes archive = compressMemory<Gen06>(data, lzHeader(1));
  archive[0] = 50;
  try {
    decompressMemory<Gen06>(archive.data(), archive.size());
    FAIL() << "no failure";
  } catch (const kesto::Failure& f) {
    EXPECT_EQ(f.kind, kesto::Failure::Kind::kDamaged);
    EXPECT_EQ(f.text, "a match runs past its block");
  }
}

// The block coder with another flag model: a test policy in the later releases' shape, where
// brain2, placed on a node of its grid picked by the context, codes the flag and then the
// length from where the flag left it.
struct Brain2Flag : Lzp05b {
  static constexpr int kFlagUbi = kUbiBrain2;
  template <class M>
  static typename M::Brain& flag(M& m, const uint8_t*, uint32_t, uint32_t cxt) {
    m.brain2.moveTo(cxt & 0xFF);  // the root of the column of the byte before
    return m.brain2;
  }
  template <class M>
  static void prefetchFlag(const M&, const uint8_t*, uint32_t, uint32_t) {}
};

TEST(LzpBlock, FlagCodedByAPlacedBrain2) {
  const std::string text = "abcabcabcx";
  const uint8_t* block = reinterpret_cast<const uint8_t*>(text.data());
  const uint32_t n = static_cast<uint32_t>(text.size());
  const Header h = lzHeader(1);
  Session<Gen06> enc(h), dec(h);
  Recorder encRec, decRec;
  Bytes archive;
  {
    kesto::ByteWriter out(&archive);
    kesto::ArithmeticCoder<kesto::Coder24> coder;
    kesto::Progress quiet = kesto::Progress::quiet();
    encodeBlock<Brain2Flag>(enc.models, coder, out, enc.table, enc.lzp, block, n, 0, quiet,
                            encRec);
    coder.flush(out);
    out.finish();
  }
  // At 6 the context "abc" of 3 recurs: brain2 placed on column 'c' codes flag 0, then the
  // three steps; at 9 the context "abc" recurs again, a one-byte match fails: flag 1, literal.
  const std::vector<Bit> flag0 = {{kUbiBrain2, 0}}, flag1 = {{kUbiBrain2, 1}};
  EXPECT_TRUE(encRec.bits == literalBits("abcabc") + flag0 + unary(3) + flag1 + literalBits("x"));
  EXPECT_EQ(enc.models.brain2.node('c').cxt[0], 2.0f);  // counted at the placed node
  EXPECT_EQ(enc.models.brain2.node('c').cxt[1], 2.0f);
  EXPECT_EQ(enc.models.dct.zeros(context("abc")), 0);  // dct is not used

  kesto::ByteReader in(archive.data(), archive.size(), "arc");
  kesto::ArithmeticCoder<kesto::Coder24> coder;
  coder.start(in);
  Bytes restored(n);
  kesto::Progress quiet = kesto::Progress::quiet();
  decodeBlock<Brain2Flag>(dec.models, coder, in, dec.table, dec.lzp, restored.data(), n, 0, quiet,
                          decRec);
  EXPECT_EQ(restored, Bytes(text.begin(), text.end()));
  EXPECT_TRUE(decRec.bits == encRec.bits);
  EXPECT_TRUE(in.atEnd());
}

}  // namespace
