// Plain model of kesto09b compression. Every step is written out as directly as possible and in
// the order the program runs it; speed is no concern here.
#include "ref09b.h"

#include <algorithm>

#include "ref_common.h"

namespace kesto::ref09b {
namespace {

using refcommon::sigAt;

using refcommon::codeLiteral;
using refcommon::Node;

constexpr uint32_t kGrid2 = 65536;  // first slot of the match brain's byte grid
// The two-byte hash peaks at 255 + 256 * 255 = 65535, so every hash is a valid index.
constexpr uint32_t kTableSize = 65536;
constexpr uint32_t kBlockSize = 57000000;
constexpr int32_t kFct = 256;

// lzback says how far back the two hashed bytes start, lzshift how many low bits the hash then
// drops, and lzctx how many preceding bytes must agree before a match is tried. exeat 1 turns on
// the E8/E9 transform, exeat 2 selects the 16-value hash.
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

// Each hit overwrites type, so the last one wins and the extension beats the signature: a block
// starting with 42 4D gives 2, but 9 if the extension is txt. Extensions must agree in case too,
// and no hit at all leaves 0.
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

class Model : public refcommon::Brain<Stats> {
 public:
  Model(int memsize, std::vector<uint8_t>& out, Stats& st) : Brain(kFct, st), out_(out) {
    createbrain(uint32_t(uint64_t(uint32_t(memsize)) * 1000000u));
    flush();
  }

  // 24-bit registers, p8 split, at most one byte shifted per bit.
  void encode(int y) {
    Node& n = node(ubi == 0 ? wizard : wizard2);
    uint32_t p8 = uint32_t(n.cxt[1]) * 256u / (uint32_t(n.cxt[0]) + uint32_t(n.cxt[1]));
    // With counts 1 and 3, p8 is 192 and the first split of 0 ... 0xFFFFFF falls at 0xBFFFFE. Even
    // p8 = 256 gives only x2 - 1, so either bit keeps a non-empty range.
    uint32_t xmid = x1 + (((x2 - x1 - 1) * p8) >> 8);
    if (y) {
      x2 = xmid;
    } else {
      x1 = xmid + 1;
    }
    // Learning comes after the split, because a decoder has to find the same xmid before it knows
    // y.
    update(ubi, y);
    // If narrowing left x1 equal to x2, the top bytes agree and the shift reopens the gap to 255,
    // so x1 < x2 holds again for the next bit.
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

  void enterMatchBrain(uint32_t h) { wizard2 = kGrid2 + h; }

 private:
  // Two byte grids: the literal brain's in slots 0 ... 65535, the match brain's above it.
  void flush() {
    grid(0, 256);
    grid(kGrid2, 256);
    wizard = 0;
    wizard2 = kGrid2;
    // The last slot of the two grids, 2 * 65536 - 1.
    addrb = 131071;
  }

  std::vector<uint8_t>& out_;
  uint32_t x1 = 0, x2 = 0xFFFFFFu;
};

// Byte at a block position that may lie before the block start; those count as 0.
uint32_t at(const std::vector<uint8_t>& B, int64_t i) { return i < 0 ? 0u : B[size_t(i)]; }

// Codes one unit at pos with the match stage on and returns its length; `rc1` receives the
// unit's hash.
uint32_t codeUnit(Model& m, const std::vector<uint8_t>& B, uint32_t maxsize, uint32_t pos,
                  const Profile& pf, uint32_t avan, const std::vector<uint32_t>& buf,
                  uint32_t& rc1, Stats& st) {
  const int64_t p = pos;
  if (pf.exeat == 2) {
    // Top two bits of each of the last two bytes: 0x41 then 0xC3 gives 4 * 1 + 3 = 7.
    rc1 = 4 * (at(B, p - 2) >> 6) + (at(B, p - 1) >> 6);
  } else {
    // The newer byte has the higher weight. For "ab" with lzback 2 and lzshift 5 this is (97 + 256
    // * 98) >> 5 = 787.
    rc1 = (at(B, p - pf.lzback) + 256 * at(B, p - pf.lzback + 1)) >> pf.lzshift;
  }
  st.maxHash = std::max(st.maxHash, rc1);
  if (st.firstHashes.size() < 64) st.firstHashes.emplace_back(pos, rc1);

  uint32_t candidate = buf[rc1];
  bool tryMatch = false;
  // Entries are position + 1, so 0 means empty and fails here. The bound also keeps the comparison
  // inside the block: with lzctx 2 the lowest entry accepted is 3, position 2, whose context is
  // bytes 0 and 1.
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

  const uint32_t R = refcommon::matchRuns(B, maxsize, pos, candidate - 1, avan);
  st.matchAttempts++;
  if (st.firstAttempts.size() < 64) st.firstAttempts.emplace_back(pos, candidate, R);
  return refcommon::codeAttempt(m, B, pos, rc1, R, avan, st);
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
  // The body runs once even for empty input, so the type code is still written.
  do {
    if (scanned + maxsize > filesize) maxsize = uint32_t(filesize - scanned);
    std::vector<uint8_t> B(data.begin() + long(scanned), data.begin() + long(scanned + maxsize));
    if (first) {
      first = false;
      st.type = detect(B, extens);
      pf = kProfiles[st.type];
      // The model appends to the same vector, so this byte has to go in before the first unit is
      // coded.
      out.push_back(uint8_t(st.type));
    }
    st.blocks++;
    // Works on the block's copy, after detection has seen the original bytes and before any
    // hashing or matching.
    if (pf.exeat == 1) st.transformed += refcommon::e8e9forward(B, maxsize);
    // Entries are positions within one block and would be meaningless in the next. The brains and
    // the coder registers carry on across blocks.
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
      // Stored only after coding, or the unit would find itself as its candidate. Positions inside
      // a match are not entered: a unit of 12 bytes at 10 stores 11, and the next unit starts at
      // 22.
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
