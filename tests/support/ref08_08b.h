// A slow, plain model of the kesto08 and kesto08b compressors on exact arithmetic, beside the model
// of their successors (ref08c_09.h), whose coder split, decision code and pool limits they share,
// as they share the node space, the coder and the learning step (ref_pair.h); everything that
// differs is here. Every extended-precision value is its exact value rounded once to a 64-bit
// significand, every stored count rounded once more to a float. Written apart from gen08c_09/,
// gen08_08b/ and core/, so an archive comparison catches a rule that the real encoder and
// decoder both get wrong. One function builds the whole archive: header, stored name and the
// coded stream with its three flush bytes.
//
// Both brains live in one node space, brain 1's pool from index 0 and brain 2's after it; they
// share no node here, so the space is only bookkeeping.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ref08c_09.h"

namespace kesto::ref08_08b {

enum class Release { k08, k08b };

const char* programName(Release r);

// The command-line values that shape the archive, whole 32-bit values as the header stores them.
struct Settings {
  uint32_t memsize = 2;
  uint32_t limit = 1;
  uint32_t LZ = 0;    // 1: LZP stage on
  uint32_t avan = 0;  // LZ step, used only when LZ is 1
};

// The clone that the learning step makes when it leaves node s (counts s0, s1) by bit y towards a
// node with counts t0, t1 under the margin flimit, with each release's first test; nullopt when the
// count tests refuse (pool limits aside).
std::optional<std::pair<float, float>> cloneCounts(Release r, float s0, float s1, int y, float t0,
                                                   float t1, float flimit);

// The profile row chosen for a name (0: the defaults, 1 "log" ... 11 "iso", in the table's order)
// and the type name it prints ("" for none).
int detect(const std::string& name);
const char* typeName(int row);

// What a brain saw, as in the successors' model.
using BrainStats = ref08c_09::BrainStats;

struct Stats {
  int profile = -1;
  uint64_t blocks = 0;
  BrainStats brain1, brain2;
  std::map<uint32_t, uint64_t> decisions;  // decisions coded, by R (0: a literal follows)
  uint64_t literals = 0;
  uint64_t matchedBytes = 0;
  uint64_t matchClones = 0;  // brain-1 clones made while walking a match's bytes (0.8)
  uint64_t transformed = 0;  // call operands whose value the forward transform changed
  // The first units of the first block with LZ on.
  struct Unit {
    uint32_t pos;    // block position
    int64_t rc1;     // table index, or -1 for the block's first three positions (no lookup)
    uint32_t entry;  // the table's entry there: candidate position + 1, or 0
    int64_t start;   // brain 2's start slot, or -1 when no candidate was used
    bool operator==(const Unit& o) const {
      return pos == o.pos && rc1 == o.rc1 && entry == o.entry && start == o.start;
    }
  };
  std::vector<Unit> firstUnits;
  // Brain 1's pool around the walk along the file's first match: 0.8b leaves it as it was, 0.8
  // learns the match's bits (each raises one count by 1) and may clone.
  struct AfterMatch {
    uint32_t length = 0;  // 0: no match
    uint64_t clonesBefore = 0, clonesAfter = 0;
    double countsBefore = 0, countsAfter = 0;  // all counts of brain 1's pool, summed
  } firstMatch;
};

std::vector<uint8_t> compress(Release r, const std::vector<uint8_t>& data, const std::string& name,
                              const Settings& settings, Stats* stats = nullptr);

}  // namespace kesto::ref08_08b
