/*
 * Collects the releases in one constant table and turns each release class into a row of plain
 * data and function pointers, so callers can run a generation without naming its class. Lookups
 * hand out pointers into that table, which stays unchanged for the whole run. acceptedRanges()
 * feeds altered standard words back into a row's own argument check, using splitArgs() to turn the
 * table's strings into word lists.
 */
#include "registry/registry.h"

#include "gen02_04/release.h"
#include "gen05b_06/release.h"
#include "gen06b_07b/release.h"
#include "gen08_08b/release.h"
#include "gen08c_09/release08.h"
#include "gen08c_09/release09.h"
#include "gen09b/release.h"
#include "gen10/release10.h"

namespace kesto {

namespace {

template <class R>
constexpr ReleaseRow row(std::string_view program, std::string_view standard,
                         std::string_view seed, std::string_view other = {}) {
  // Values are positional and must follow ReleaseRow's member order: seeds come before standard
  // there, although the parameters take standard first. Swapping release and program would still
  // compile.
  return ReleaseRow{R::kName,
                    program,
                    &compressInMemory<R>,
                    &restoreInMemory<R>,
                    &probeHeader<R>,
                    {seed, other},
                    standard,
                    R::kSizeBytes,
                    &compressStream<R>,
                    &restoreStream<R>,
                    &compressPool<R>,
                    R::kStoresName,
                    &R::wordRanges,
                    &compressAccepts<R>};
}

using gen02_04::SingleBrainRelease;
using gen05b_06::TwoBrainRelease;

// Words differ by generation: kesto05b takes memory in bytes and kesto06 in millions of bytes, so
// 256000000 and 256 name the same size. For kesto06, "c 8 2 1 4" is limit 2 with LZ on at step 4.
// kesto10 takes only a memory word, and 55 is its parser's minimum.
constexpr ReleaseRow kRows[] = {
    // program    standard settings     seeds for the fuzzer
    row<SingleBrainRelease<gen02_04::Gen02>>("kesto02", "c 5 1 3", "c 0 1 0"),
    row<SingleBrainRelease<gen02_04::Gen03>>("kesto03", "c 5 1 3", "c 0 2 1"),
    row<SingleBrainRelease<gen02_04::Gen03a>>("kesto03a", "c 5 1 3", "c 0 1 0"),
    row<SingleBrainRelease<gen02_04::Gen04>>("kesto04", "c 5 0 3", "c 0 0 0"),
    row<TwoBrainRelease<gen05b_06::Gen05b>>("kesto05b", "c 256000000 2 4 0", "c 8000000 2 3 1 4",
                                            "c 1000000 1 1 0"),
    row<TwoBrainRelease<gen05b_06::Gen06>>("kesto06", "c 256 2 0", "c 8 2 1 4", "c 1 1 0"),
    row<gen06b_07b::Release06b>("kesto06b", "c 256 2 0", "c 8 2 1 4", "c 1 1 0"),
    row<gen06b_07b::Release06c>("kesto06c", "c 256 2 0", "c 8 2 1 4", "c 1 1 0"),
    row<gen06b_07b::Release07>("kesto07", "c 256 2 0", "c 8 2 1 4", "c 1 1 0"),
    row<gen06b_07b::Release07b>("kesto07b", "c 256 2 0", "c 8 2 1 4", "c 4 4 0"),
    row<gen08_08b::Release08>("kesto08", "c 256 2 0", "c 8 2 1 3", "c 2 1 0"),
    row<gen08_08b::Release08b>("kesto08b", "c 256 2 0", "c 8 2 1 3", "c 2 1 0"),
    row<gen08c_09::Release08c>("kesto08c", "c 256 2 0", "c 8 2 1 3", "c 2 1 0"),
    row<gen08c_09::Release08d>("kesto08d", "c 256 2 0", "c 8 2 1 3", "c 2 1 0"),
    row<gen08c_09::Release08e>("kesto08e", "c 256 2 0", "c 8 2 1 3", "c 2 1 0"),
    row<gen08c_09::Release09>("kesto09", "c 256 2 0", "c 8 2 1 3", "c 2 1 0"),
    row<gen09b::Release09b>("kesto09b", "c 256 2 1 1", "c 8 2 1 3", "c 3 1 0"),
    row<gen10::Release10>("kesto10", "c 256", "c 55"),
};

}  // namespace

ReleaseTable releases() { return ReleaseTable{std::begin(kRows), std::end(kRows)}; }

const ReleaseRow* findRelease(std::string_view name) {
  for (const ReleaseRow& r : kRows)
    if (r.program == name || r.release == name) return &r;
  return nullptr;
}

std::vector<WordRange> acceptedRanges(const ReleaseRow& row) {
  std::vector<WordRange> ranges = row.wordRanges();
  std::vector<std::string> words = splitArgs(row.standard);
  // Changes only the memory word, words[1], since words[0] is "c"; ranges has no entry for "c", so
  // there the same word is the front.
  auto takes = [&](int64_t memory) {
    words[1] = std::to_string(memory);
    return row.accepts(words);
  };
  // A pool check refuses only sizes near the ends (too small to code, or a product that wraps
  // to nearly nothing), so the walks are short.
  WordRange& memory = ranges.front();
  while (memory.min < memory.max && !takes(memory.min)) ++memory.min;
  while (memory.max > memory.min && !takes(memory.max)) --memory.max;
  return ranges;
}

std::vector<std::string> splitArgs(std::string_view args) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < args.size()) {
    const size_t blank = args.find(' ', at);
    // Without a further blank the word runs to the end, and at becomes size + 1, which ends the
    // loop. A run of blanks gives end == at and adds no empty word.
    const size_t end = blank == std::string_view::npos ? args.size() : blank;
    if (end > at) words.emplace_back(args.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

}  // namespace kesto
