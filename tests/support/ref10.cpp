// Plain model of kesto10 compression. Every step is written out as directly as possible and in
// the order the program runs it; speed is no concern here.
#include "ref10.h"

#include <algorithm>

#include "ref_common.h"

namespace kesto::ref10 {
namespace {

using refcommon::codeLiteral;
using refcommon::Node;

// Equal to 2048 * 2048, the size of the match brain's grid below it.
constexpr uint32_t kByteGrid = 4194304;  // first slot of the byte grid
constexpr uint32_t kTableSize = 4194304;
constexpr uint32_t kBlockSize = 100000000;
constexpr int32_t kFct = 64;

// These values come from the detected type, not from the caller, so the type code alone tells a
// decoder which ones apply. multiplier goes to setThresholds(), and LZ 0 makes every unit a
// literal.
struct Profile {
  int multiplier, LZ, avan, lzctx, exeat;
};

const Profile kProfiles[14] = {
    {3, 1, 6, 3, 0},   // 0 Default
    {1, 1, 24, 3, 0},  // 1 LOG file
    {2, 0, 0, 2, 0},   // 2 IMAGE BMP
    {3, 1, 1, 1, 2},   // 3 Dictionary
    {2, 1, 2, 2, 1},   // 4 EXE file
    {3, 1, 3, 2, 0},   // 5 Help file
    {3, 1, 4, 2, 0},   // 6 DOC file
    {12, 1, 2, 2, 0},  // 7 Acrobat Reader
    {12, 0, 0, 1, 0},  // 8 IMAGE JPEG
    {1, 1, 12, 3, 0},  // 9 Text
    {3, 1, 2, 2, 0},   // 10 ISO image
    {3, 0, 0, 2, 0},   // 11 Wave Audio
    {3, 0, 0, 2, 0},   // 12 Save game
    {9, 0, 0, 2, 0},   // 13 PGM Image
};

using refcommon::sigAt;

// Later hits replace earlier ones, signatures first and extensions last, so a block starting with
// 50 35 0A 37 is 13 unless its extension is listed with another type. Case counts: PGM is listed,
// pgm is not.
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
  if (sigAt(b, 0, "\x49\x44\x33\x03", 4)) type = 8;
  if (sigAt(b, 0, "\x50\x35\x0A\x37", 4)) type = 13;

  struct Rule {
    std::vector<const char*> names;
    int type;
  };
  const Rule rules[] = {
      {{"log", "LOG"}, 1},
      {{"bmp", "BMP"}, 2},
      {{"PNG"}, 2},
      {{"dic", "DIC"}, 3},
      {{"exe", "EXE"}, 4},
      {{"hlp", "HLP"}, 5},
      {{"doc", "DOC", "xls", "XLS"}, 6},
      {{"pdf", "PDF"}, 7},
      {{"jpg", "JPG"}, 8},
      {{"dll", "DLL"}, 4},
      {{"txt", "TXT", "lng", "LNG", "asc", "ASC", "c", "C", "cc", "CC", "cxx", "CXX", "cpp",
        "CPP", "h", "H", "bas", "BAS"},
       9},
      {{"iso", "ISO"}, 10},
      {{"wav", "WAV"}, 11},
      {{"save", "SAVE"}, 12},
      {{"wma", "WMA", "mp3", "MP3", "mp2", "MP2", "m2a", "M2A", "aac", "AAC", "vob", "VOB"}, 8},
      {{"PGM"}, 13},
      {{"aif", "AIF"}, 11},
      {{"pps", "PPS"}, 6},
      {{"tar", "TAR"}, 10},
  };
  for (const Rule& r : rules) {
    for (const char* n : r.names) {
      if (extens == n) type = r.type;
    }
  }
  return type;
}

class Model : public refcommon::Brain<Stats> {
 public:
  Model(int memsize, std::vector<uint8_t>& out, Stats& st) : Brain(kFct, st), out_(out) {
    createbrain(uint32_t(uint64_t(uint32_t(memsize)) * 1000000u));
    flush();
  }

  void encode(int y) {
    Node& n = node(ubi == 0 ? wizard : wizard2);
    uint32_t p12 = uint32_t(n.cxt[1]) * 4095u / (uint32_t(n.cxt[0]) + uint32_t(n.cxt[1]));
    // Shifting before multiplying keeps the product within 32 bits. Counts 1 and 3 give p12 = 3071
    // and a first xmid of 1048575 * 3071 = 3220173825. When the range is below 4096 the product is
    // 0 and xmid is x1, which still leaves a value for either bit.
    uint32_t xmid = x1 + ((x2 - x1) >> 12) * p12;
    if (y) {
      x2 = xmid;
    } else {
      x1 = xmid + 1;
    }
    update(ubi, y);
    // One shift is enough to keep x1 < x2: equal ends share their top byte, and shifting sets them
    // 255 apart. The 32-bit registers drop the old top byte without a mask.
    if ((x1 >> 24) == (x2 >> 24)) {
      out_.push_back(uint8_t(x2 >> 24));
      x1 = x1 << 8;
      x2 = (x2 << 8) + 255;
    }
  }

  void flushCoder() {
    out_.push_back(uint8_t(x2 >> 24));
    out_.push_back(uint8_t(x2 >> 16));
    out_.push_back(uint8_t(x2 >> 8));
    out_.push_back(uint8_t(x2));
  }

  // The hash is itself the slot, which works because it stays below kByteGrid.
  void enterMatchBrain(uint32_t h) { wizard2 = h; }

 private:
  // The match brain's grid of 2048 x 2048 from slot 0, the byte grid above it.
  void flush() {
    grid(0, 2048);
    grid(kByteGrid, 256);
    wizard = kByteGrid;
    wizard2 = 0;
    // The last slot of the byte grid, 4194304 + 65536 - 1.
    addrb = 4259839;
  }

  std::vector<uint8_t>& out_;
  uint32_t x1 = 0, x2 = 0xFFFFFFFFu;
};

// Codes one unit at pos and returns its length; `rc1` receives the unit's hash.
uint32_t codeUnit(Model& m, const std::vector<uint8_t>& B, uint32_t maxsize, uint32_t pos,
                  const Profile& pf, const std::vector<uint32_t>& buf, uint32_t& rc1,
                  Stats& st) {
  if (pf.exeat == 2 && pos >= 3) {
    rc1 = 4 * (B[pos - 2] >> 6) + (B[pos - 1] >> 6);
  } else if (pos < 3) {
    // There are not yet three bytes to hash. compress() enters no position below 4, and the other
    // two formulas cannot yield 170, so this table entry stays 0 and these units are literals.
    rc1 = 170;
  } else {
    // The constant part is 170 * 32768 mod 4194304 = 1376256, so "abc" gives 1376256 + 97 * 1024 +
    // 98 * 32 + 99 = 1478819. Weights of 32 let bytes overlap, so different triples can collide,
    // and the context comparison below has to sort them out.
    rc1 = (((170u * 32 + B[pos - 3]) * 32 + B[pos - 2]) * 32 + B[pos - 1]) % 4194304u;
  }

  uint32_t candidate = buf[rc1];
  bool tryMatch = false;
  // Stricter than the array bounds need: with lzctx 3 an entry must be at least 6, so position 4,
  // stored as 5, is refused although its three context bytes exist.
  if (pf.LZ == 1 && candidate >= uint32_t(pf.lzctx + 3)) {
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

  const uint32_t avan = uint32_t(pf.avan);
  // The table holds position + 1, hence the - 1. R may come out as 0, and codeAttempt() is still
  // called for it.
  const uint32_t R = refcommon::matchRuns(B, maxsize, pos, candidate - 1, avan);
  st.matchAttempts++;
  if (st.firstAttempts.size() < 64) st.firstAttempts.emplace_back(pos, R);
  return refcommon::codeAttempt(m, B, pos, rc1, R, avan, st);
}

}  // namespace

std::vector<uint8_t> compress(const std::vector<uint8_t>& data, const std::string& name,
                              int memsize, Stats* stats) {
  Stats local;
  Stats& st = stats ? *stats : local;
  st = Stats{};

  std::vector<uint8_t> out;
  uint64_t filesize = data.size();
  for (int k = 0; k < 8; ++k) out.push_back(uint8_t(filesize >> (8 * k)));
  out.push_back(uint8_t(memsize));
  out.push_back(uint8_t(memsize >> 8));
  out.push_back(uint8_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  std::string extens = refcommon::extensionOf(name);

  Model m(memsize, out, st);

  uint32_t maxsize = kBlockSize;
  if (filesize < maxsize) maxsize = uint32_t(filesize);
  uint64_t scanned = 0;
  bool first = true;
  Profile pf{};
  std::vector<uint32_t> buf(kTableSize);
  // Empty input still makes one pass, which writes the type code. A file of 250000000 bytes takes
  // three, of 100, 100 and 50 million.
  do {
    if (scanned + maxsize > filesize) maxsize = uint32_t(filesize - scanned);
    std::vector<uint8_t> B(data.begin() + long(scanned), data.begin() + long(scanned + maxsize));
    if (first) {
      first = false;
      st.type = detect(B, extens);
      pf = kProfiles[st.type];
      out.push_back(uint8_t(st.type));
      // The multiplier is known only after detection, and it has to be in place before the first
      // bit is coded.
      m.setThresholds(pf.multiplier);
    }
    if (pf.exeat == 1) st.transformed += refcommon::e8e9forward(B, maxsize);
    std::fill(buf.begin(), buf.end(), 0u);
    uint32_t pos = 0;
    while (pos < maxsize) {
      uint32_t rc1 = 0;
      uint32_t len = codeUnit(m, B, maxsize, pos, pf, buf, rc1, st);
      // Skipping positions 0 to 3 leaves the table empty until the unit at 4 is coded, so the
      // first five bytes of a block are literals. The store follows codeUnit() so that a unit
      // cannot be its own candidate.
      if (pos > 3) buf[rc1] = pos + 1;
      pos += len;
    }
    scanned += maxsize;
  } while (scanned < filesize);
  m.flushCoder();
  m.finish();
  return out;
}

}  // namespace kesto::ref10
