// A slow, plain model of the kesto08c, kesto08d, kesto08e and kesto09 compressors on exact
// arithmetic (exact_real.h): every extended-precision sum, product and quotient is its exact value
// rounded once to a 64-bit significand, every stored count rounded once more to a float. It is
// written apart from gen08c_09/ and core/, so an archive comparison catches a rule that the real
// encoder and decoder both get wrong. One function builds the whole archive: header, stored name,
// profile byte and the coded stream with its three flush bytes.
//
// Both brains live in one node space: brain 1's pool from index 0, brain 2's pool after it, so a
// link of 0.9's brain 2 into brain 1's graph is an ordinary index.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kesto::ref08c_09 {

enum class Release { k08c, k08d, k08e, k09 };

const char* programName(Release r);

// The command-line values that shape the archive.
struct Settings {
  int memsize = 2;
  int limit = 1;
  int LZ = 0;    // 1: LZP stage on
  int avan = 0;  // LZ step, used only when LZ is 1
};

// One brain's pool limits, in slots, for a pool of S bytes.
struct PoolLimits {
  uint32_t maxbranch;  // hard limit
  uint32_t limbra;     // soft limit at the start
  uint32_t addbra;     // its step
};
PoolLimits poolLimits(Release r, uint32_t poolBytes);

// The counts of the clone that the learning step makes when it leaves node s (counts s0, s1) by
// bit y towards a node with counts t0, t1 under the margin flimit, or nullopt when the count tests
// refuse (pool limits aside).
std::optional<std::pair<float, float>> cloneCounts(float s0, float s1, int y, float t0, float t1,
                                                   float flimit);

// xmid of the coder's split of the range [x1, x2] for the probability p1 / (p0 + p1).
uint32_t split(Release r, uint32_t x1, uint32_t x2, float p0, float p1);

// The bits brain 2 codes for a decision of R steps (R = 0: a literal follows).
std::vector<int> decisionBits(Release r, uint32_t R);

// The profile chosen for a first block and an input name.
int detect(Release r, const std::vector<uint8_t>& firstBlock, const std::string& name);

// What the model saw while compressing, for tests that must know a rule was exercised.
struct BrainStats {
  uint64_t clones = 0;
  uint64_t refused = 0;             // count tests held but the pool limits stopped the clone
  std::vector<uint32_t> softMoves;  // the soft limit's new values, in order
  float flimit = 0;                 // the margin at the end
  uint32_t addrb = 0;               // the pool cursor at the end
  uint32_t limbra = 0;              // the soft limit at the end
};

struct Stats {
  int profile = -1;
  uint64_t blocks = 0;
  BrainStats brain1, brain2;
  std::map<uint32_t, uint64_t> decisions;  // decisions coded, by R (0: a literal follows)
  uint64_t literals = 0;                   // literal bytes, whatever preceded them
  uint64_t matchedBytes = 0;
  uint64_t transformed = 0;  // call operands whose value the forward transform changed
  uint32_t maxHash = 0;      // largest table index used
  uint32_t maxStart = 0;     // largest brain-2 start slot used
  // 0.9's shared node space: brain-2 steps taken in brain 1's nodes, brain-2 clones hung onto
  // brain 1's nodes, and brain-1 steps that passed through one of brain 2's clones.
  uint64_t brain2InBrain1 = 0, brain2LinksIntoBrain1 = 0, brain1ThroughBrain2 = 0;
  // The first units of the file with LZ on.
  struct Unit {
    uint32_t pos;    // block position
    uint32_t rc1;    // table index
    uint32_t entry;  // the table's entry there: candidate position + 1, or 0
    int64_t start;   // brain 2's start slot, or -1 when the candidate was not used
    bool operator==(const Unit& o) const {
      return pos == o.pos && rc1 == o.rc1 && entry == o.entry && start == o.start;
    }
  };
  std::vector<Unit> firstUnits;
};

std::vector<uint8_t> compress(Release r, const std::vector<uint8_t>& data, const std::string& name,
                              const Settings& settings, Stats* stats = nullptr);

}  // namespace kesto::ref08c_09
