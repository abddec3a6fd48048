#include "gen10/memory.h"

#include <algorithm>

#include "core/arithmetic_coder.h"
#include "core/byte_io.h"
#include "core/e8e9.h"
#include "core/failure.h"
#include "core/large_area.h"
#include "core/name_record.h"
#include "gen10/brain.h"
#include "gen10/match.h"
#include "gen10/profiles.h"

namespace gen10 {

namespace {
constexpr uint32_t kBlockSize = 100000000;
}

std::vector<uint8_t> decompressMemory(const uint8_t* archive, size_t size, uint32_t maxPool) {
  using Pool = Brain<Brain10>;
  kesto::ByteReader in(archive, size, "(archive)");
  const uint64_t filesize = kesto::getLE(in, 8);
  const uint32_t memsize = static_cast<uint32_t>(kesto::getLE(in, 2));
  if (!Pool::holdsGrids(poolBytes(memsize)))
    kesto::failDamaged(in.name(), "its memory size cannot hold the brains");
  if (maxPool != 0 && poolBytes(memsize) > maxPool)
    kesto::failDamaged(in.name(), "pool above the cap");
  uint32_t maxsize = static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, filesize));

  (void)kesto::readname(in);  // the same checks as the program's; the name is not used
  const TypeProfile& tp = storedProfile(in.get(), in.name());
  MatchParams params;
  params.lz = tp.lz == 1;
  params.avan = tp.avan;
  params.lzctx = tp.lzctx;
  params.exeat = tp.exeat;

  kesto::LargeArea buffer(maxsize);
  uint8_t* block = buffer.as<uint8_t>();
  Pool brain(poolBytes(memsize));
  brain.setThresholds(tp.multiplier * Brain10::kFct, Brain10::kFct);
  MatchStage<Brain10, Match10, kesto::Coder10> stage;
  Progress quiet;
  quiet.step = filesize / 25;

  kesto::ArithmeticCoder<kesto::Coder10> coder;
  coder.start(in);
  std::vector<uint8_t> data;
  uint64_t scanned = 0;
  do {
    if (scanned + maxsize > filesize) maxsize = static_cast<uint32_t>(filesize - scanned);
    quiet.scanned = scanned;
    stage.decodeBlock(brain.state(), coder, in, block, maxsize, params, quiet);
    if (tp.exeat == kExeatCalls) kesto::e8e9transform(block, maxsize, kesto::E8E9::kInverse);
    data.insert(data.end(), block, block + maxsize);
    scanned += maxsize;
  } while (scanned < filesize);
  if (!in.atEnd()) kesto::failDamaged(in.name(), "bytes are left after the end of the data");
  return data;
}

}  // namespace gen10
