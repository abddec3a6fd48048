// A slow, plain model of the kesto09b compressor, written apart from gen09b/, gen10/ and core/ so
// that an archive comparison can catch a rule that the real encoder and decoder both get wrong (a
// round trip cannot). One function builds the whole archive: header, stored name, type code and
// the coded stream with its three flush bytes. Nodes live in a plain vector; nothing is optimised.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace kesto::ref09b {

// The command-line values that shape the archive.
struct Settings {
  int memsize = 256;
  int limit = 2;
  int LZ = 0;    // 1: match stage on
  int avan = 0;  // LZ step, used only when LZ is 1
};

// What the model saw while compressing, for tests that must know a rule was exercised.
struct Stats {
  int type = -1;                      // chosen type code
  uint64_t clones = 0;                // clones made, both brains
  uint64_t markerHits = 0;            // growth-marker hits
  uint64_t matchBrainMarkerHits = 0;  // of these, hits made by a match-brain clone
  uint64_t literalUnits = 0;          // units coded as a literal (with or without an attempt)
  uint64_t matchAttempts = 0;         // units where the candidate test passed
  uint64_t matches = 0;               // attempts with R >= 1
  uint64_t transformed = 0;           // E8/E9 operands whose value the forward transform changed
  uint64_t blocks = 0;                // blocks coded
  bool poolExhausted = false;         // the cursor reached its limit
  int32_t literalThreshold = 0;       // final clone threshold of the literal brain
  uint32_t lastSlot = 0;              // allocation cursor at the end
  uint32_t maxHash = 0;               // largest table index used
  // The first units of the file with the match stage on, as (block position, hash), and the
  // first attempts as (block position, candidate, R), for pinning worked examples.
  std::vector<std::pair<uint32_t, uint32_t>> firstHashes;
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> firstAttempts;
};

std::vector<uint8_t> compress(const std::vector<uint8_t>& data, const std::string& name,
                              const Settings& settings, Stats* stats = nullptr);

}  // namespace kesto::ref09b
