/*
 * Builds the archive of releases 0.6b to 0.7b on exact arithmetic, rounding each step to 64 or 53
 * significant bits. After the header the data is coded block by block: a literal bit is coded with
 * brain 1's ratio and then learned, while a match goes out as a flag and a length and its bytes
 * only train brain 1. Clone rule, match context, life of brain 2 and handling of a full pool
 * depend on the release. A ratio must be taken before the learning step, which moves the state.
 */
#include "ref06b_07b.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "ref_common.h"

namespace kesto::ref06b07b {

namespace {

using exact::Dyadic;
using reffloat::FloatGrid;
using reffloat::num;
using reffloat::RefNode;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------
// Profiles: the context of the match stage from the extension.

struct Profile {
  // An extension matches only in all lower or all upper case: "Exe" gets the default profile.
  const char* lower;
  const char* upper;
  // di1 to di3 drop low bits of the last three bytes, el2 and el3 place the second and third, and
  // esis1 and esis2 are factors of 0 or 1 that leave a byte out or keep it.
  uint32_t di1, di2, di3, el2, el3, esis1, esis2;
};

constexpr Profile kDefault = {"", "", 0, 0, 4, 8, 16, 1, 1};

constexpr Profile kProfiles06c[] = {
    {"log", "LOG", 4, 4, 4, 4, 8, 1, 1}, {"bmp", "BMP", 4, 4, 4, 4, 8, 1, 1},
    {"dic", "DIC", 4, 4, 4, 4, 8, 1, 0}, {"exe", "EXE", 4, 4, 4, 4, 8, 1, 1},
    {"hlp", "HLP", 4, 4, 4, 4, 8, 1, 1}, {"doc", "DOC", 4, 4, 4, 4, 8, 1, 1},
    {"pdf", "PDF", 4, 4, 4, 4, 8, 1, 1}, {"jpg", "JPG", 4, 4, 4, 4, 8, 1, 1},
    {"dll", "DLL", 4, 4, 4, 4, 8, 1, 1}, {"txt", "TXT", 4, 4, 4, 4, 8, 1, 0},
    {"iso", "ISO", 4, 4, 4, 4, 8, 1, 1},
};

// detectf walks exactly 11 rows of either table and reports the row index, so both the count and
// the order of the rows matter.
constexpr Profile kProfiles07[] = {
    {"log", "LOG", 0, 0, 0, 8, 16, 1, 1}, {"bmp", "BMP", 4, 4, 4, 4, 8, 1, 1},
    {"dic", "DIC", 4, 4, 4, 4, 8, 1, 0},  {"exe", "EXE", 4, 4, 4, 4, 8, 1, 1},
    {"hlp", "HLP", 0, 0, 0, 8, 16, 1, 1}, {"doc", "DOC", 0, 0, 0, 8, 16, 1, 1},
    {"pdf", "PDF", 4, 4, 4, 4, 8, 1, 1},  {"jpg", "JPG", 4, 4, 4, 4, 8, 1, 1},
    {"dll", "DLL", 4, 4, 4, 4, 8, 1, 1},  {"txt", "TXT", 4, 4, 4, 4, 8, 1, 0},
    {"iso", "ISO", 0, 0, 4, 8, 16, 1, 1},
};

// 0.6b's fixed context.
constexpr Profile kFixed06b = {"", "", 0, 0, 0, 8, 16, 1, 1};

// b1 is the nearest byte. With the exe row the bytes 0x12, 0x34, 0x56 give 0x531; the dic row
// leaves out the third and gives 0x31. di3 is passed separately because 0.7b also needs the value
// with the third byte cut to its high 4 bits.
uint32_t context(const Profile& p, uint32_t b1, uint32_t b2, uint32_t b3, uint32_t di3) {
  return (b1 >> p.di1) + (((b2 >> p.di2) * p.esis1) << p.el2) + (((b3 >> di3) * p.esis2) << p.el3);
}

// ---------------------------------------------------------------------------------------------
// One float brain: a grid of trees plus a bump pool of clones.

enum class Rule { A, B };

// Grid nodes and clones share one id space, grid first. With either layout the first clone gets id
// columns * rows + 1, because step() raises addrb_ before using it; the layout only changes how
// many clones fit.
class Brain {
 public:
  // gridInPool: the grid takes the pool's first slots and the cursor starts after them.
  Brain(uint32_t columns, uint32_t rows, uint32_t poolBytes, bool gridInPool, uint32_t limit,
        Rule rule, int bits, Stats& st, uint64_t& clones)
      : nodes_(1.0f, columns, rows),
        columns_(columns),
        rows_(rows),
        start_(gridInPool ? columns * rows : 0),
        idBase_(gridInPool ? 0 : columns * rows),
        maxbranch_(poolBytes / 16 - 20),
        limit_(limit),
        rule_(rule),
        bits_(bits),
        st_(st),
        clones_(clones) {
    // Guarantees that maxbranch_ is at least start_ + 1, so a flushed brain is not full and the
    // subtraction of 20 has not wrapped. With 65280 grid nodes in the pool, memsize 1 (62500
    // slots) is refused and memsize 2 (125000) passes.
    if (poolBytes / 16 < uint64_t{start_} + 21) throw std::logic_error("pool below one clone");
    flush();
  }

  Dyadic ratio() {
    const RefNode& n = nodes_.node(wizard_);
    const Dyadic sum = round(num(n.cxt[0]) + num(n.cxt[1]));
    if (sum.isZero()) throw std::logic_error("state without weight");
    return exact::roundQuotientToBits(num(n.cxt[1]), sum, bits_);
  }

  // The learning step without the pool check; `replay` clones only while the cursor lies
  // before maxbranch.
  void step(int y, bool replay) {
    const uint32_t s = wizard_;
    // Both nodes are copied so that the clone test and the split see the counts from before this
    // bit, even if s and t are the same node.
    const RefNode src = nodes_.node(s);
    const uint32_t t = src.ahead[y];
    const RefNode target = nodes_.node(t);
    Dyadic r;
    if (cloneTest(src, target, y, r)) {
      if (replay && addrb_ >= maxbranch_) {
        ++st_.replayCloneRefusals;
      } else {
        // The clone inherits both successors and the share r of the counts, while the target keeps
        // its own in full. If the source has seen y 3 times and the target holds 4 and 2, r is 3/6
        // and the clone starts with 2 and 1.
        RefNode fresh;
        fresh.ahead[0] = target.ahead[0];
        fresh.ahead[1] = target.ahead[1];
        fresh.cxt[0] = store(round(num(target.cxt[0]) * r));
        fresh.cxt[1] = store(round(r * num(target.cxt[1])));
        ++addrb_;
        if (addrb_ > maxbranch_) ++st_.clonesPastLimit;
        const uint32_t id = idBase_ + addrb_;
        nodes_.put(id, fresh);
        nodes_.node(s).ahead[y] = id;
        ++clones_;
      }
    }
    // Comes after the clone is linked in, so the move at the end leads to the clone when one was
    // made.
    RefNode& sn = nodes_.node(s);
    sn.cxt[y] = store(round(num(sn.cxt[y]) + num(int64_t{1})));
    wizard_ = sn.ahead[y];
  }

  bool full() const { return addrb_ > maxbranch_; }

  void flush() {
    nodes_.clear();
    wizard_ = 0;
    addrb_ = start_;
  }

  // Sets the state to a grid node as it stands.
  void place(uint32_t id) {
    if (id >= nodes_.size()) throw std::logic_error("placement outside the grid");
    if (rows_ == columns_ && id >= (rows_ - 1) * columns_) ++st_.extraRowPlacements;
    wizard_ = id;
  }

 private:
  Dyadic round(const Dyadic& v) const { return exact::roundToBits(v, bits_); }

  float store(const Dyadic& v) {
    const float f = reffloat::toFloat(v);
    if (std::fpclassify(f) == FP_SUBNORMAL) ++st_.subnormalCounts;
    return f;
  }

  // r is set even when the answer is no. Take limit 2, c = 2, T = 4, W = 3: r is 0.5 and cr is 1,
  // so the second condition holds (4 >= 3) and rule A clones. Rule B wants c >= 2 + 1/4, so it
  // holds the clone back.
  bool cloneTest(const RefNode& s, const RefNode& t, int y, Dyadic& r) {
    const Dyadic c = num(s.cxt[y]);
    const Dyadic limit = num(int64_t{limit_});
    const Dyadic T = round(num(t.cxt[0]) + num(t.cxt[1]));
    if (T.isZero()) throw std::logic_error("target without weight");
    r = exact::roundQuotientToBits(c, T, bits_);
    const Dyadic cr = round(c * r);
    const Dyadic W = round(num(s.cxt[0]) + num(s.cxt[1]));
    const bool second = T >= round(cr * W);
    if (rule_ == Rule::A) return c >= limit && second;
    const bool first = c >= round(limit + exact::roundQuotientToBits(cr, T, bits_));
    if (!first && second && c >= limit) ++st_.ruleBHeld;
    return first && second;
  }

  FloatGrid nodes_;
  uint32_t columns_, rows_;
  uint32_t start_, idBase_, maxbranch_;
  uint32_t limit_;
  Rule rule_;
  int bits_;
  Stats& st_;
  uint64_t& clones_;
  uint32_t addrb_ = 0, wizard_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The whole compressor.

class Model {
 public:
  // The initialiser of brain1_ calls rule() and bits(), which read rel_, so rel_ must stay
  // declared before it, as out_ must before coder_.
  Model(Release rel, const Settings& s, Stats& st)
      : rel_(rel),
        s_(s),
        st_(st),
        coder_(out_, rel <= Release::k06c ? 64 : 53),
        brain1_(256, 255, s.memsize * 1000000u, rel == Release::k07b, s.limit, rule(), bits(), st,
                st.clones1) {}

  Bytes compress(const Bytes& data, const std::string& name, uint32_t block) {
    const uint64_t filesize = data.size();
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(filesize >> (8 * i)));
    putLE(s_.memsize);
    putLE(s_.limit);
    putLE(s_.LZ);
    if (s_.LZ == 1) putLE(s_.avan);
    const std::string ext = refcommon::extensionOf(name);
    if (rel_ != Release::k06b) {
      if (name.size() > 255) throw std::logic_error("name too long");
      out_.push_back(static_cast<uint8_t>(name.size()));
      out_.insert(out_.end(), name.begin(), name.end());
      detectf(ext);
    }
    if (rel_ <= Release::k06c) newBrain2(256, 255, 67108864, false);
    const bool executable =
        rel_ >= Release::k07 && (ext == "exe" || ext == "EXE" || ext == "dll" || ext == "DLL");

    uint64_t scanned = 0;
    uint32_t maxsize = block;
    // The body runs once even for empty input, which therefore counts as one block.
    do {
      if (scanned + maxsize > filesize) maxsize = static_cast<uint32_t>(filesize - scanned);
      buffer_.assign(data.begin() + static_cast<ptrdiff_t>(scanned),
                     data.begin() + static_cast<ptrdiff_t>(scanned + maxsize));
      // Done before any coding, so matching, learning and replay all see the transformed bytes.
      if (executable) st_.transformed += refcommon::e8e9forward(buffer_, maxsize);
      // 0.7 starts every block with a fresh brain 2, while 0.7b keeps its first one for the whole
      // archive. Both have room for 1048556 clones: 0.7b's pool has twice the slots, but its grid
      // takes half of them.
      if (s_.LZ == 1 && rel_ == Release::k07) newBrain2(4096, 4096, 16777216, false);
      if (s_.LZ == 1 && rel_ == Release::k07b && !brain2_) newBrain2(1024, 1024, 33554432, true);
      if (s_.LZ == 1) {
        lzpBlock(maxsize);
      } else {
        for (pos_ = 0; pos_ < maxsize; ++pos_) literal(buffer_[pos_]);
      }
      ++st_.blocks;
      scanned += maxsize;
    } while (scanned < filesize);
    coder_.finish();
    st_.splits = coder_.splits;
    return out_;
  }

 private:
  Rule rule() const { return rel_ == Release::k06b ? Rule::A : Rule::B; }
  int bits() const { return rel_ <= Release::k06c ? 64 : 53; }

  void newBrain2(uint32_t columns, uint32_t rows, uint32_t poolBytes, bool inPool) {
    brain2_ = std::make_unique<Brain>(columns, rows, poolBytes, inPool, s_.limit, rule(), bits(),
                                      st_, st_.clones2);
  }

  void detectf(const std::string& ext) {
    profile_ = kDefault;
    const Profile* table = rel_ == Release::k06c ? kProfiles06c : kProfiles07;
    for (int k = 0; k < 11; ++k) {
      if (ext == table[k].lower || ext == table[k].upper) {
        profile_ = table[k];
        st_.profile = k;
      }
    }
  }

  void lzpBlock(uint32_t maxsize) {
    // Entries are offsets into the current block's buffer and mean nothing in the next one.
    table_.clear();
    const Profile& p = rel_ == Release::k06b ? kFixed06b : profile_;
    uint32_t i = 0;
    while (i < maxsize) {
      pos_ = i;
      if (i < 3) {
        literal(buffer_[i]);
        ++i;
        continue;
      }
      const uint32_t b1 = buffer_[i - 1], b2 = buffer_[i - 2], b3 = buffer_[i - 3];
      const uint32_t rc1 = context(p, b1, b2, b3, p.di3);
      const uint32_t rcx = context(p, b1, b2, b3, 4);
      const auto it = table_.find(rc1);
      const uint32_t e = it == table_.end() ? 0 : it->second;
      uint32_t step = 1;
      if (e == 0) {
        literal(buffer_[i]);
      } else {
        // Entries hold the position plus one, so that 0 can mean none. The earlier position lies
        // before i, but the match may run on past i and overlap itself.
        const uint32_t ptr = e - 1;
        uint32_t m = 0;
        while (i + m < maxsize && buffer_[ptr + m] == buffer_[i + m]) ++m;
        // Only whole units of avan are coded: with avan 4 and 11 equal bytes, n is 2 and L is 8,
        // and the other 3 bytes are left to the next round.
        const uint32_t n = m / s_.avan, L = n * s_.avan;
        if (rel_ == Release::k07) brain2_->place(rc1);
        // rcx stays below 2^20, the size of 0.7b's grid, where rc1 can reach 2^24 - 1 with rows
        // such as log.
        if (rel_ == Release::k07b) brain2_->place(rcx);
        if (n == 0) {
          ++st_.flags1;
          flag(rc1, 1);
          literal(buffer_[i]);
        } else {
          ++st_.flags0;
          st_.matchedBytes += L;
          // The matched bytes train brain 1 before the flag is coded. pos_ stays at the match
          // start, so a replay set off here covers only bytes before the match.
          for (uint32_t k = 0; k < L; ++k) {
            for (int bit = 7; bit >= 0; --bit) learn1((buffer_[ptr + k] >> bit) & 1, bit);
          }
          flag(rc1, 0);
          // The length is unary: n = 3 gives 0, 0, 1. From 0.7 on it continues from the state the
          // flag left; in 0.6b and 0.6c it starts wherever the previous length ended.
          for (uint32_t k = 1; k <= n; ++k) codeBrain2(k == n ? 1 : 0);
          step = L;
        }
      }
      // Only the position where a round starts is entered, not those inside a match.
      table_[rc1] = i + 1;
      i += step;
    }
  }

  void literal(uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      const int y = (byte >> bit) & 1;
      coder_.narrow(brain1_.ratio(), y);
      learn1(y, bit);
      coder_.shift();
    }
  }

  // Brain 1's learning step with its pool check; `posbit` is the bit's place in its byte.
  void learn1(int y, int posbit) {
    brain1_.step(y, false);
    if (!brain1_.full()) return;
    if (rel_ != Release::k07b) {
      brain1_.flush();
      ++st_.flushes1;
      return;
    }
    // 0.7b waits for the last bit of the byte. Up to 8 clones can pass maxbranch_ by then, which
    // the 20 slots held back in the pool can take.
    if (posbit != 0) return;
    brain1_.flush();
    ++st_.flushes1;
    dmcrecover();
  }

  void dmcrecover() {
    const uint32_t R = replayLength(s_.memsize, pos_);
    ++st_.replays;
    if (R == 0) ++st_.emptyReplays;
    st_.replayedBytes += R;
    st_.lastReplayLength = R;
    st_.lastReplayPos = pos_;
    // Stops before pos_, so the byte just learned is not replayed. Replay steps refuse clones at
    // maxbranch_ and so cannot fill the pool again.
    for (uint32_t k = pos_ - R; k < pos_; ++k) {
      for (int bit = 7; bit >= 0; --bit) brain1_.step((buffer_[k] >> bit) & 1, true);
    }
  }

  void codeBrain2(int y) {
    coder_.narrow(brain2_->ratio(), y);
    brain2_->step(y, false);
    // A flush in the middle of a length sends the remaining bits on from node 0, not from the
    // placed node.
    if (brain2_->full()) {
      brain2_->flush();
      ++st_.flushes2;
    }
    coder_.shift();
  }

  void flag(uint32_t rc1, int y) {
    if (rel_ >= Release::k07) {
      codeBrain2(y);
      return;
    }
    // The first use of a context creates its counts.
    reffloat::FlagCounts& e = dct_[rc1];
    coder_.narrow(reffloat::flagRatio(e), y);
    reffloat::flagLearn(e, y);
    coder_.shift();
  }

  void putLE(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

  Release rel_;
  Settings s_;
  Stats& st_;
  Bytes out_;
  reffloat::Coder24 coder_;
  Brain brain1_;
  std::unique_ptr<Brain> brain2_;
  Profile profile_ = kDefault;
  std::unordered_map<uint32_t, reffloat::FlagCounts> dct_;  // never cleared
  std::unordered_map<uint32_t, uint32_t> table_;            // cleared per block
  Bytes buffer_;
  uint32_t pos_ = 0;
};

}  // namespace

const char* releaseName(Release r) {
  switch (r) {
    case Release::k06b:
      return "0.6b";
    case Release::k06c:
      return "0.6c";
    case Release::k07:
      return "0.7";
    case Release::k07b:
      return "0.7b";
  }
  return "?";
}

const char* programName(Release r) {
  switch (r) {
    case Release::k06b:
      return "kesto06b";
    case Release::k06c:
      return "kesto06c";
    case Release::k07:
      return "kesto07";
    case Release::k07b:
      return "kesto07b";
  }
  return "?";
}

// Gives the largest length below pos reached from memsize * 20000 in steps of 16. For memsize 1,
// pos 1000 gives 992, pos 992 gives 976, and pos 16 gives 0.
uint32_t replayLength(uint32_t memsize, uint32_t pos) {
  const int32_t M = static_cast<int32_t>(memsize * 20000u);
  for (int64_t r = M; r > 0; r -= 16) {
    if (r < int64_t{pos}) return static_cast<uint32_t>(r);
  }
  return 0;
}

Bytes compress(Release rel, const Bytes& data, const std::string& name, const Settings& settings,
               Stats* stats, uint32_t block) {
  Stats local;
  Stats& st = stats ? *stats : local;
  // Counters only add up during a run, so whatever an earlier call left in the caller's Stats is
  // cleared first.
  st = Stats{};
  Model model(rel, settings, st);
  return model.compress(data, name, block);
}

}  // namespace kesto::ref06b07b
