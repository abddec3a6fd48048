// Whole-file coding of 0.6b to 0.7b: the header, the models, the match stage's policies and
// the block loop.
//
// Header, little-endian, in this order:
//   filesize (8 bytes), memsize (millions of bytes), limit, LZ (4 bytes each), avan (4 bytes,
//   only when LZ is 1), from 0.6c on the NameRecord (the run driver's)
// followed by the coder bytes, whose last three are the final bytes of x2. The input is coded in
// blocks of 64 MiB (the match table forgets at each block start, the models do not, except 0.7's
// brain2); the decoder consumes the archive exactly to its end.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/byte_io.h"
#include "core/e8e9.h"
#include "core/failure.h"
#include "core/float_brain.h"
#include "core/large_area.h"
#include "core/progress.h"
#include "gen05b_06/dct.h"
#include "gen05b_06/lzp.h"
#include "gen05b_06/models.h"
#include "gen06b_07b/profiles.h"
#include "gen06b_07b/settings.h"

namespace gen06b_07b {

using gen05b_06::kUbiBrain1;
using gen05b_06::kUbiBrain2;
using gen05b_06::kUbiDct;

struct Header {
  uint64_t filesize = 0;
  uint32_t memsize = 0;  // 1..2,147,483,648, with a usable pool
  uint32_t limit = 0;    // 1..255
  uint32_t lz = 0;       // 0 or 1
  uint32_t avan = 0;     // 1..255 when lz is 1
};

inline void writeFields(kesto::ByteWriter& out, const Header& h) {
  out.putLE(h.memsize, 4);
  out.putLE(h.limit, 4);
  out.putLE(h.lz, 4);
  if (h.lz == 1) out.putLE(h.avan, 4);
}

// Reads and checks the fields after filesize: a value no compressor of this release writes means
// damage.
template <class Gen>
Header readFields(kesto::ByteReader& in) {
  auto field = [&in] { return static_cast<uint32_t>(kesto::getLE(in, 4)); };
  auto inByteRange = [](uint32_t v) { return v >= 1 && v <= 255; };
  Header h;
  h.memsize = field();
  if (!usableMemsize<Gen>(h.memsize)) kesto::failDamaged(in.name(), "impossible memory size");
  h.limit = field();
  h.lz = field();
  if (h.lz > 1) kesto::failDamaged(in.name(), "impossible match stage setting");
  if (h.lz == 1) h.avan = field();
  if (!inByteRange(h.limit) || (h.lz == 1 && !inByteRange(h.avan)))
    kesto::failDamaged(in.name(), "impossible model settings");
  return h;
}

// A brain made only when first asked for (brain2 of 0.7 and 0.7b exists only with the match
// stage), coding through one more pointer: it codes only flags and lengths.
template <class B>
class LateBrain {
 public:
  void create(uint32_t poolBytes, int limit) {
    if (!b_) b_ = std::make_unique<B>(poolBytes, limit, 1);
  }
  bool exists() const { return b_ != nullptr; }
  B& brain() { return *b_; }
  const B& brain() const { return *b_; }

  template <class Coder>
  void split(Coder& coder) const {
    b_->split(coder);
  }
  void update(int y) { b_->update(y); }
  void moveTo(uint32_t slot) { b_->moveTo(slot); }

 private:
  std::unique_ptr<B> b_;
};

struct NoDct {};

// The models of a run: brain1 codes and learns every literal and every copied byte; brain2
// codes the lengths (from 0.7 on the flags too); dct (0.6b, 0.6c) the flags.
template <class Gen>
struct Models {
  using Brain1 = kesto::float_brain::Brain<typename Gen::Brain1>;
  using Brain2 = kesto::float_brain::Brain<typename Gen::Brain2>;
  using Coder = kesto::ArithmeticCoder<typename Gen::Brain1::Coder>;
  static_assert(std::is_same<typename Gen::Brain1::Coder, typename Gen::Brain2::Coder>::value,
                "one coder");
  static constexpr bool kDct = Gen::kFlag == FlagModel::kDct;

  Models(const Header& h)
      : brain1(poolBytes(h.memsize), static_cast<int>(h.limit), 1, h.memsize),
        limit(static_cast<int>(h.limit)) {
    if (!Gen::kBrain2WithLz) brain2.create(Gen::kBrain2Pool, limit);
  }

  // Before each block: brain2 of a run with the match stage is made at its first block, and
  // 0.7's starts from its grid again at every block.
  void startBlock(bool lz) {
    if (!lz || !Gen::kBrain2WithLz) return;
    if (!brain2.exists()) {
      brain2.create(Gen::kBrain2Pool, limit);
    } else if (Gen::kBrain2PerBlock) {
      brain2.brain().flush();
    }
  }

  Brain1 brain1;
  LateBrain<Brain2> brain2;
  std::conditional_t<kDct, gen05b_06::Dct, NoDct> dct;
  int limit;
};

// The match stage's policy (see gen05b_06/lzp.h): the profile's context, and the flag coded with
// dct or with brain2 placed on its node.
template <FlagModel Flag>
struct Lzp : gen05b_06::UnaryLength {
  static constexpr uint32_t kFirstTried = 3;
  static constexpr int kFlagUbi = Flag == FlagModel::kDct ? kUbiDct : kUbiBrain2;

  Profile profile;

  uint32_t context(const uint8_t* block, uint32_t i) const {
    return profileContext(profile, profile.di3, block, i);
  }

  // The grid node of brain2 that codes the flag at position i.
  uint32_t flagNode(const uint8_t* block, uint32_t i, uint32_t cxt) const {
    return Flag == FlagModel::kBrain2Rc1 ? cxt : profileContext(profile, 4, block, i);
  }

  template <class M>
  decltype(auto) flag(M& m, const uint8_t* block, uint32_t i, uint32_t cxt) const {
    if constexpr (Flag == FlagModel::kDct) {
      return gen05b_06::DctCell{m.dct, cxt};
    } else {
      m.brain2.moveTo(flagNode(block, i, cxt));
      return (m.brain2);
    }
  }

  // brain2's flag node is a grid node picked at random by the context, as far from the caches as
  // a dct entry. Only an address is formed: a node of a lazy grid page not yet built is never
  // read here.
  template <class M>
  void prefetchFlag(const M& m, const uint8_t* block, uint32_t i, uint32_t cxt) const {
    if constexpr (Flag == FlagModel::kDct) {
      m.dct.prefetch(cxt);
    } else {
      __builtin_prefetch(&m.brain2.brain().node(flagNode(block, i, cxt)));
    }
  }
};

// Counts of a run, for tests: how often each brain was built (its first build included; 0 for
// a brain2 never made).
struct RunStats {
  uint64_t builds1 = 0, builds2 = 0;
};

// Everything a coding run keeps for its whole life: models, match table and block buffer.
template <class Gen>
struct Session {
  using M = Models<Gen>;

  Session(const Header& h, const Profile& tp) : models(h), buffer(kBlockBytes) {
    lzp.lz = h.lz == 1;
    lzp.avan = h.lz == 1 ? h.avan : 1;
    policy.profile = tp;
    calls = Gen::kCallTransform && tp.executable;
  }
  RunStats stats() const {
    return {models.brain1.flushes(),
            models.brain2.exists() ? models.brain2.brain().flushes() : 0};
  }

  M models;
  gen05b_06::LzpTable table;
  kesto::LargeArea buffer;
  gen05b_06::LzpParams lzp;
  Lzp<Gen::kFlag> policy;
  bool calls = false;
};

// Codes h.filesize bytes of `in` (which must yield them all) in blocks of `blockBytes` (the
// format's 64 MiB; smaller only in tests). One block is always run, empty for an empty input.
template <class Gen, class Meter, class Trace = gen05b_06::NoTrace>
void encodeBody(const Header& h, kesto::ByteReader& in, kesto::ByteWriter& out, Session<Gen>& s,
                Meter& progress, uint32_t blockBytes = kBlockBytes,
                Trace&& trace = Trace()) {
  typename Session<Gen>::M::Coder coder;
  uint8_t* block = s.buffer.template as<uint8_t>();
  uint32_t maxsize = blockBytes;
  uint64_t scanned = 0;
  do {
    if (scanned + maxsize > h.filesize) maxsize = static_cast<uint32_t>(h.filesize - scanned);
    kesto::readMeasured(in, block, maxsize);
    if (s.calls) kesto::e8e9transform(block, maxsize, kesto::E8E9::kForward);
    s.models.startBlock(s.lzp.lz);
    gen05b_06::encodeBlock(s.models, coder, out, s.table, s.lzp, block, maxsize, scanned, progress,
                           trace, s.policy);
    scanned += maxsize;
  } while (scanned < h.filesize);
  coder.flush(out);
}

// Restores h.filesize bytes; the archive must end exactly where the coded stream does.
template <class Gen, class Meter, class Trace = gen05b_06::NoTrace>
void decodeBody(const Header& h, kesto::ByteReader& in, kesto::ByteWriter& out, Session<Gen>& s,
                Meter& progress, uint32_t blockBytes = kBlockBytes,
                Trace&& trace = Trace()) {
  typename Session<Gen>::M::Coder coder;
  coder.start(in);
  uint8_t* block = s.buffer.template as<uint8_t>();
  uint32_t maxsize = blockBytes;
  uint64_t scanned = 0;
  do {
    if (scanned + maxsize > h.filesize) maxsize = static_cast<uint32_t>(h.filesize - scanned);
    progress.restoreBlock(block, maxsize, scanned, s.calls, out, [&] {
      s.models.startBlock(s.lzp.lz);
      gen05b_06::decodeBlock(s.models, coder, in, s.table, s.lzp, block, maxsize, scanned,
                             progress, trace, s.policy);
    });
    scanned += maxsize;
  } while (scanned < h.filesize);
  if (!in.atEnd()) kesto::failDamaged(in.name(), "bytes left after the coded stream");
}

}  // namespace gen06b_07b
