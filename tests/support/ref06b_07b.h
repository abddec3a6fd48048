// A slow, plain model of the compressors kesto06b, kesto06c, kesto07 and kesto07b on exact
// arithmetic, written apart from the programs so that an archive comparison catches a rule that
// their encoder and decoder both get wrong. Every working-precision step (64-bit significand in
// 0.6b and 0.6c, double in 0.7 and 0.7b) is its exact result rounded once, every stored count
// that value rounded to float. One call builds the whole archive: header, stored name and the
// coded stream with its three final bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ref_float.h"

namespace kesto::ref06b07b {

enum class Release { k06b, k06c, k07, k07b };

const char* releaseName(Release r);
// The program that codes the release's archives.
const char* programName(Release r);

// The command-line values that shape the archive.
struct Settings {
  uint32_t memsize = 1;  // brain 1's pool in millions of bytes
  uint32_t limit = 2;
  uint32_t LZ = 0;    // 1: match stage on
  uint32_t avan = 0;  // match step, only with LZ 1
};

// What the model went through, for tests that must know a rule was reached.
struct Stats {
  int profile = -1;        // row of the profile table that matched; -1 for the default
  uint64_t clones1 = 0;    // brain 1, replays included
  uint64_t clones2 = 0;    // brain 2
  uint64_t ruleBHeld = 0;  // rule B: clones refused by its first test that rule A would make
  uint64_t flushes1 = 0, flushes2 = 0;
  uint64_t clonesPastLimit = 0;  // 0.7b brain 1: clones taken beyond maxbranch
  uint64_t replays = 0;          // 0.7b recoveries, and those with R = 0
  uint64_t emptyReplays = 0;
  uint64_t replayedBytes = 0;
  uint64_t lastReplayLength = 0;
  uint64_t lastReplayPos = 0;
  uint64_t replayCloneRefusals = 0;  // replay steps whose clone the cursor test refused
  uint64_t flags0 = 0, flags1 = 0;   // matches coded, and flag-1 literals
  uint64_t matchedBytes = 0;
  uint64_t extraRowPlacements = 0;  // brain 2 placed on the last row of its square grid
  uint64_t subnormalCounts = 0;     // counts stored as subnormal floats
  uint64_t transformed = 0;         // call operands the transform changed
  uint64_t blocks = 0;
  reffloat::SplitCounts splits;
};

// `name` is the input name as typed: stored from 0.6c on, its extension picks the profile and
// (from 0.7 on) the call transform. `block` is the block length, 67,108,864 in the format.
std::vector<uint8_t> compress(Release rel, const std::vector<uint8_t>& data,
                              const std::string& name, const Settings& settings,
                              Stats* stats = nullptr, uint32_t block = 67108864);

// The replay length after a flush at block position `pos` with brain 1's `memsize`.
uint32_t replayLength(uint32_t memsize, uint32_t pos);

}  // namespace kesto::ref06b07b
