// Cost of one coded bit on book1 (or another file), and what the memory system alone costs for
// the same work.
//
//   per_bit_benchmark [--file=PATH] [Google Benchmark flags]     (--book1=PATH: the same)
//
// With --benchmark_repetitions=N the closing summary takes each row's median of the N runs;
// --benchmark_filter=paired runs only the per-family ratios.
//
// Coding loops (the brain is built before the clock starts; its pool pages are first touched
// while coding, as in the programs):
//   Gen02/encode        gen02_04::encodeBody of release 0.2 (float brain, 12-bit coder), 256 MB
//                       pool
//   Gen02/decode        gen02_04::decodeBody restoring that archive
//   Gen10/literal       gen10 block loop with the match stage off: every byte is 8 literal bits
//   Gen10/profile       gen10 block loop with book1's own type profile (matches on); per input bit
//   Gen10/literal-decode  the block loop restoring Gen10/literal's archive
//   Gen09b/literal, Gen09b/literal-decode  the same block loop over 0.9B's brain and coder
//                       (limit 2), match stage off
//   Gen06/encode, Gen06/decode  gen05b_06::encodeBody / decodeBody of release 0.6 as bench/run
//                       runs it ("c 256 2 0": two float brains, LZP off, so brain 1 codes every
//                       bit), the family of 0.5b to 0.7b
//   Gen09/encode, Gen09/decode  the float pair of release 0.9 in its engine, "c 256 2 0" (LZP off:
//                       brain 1 codes every bit), the family of 0.8 to 0.9
// Floors:
//   */walk              the node visits of the coding loop, recorded once, replayed as a chain of
//                       loads in an area of the same layout and size: no arithmetic, no stores
//   */touch             the first touch of the pages that walk visits, in a fresh area: what
//                       the coding rows pay for their fresh pools and the walk does not
//   Chase/huge|small    random cyclic pointer chase over 16-byte slots of a 256 MB pool, with
//                       MADV_HUGEPAGE and with MADV_NOHUGEPAGE
// Ratios:
//   */paired            a family's encode, walk and decode in turn, one run each per round, for
//                       a few rounds: the median ratios encode/walk and decode/walk of a round.
//                       Under a changing load (a shared machine) these hold better than the
//                       ratios of the rows' medians, measured at different times.
// After the run a summary gives each loop's nanoseconds per bit as a multiple of the chase, and
// a line per family with its coding loops as multiples of its own walk, both ways.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/arithmetic_coder.h"
#include "core/bit_coding.h"
#include "core/byte_io.h"
#include "core/float_brain.h"
#include "core/integer_brain.h"
#include "core/large_area.h"
#include "core/match_stage.h"
#include "gen02_04/bit_model.h"
#include "gen02_04/codec.h"
#include "gen05b_06/codec.h"
#include "gen08c_09/engine.h"
#include "gen08c_09/profiles.h"
#include "gen08c_09/release09.h"
#include "gen09b/settings.h"
#include "gen10/profiles.h"
#include "gen10/traits.h"

namespace {

using Clock = std::chrono::steady_clock;
using Gen02 = gen02_04::Gen02;
using Brain02 = gen02_04::BrainOf<Gen02>;
using Brain10 = kesto::integer_brain::Brain<gen10::Brain10>;
using Stage10 = kesto::MatchStage<kesto::integer_brain::BrainPair<gen10::Brain10>, gen10::Match10, kesto::Coder10>;

// bench/run's command lines: "c 5 1 3" (2^28-byte pool, limit 1, factor 4) and "c 256".
constexpr uint32_t kPool02 = 1u << 28;
constexpr int kLimit02 = 1, kFactor02 = 4;
constexpr uint32_t kMemsize10 = 256;

std::string g_file = KESTO_BOOK1;

// The file every loop codes: book1 unless --file names another.
const std::vector<uint8_t>& book1() {
  static const std::vector<uint8_t> data = [] {
    std::ifstream f(g_file, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.empty()) {
      std::fprintf(stderr, "cannot read %s (give --file=PATH)\n", g_file.c_str());
      std::exit(1);
    }
    return d;
  }();
  return data;
}

// Every counter of each reported run of each benchmark (one run per repetition), keyed
// "name|counter", for the closing summary; collected by the reporter, as the benchmark functions
// also run for the trials that pick the iteration count.
std::map<std::string, std::vector<double>> g_counters;
constexpr const char* kNsPerBit = "ns/bit";

class Collector : public benchmark::ConsoleReporter {
 public:
  // The default console's form: colour on a terminal only, counters as name=value.
  Collector() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      for (const auto& [counter, value] : r.counters)
        g_counters[r.run_name.function_name + "|" + counter].push_back(value.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void finish(benchmark::State& state, double seconds, double units) {
  const double n = units * static_cast<double>(state.iterations());
  state.counters[kNsPerBit] = benchmark::Counter(seconds * 1e9 / n);
}

// The upper one of an even count; 0 of none.
double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The median of a counter over a benchmark's runs, 0 when it did not run.
double median(const std::string& name, const char* counter = kNsPerBit) {
  const auto it = g_counters.find(name + "|" + counter);
  return it == g_counters.end() ? 0 : medianOf(it->second);
}

// The archive that `body(out, progress)` writes, with room for `expected` bytes, quietly.
template <class Body>
std::vector<uint8_t> codeInto(size_t expected, Body body) {
  std::vector<uint8_t> archive;
  archive.reserve(expected);
  kesto::ByteWriter out(&archive);
  kesto::Progress quiet = kesto::Progress::quiet();
  body(out, quiet);
  out.finish();
  return archive;
}
// Runs a whole-file decoder `body(in, out, progress)` over `archive` into `restored`, quietly.
template <class Body>
void restoreWhole(const std::vector<uint8_t>& archive, std::vector<uint8_t>& restored, Body body) {
  kesto::ByteReader in(archive.data(), archive.size(), "book1.kst");
  kesto::ByteWriter out(&restored);
  kesto::Progress quiet = kesto::Progress::quiet();
  body(in, out, quiet);
  out.finish();
}

// Codes book1 with `model`, bits 7 down to 0 of each byte, recording node() before every bit:
// the node whose counts that bit reads. afterByte() runs after each byte. The recording must give
// `own`, the family's archive from its own coding loop, or the walk would not be the one being
// measured.
template <class Coder, class Model, class NodeOf, class AfterByte>
std::vector<uint32_t> recordWalk(const char* family, const std::vector<uint8_t>& own,
                                 Coder& coder, Model& model, NodeOf node, AfterByte afterByte) {
  const std::vector<uint8_t>& data = book1();
  std::vector<uint32_t> visits;
  visits.reserve(data.size() * 8);
  const std::vector<uint8_t> archive = codeInto(own.size(), [&](kesto::ByteWriter& out,
                                                               kesto::Progress&) {
    for (uint8_t c : data) {
      for (int i = 7; i >= 0; --i) {
        visits.push_back(node());
        kesto::encodeBit(coder, out, model, (c >> i) & 1);
      }
      afterByte();
    }
    coder.flush(out);
  });
  if (archive != own) {
    std::fprintf(stderr, "recorded %s walk does not code like its own loop\n", family);
    std::exit(1);
  }
  return visits;
}
constexpr auto kNothing = [] {};

// --- gen02_04 ---------------------------------------------------------------------------------

gen02_04::Header header02(size_t n) {
  gen02_04::Header h;
  h.filesize = static_cast<uint32_t>(n);
  h.exponent = 28;
  h.limit = kLimit02;
  h.factor = kFactor02;
  return h;
}

std::vector<uint8_t> encode02(const std::vector<uint8_t>& data, Brain02& brain) {
  return codeInto(data.size(), [&](kesto::ByteWriter& out, kesto::Progress& quiet) {
    kesto::ByteReader in(data.data(), data.size(), "book1");
    gen02_04::encodeBody(header02(data.size()), in, out, brain, quiet);
  });
}

const std::vector<uint8_t>& archive02() {
  static const std::vector<uint8_t> archive = [] {
    auto brain = std::make_unique<Brain02>(kPool02, kLimit02, kFactor02);
    return encode02(book1(), *brain);
  }();
  return archive;
}

// The node visited for each coded bit, recorded with encodeBody's own steps.
const std::vector<uint32_t>& walk02() {
  static const std::vector<uint32_t> visits = [] {
    const std::vector<uint8_t>& own = archive02();
    auto brain = std::make_unique<Brain02>(kPool02, kLimit02, kFactor02);
    using Coder = kesto::ArithmeticCoder<Gen02::Coder>;
    Coder coder;
    uint32_t done = 0;
    gen02_04::CountedBrain<Gen02::BrainTraits, Coder> model{*brain, coder, done};
    return recordWalk(
        "gen02", own, coder, model, [&] { return brain->wizard(); }, [&] { ++done; });
  }();
  return visits;
}

// --- gen10 ------------------------------------------------------------------------------------

kesto::MatchParams literalOnly() { return kesto::MatchParams{}; }

const gen10::TypeProfile& profile10() {
  const std::vector<uint8_t>& data = book1();
  return gen10::kProfiles[gen10::kProfileTable.detectf(data.data(), data.size(), "")];
}

kesto::MatchParams profileParams() {
  const gen10::TypeProfile& tp = profile10();
  kesto::MatchParams m;
  m.lz = tp.lz == 1;
  m.avan = tp.avan;
  m.lzctx = tp.lzctx;
  m.exeat = tp.exeat;
  return m;
}

void thresholds(Brain10& brain) {
  brain.setThresholds(profile10().multiplier * gen10::Brain10::kFct, gen10::Brain10::kFct);
}

std::vector<uint8_t> encode10(const std::vector<uint8_t>& data, Brain10& brain, Stage10& stage,
                              const kesto::MatchParams& m) {
  return codeInto(data.size(), [&](kesto::ByteWriter& out, kesto::Progress&) {
    kesto::ArithmeticCoder<kesto::Coder10> coder;
    kesto::Progress progress;
    progress.step = data.size();
    stage.encodeBlock(brain.state(), coder, out, data.data(), static_cast<uint32_t>(data.size()),
                      m, progress);
    coder.flush(out);
  });
}

// Gen10/literal's archive of book1 (match stage off).
const std::vector<uint8_t>& archive10() {
  static const std::vector<uint8_t> archive = [] {
    auto brain = std::make_unique<Brain10>(kesto::integer_brain::poolBytes(kMemsize10));
    thresholds(*brain);
    auto stage = std::make_unique<Stage10>();
    return encode10(book1(), *brain, *stage, literalOnly());
  }();
  return archive;
}

// The literal brain's visits with the match stage off, recorded with the block loop's steps.
const std::vector<uint32_t>& walk10() {
  static const std::vector<uint32_t> visits = [] {
    const std::vector<uint8_t>& own = archive10();
    auto brain = std::make_unique<Brain10>(kesto::integer_brain::poolBytes(kMemsize10));
    thresholds(*brain);
    kesto::integer_brain::BrainState<gen10::Brain10>& s = brain->state();
    kesto::ArithmeticCoder<kesto::Coder10> coder;
    kesto::integer_brain::IntegerModel<gen10::Brain10, kesto::integer_brain::kLiteral, false> model(s, s.wizard);
    return recordWalk("gen10", own, coder, model, [&] { return model.node(); }, kNothing);
  }();
  return visits;
}

// --- gen09b ---------------------------------------------------------------------------------

// The literal path of 0.9B: 1.0's block loop over its own brain traits and coder; "c 256 2 ..."
// sets the literal clone threshold to 2 count units.
using Brain09b = kesto::integer_brain::Brain<gen09b::Brain09b>;
using Stage09b = kesto::MatchStage<kesto::integer_brain::BrainPair<gen09b::Brain09b>, gen09b::Match09b,
                                   gen09b::Coder>;
constexpr int32_t kLimit09b = 2;

std::unique_ptr<Brain09b> brain09b() {
  auto brain = std::make_unique<Brain09b>(kesto::integer_brain::poolBytes(kMemsize10));
  brain->setThresholds(kLimit09b * gen09b::Brain09b::kFct, gen09b::Brain09b::kFct);
  return brain;
}

std::vector<uint8_t> encode09b(const std::vector<uint8_t>& data, Brain09b& brain,
                               Stage09b& stage) {
  return codeInto(data.size(), [&](kesto::ByteWriter& out, kesto::Progress& quiet) {
    kesto::ArithmeticCoder<gen09b::Coder> coder;
    stage.encodeBlock(brain.state(), coder, out, data.data(), static_cast<uint32_t>(data.size()),
                      gen09b::MatchParams{}, quiet);
    coder.flush(out);
  });
}

const std::vector<uint8_t>& archive09b() {
  static const std::vector<uint8_t> archive = [] {
    auto brain = brain09b();
    auto stage = std::make_unique<Stage09b>();
    return encode09b(book1(), *brain, *stage);
  }();
  return archive;
}

// The literal brain's visits, recorded with the block loop's steps.
const std::vector<uint32_t>& walk09b() {
  static const std::vector<uint32_t> visits = [] {
    const std::vector<uint8_t>& own = archive09b();
    auto brain = brain09b();
    kesto::integer_brain::BrainState<gen09b::Brain09b>& s = brain->state();
    kesto::ArithmeticCoder<gen09b::Coder> coder;
    kesto::integer_brain::IntegerModel<gen09b::Brain09b, kesto::integer_brain::kLiteral, false> model(s, s.wizard);
    return recordWalk("gen09b", own, coder, model, [&] { return model.node(); }, kNothing);
  }();
  return visits;
}

// --- gen05b_06: 0.6 -----------------------------------------------------------------------------

// bench/run's "c 256 2 0": brain 1's pool of 256 million bytes, limit 2, the LZP stage off. The
// session holds brain 2, the LZP table and the block buffer as the program's does; with LZP off
// none of them is touched.
using Gen06 = gen05b_06::Gen06;
using Session06 = gen05b_06::Session<Gen06>;
using Brain06 = gen05b_06::Models<Gen06::Brain>::Brain;
constexpr uint32_t kMemsize06 = 256;

gen05b_06::Header header06(size_t n) {
  gen05b_06::Header h;
  h.filesize = static_cast<uint32_t>(n);
  h.memsize = kMemsize06;
  h.limit = 2;
  h.lz = 0;
  return h;
}

std::unique_ptr<Session06> session06() {
  return std::make_unique<Session06>(header06(book1().size()));
}

std::vector<uint8_t> encode06(const std::vector<uint8_t>& data, Session06& session) {
  return codeInto(data.size(), [&](kesto::ByteWriter& out, kesto::Progress& quiet) {
    kesto::ByteReader in(data.data(), data.size(), "book1");
    gen05b_06::encodeBody(header06(data.size()), in, out, session, quiet);
  });
}

const std::vector<uint8_t>& archive06() {
  static const std::vector<uint8_t> archive = [] { return encode06(book1(), *session06()); }();
  return archive;
}

// Brain 1's visits: with LZP off the block loop codes every byte as a literal with it.
const std::vector<uint32_t>& walk06() {
  static const std::vector<uint32_t> visits = [] {
    const std::vector<uint8_t>& own = archive06();
    const gen05b_06::Header h = header06(book1().size());
    auto brain = std::make_unique<Brain06>(gen05b_06::poolBytes<Gen06>(h.memsize),
                                           static_cast<int>(h.limit), 1);
    Brain06::State& model = brain->state();
    gen05b_06::Session<Gen06>::M::Coder coder;
    return recordWalk("gen06", own, coder, model, [&] { return model.wizard(); }, kNothing);
  }();
  return visits;
}

// --- gen08c_09: 0.9 -----------------------------------------------------------------------------

// The engine kesto09 runs, "c 256 2 0": brain 1's pool of 256 million bytes, limit 2, LZP off,
// book1's detected profile. One block: book1 is far below 0.9's block size.
using Engine09 = gen08c_09::FloatEngine<gen08c_09::Release09>;
using Brains09 = gen08c_09::Brains09;
constexpr gen08c_09::Settings kSettings09{256, 2, 0, 0};

std::unique_ptr<Engine09> engine09() {
  const std::vector<uint8_t>& data = book1();
  auto engine = std::make_unique<Engine09>(kSettings09);
  engine->setProfile(gen08c_09::kProfiles09[gen08c_09::kProfileTable09.detectf(
      data.data(), data.size(), "")]);
  return engine;
}

std::vector<uint8_t> encode09(const std::vector<uint8_t>& data, Engine09& engine) {
  return codeInto(data.size(), [&](kesto::ByteWriter& out, kesto::Progress& quiet) {
    engine.encodeBlock(data.data(), static_cast<uint32_t>(data.size()), out, quiet);
    engine.flush(out);
  });
}

const std::vector<uint8_t>& archive09() {
  static const std::vector<uint8_t> archive = [] { return encode09(book1(), *engine09()); }();
  return archive;
}

// Brain 1's visits: with LZP off the stage codes every byte with the pair's block literal model.
const std::vector<uint32_t>& walk09() {
  static const std::vector<uint32_t> visits = [] {
    const std::vector<uint8_t>& own = archive09();
    auto brains = std::make_unique<gen08c_09::FloatBrains<Brains09>>(
        gen08c_09::poolBytes(kSettings09.memsize), false, kSettings09.limit);
    gen08c_09::FloatPair<Brains09> pair(brains->state());
    auto model = pair.blockLiteral<false>();
    kesto::ArithmeticCoder<Brains09::Coder> coder;
    return recordWalk("gen09", own, coder, model, [&] { return model.cursor().wizard; },
                      kNothing);
  }();
  return visits;
}

// --- a family's rows --------------------------------------------------------------------------
//
// A family F gives
//   Run                      what one coding run builds before its clock starts (brain, pool)
//   fresh()                  -> std::unique_ptr<Run>
//   encode(data, run)        -> the archive
//   decode(archive, run, restored)  restores the file into `restored`: appended to an empty
//                            vector when kAppends, else written over one of the file's size
//   archive()                its archive of the file, made once
//   walk(), Node, slots()    its recorded walk and the area it runs in

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

template <class F>
double encodeOnce(benchmark::State& state) {
  state.PauseTiming();
  auto run = F::fresh();
  state.ResumeTiming();
  const auto t0 = Clock::now();
  benchmark::DoNotOptimize(F::encode(book1(), *run));
  return since(t0);
}

// Seconds of one restore, or -1 when it differs from the file.
template <class F>
double decodeOnce(benchmark::State& state, std::vector<uint8_t>& restored) {
  state.PauseTiming();
  auto run = F::fresh();
  if constexpr (F::kAppends) {
    restored.clear();
  } else {
    restored.assign(book1().size(), 0);
  }
  state.ResumeTiming();
  const auto t0 = Clock::now();
  F::decode(F::archive(), *run, restored);
  const double secs = since(t0);
  return restored == book1() ? secs : -1;
}

// Replays `visits` in an area of `slots` nodes of type Node. The area holds only zeros, and each
// address adds the word loaded at the previous one, so every load waits for the one before it
// just as the brain's next node waits for ahead[y]. (A node can be visited many times with
// different successors, so the walk cannot be stored as one next-index per node.)
template <class Node>
class Replay {
 public:
  Replay(const std::vector<uint32_t>& visits, size_t slots)
      : visits_(visits), area_(slots * sizeof(Node)) {
    std::memset(area_.data(), 0, area_.size());  // fault every page in; untouched pages read as one
  }

  double once() const {
    const Node* shadow = area_.as<Node>();
    const auto t0 = Clock::now();
    uint32_t z = 0;
    for (uint32_t v : visits_) z = shadow[v + z].ahead[0];
    benchmark::DoNotOptimize(z);
    return since(t0);
  }

  // The walk's footprint: the distinct nodes it visits, in MB.
  double footprintMB() const {
    std::vector<bool> seen(area_.size() / sizeof(Node));
    size_t distinct = 0;
    for (uint32_t v : visits_) {
      if (!seen[v]) seen[v] = true, ++distinct;
    }
    return static_cast<double>(distinct * sizeof(Node)) / (1 << 20);
  }

 private:
  const std::vector<uint32_t>& visits_;
  kesto::LargeArea area_;
};

template <class F>
void BM_Encode(benchmark::State& state) {
  double secs = 0;
  for (auto _ : state) secs += encodeOnce<F>(state);
  finish(state, secs, 8.0 * book1().size());
}

template <class F>
void BM_Decode(benchmark::State& state) {
  std::vector<uint8_t> restored;
  restored.reserve(book1().size());
  double secs = 0;
  for (auto _ : state) {
    const double once = decodeOnce<F>(state, restored);
    if (once < 0) {
      state.SkipWithError("the restore differs from the file");
      return;
    }
    secs += once;
  }
  finish(state, secs, 8.0 * book1().size());
}

template <class F>
void BM_Walk(benchmark::State& state) {
  const Replay<typename F::Node> walk(F::walk(), F::slots());
  state.counters["nodesMB"] = walk.footprintMB();
  double secs = 0;
  for (auto _ : state) secs += walk.once();
  finish(state, secs, static_cast<double>(F::walk().size()));
}

// The first touch of the walk's pages: one write into each 4 KiB page of a fresh area that the
// walk visits, in address order. The coding rows pay this in their fresh pools (the clones fill
// the pool in order); the walk's area is faulted in before its clock starts.
template <class F>
void BM_Touch(benchmark::State& state) {
  constexpr size_t kPage = 4096;
  const size_t bytes = F::slots() * sizeof(typename F::Node);
  std::vector<bool> seen(bytes / kPage + 1);
  for (uint32_t v : F::walk()) seen[v * sizeof(typename F::Node) / kPage] = true;
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto area = std::make_unique<kesto::LargeArea>(bytes);
    auto* b = static_cast<volatile uint8_t*>(area->data());
    state.ResumeTiming();
    const auto t0 = Clock::now();
    for (size_t p = 0; p < seen.size(); ++p) {
      if (seen[p]) b[p * kPage] = 1;
    }
    secs += since(t0);
  }
  finish(state, secs, static_cast<double>(F::walk().size()));
}

// Encode, walk and decode in turn, one run each per round, so that a change in the machine's
// load between rows does not show as a ratio: the medians of the rounds' ratios. The encode
// before it pushes the walk's area out of the caches, so each round replays the walk once
// untimed first, as the walk row's own runs find it warm.
template <class F>
void BM_Paired(benchmark::State& state) {
  const Replay<typename F::Node> walk(F::walk(), F::slots());
  std::vector<uint8_t> restored;
  restored.reserve(book1().size());
  std::vector<double> ew, dw, ws;
  for (auto _ : state) {
    const double e = encodeOnce<F>(state);
    walk.once();
    const double w = walk.once();
    const double d = decodeOnce<F>(state, restored);
    if (d < 0) {
      state.SkipWithError("the restore differs from the file");
      return;
    }
    ew.push_back(e / w);
    dw.push_back(d / w);
    ws.push_back(w * 1e9 / static_cast<double>(F::walk().size()));
  }
  state.counters["enc/walk"] = medianOf(ew);
  state.counters["dec/walk"] = medianOf(dw);
  state.counters["walk ns/bit"] = medianOf(ws);
}

// --- the families -----------------------------------------------------------------------------


struct Family02 {
  using Run = Brain02;
  using Node = kesto::FloatNode;
  static constexpr bool kAppends = true;
  static std::unique_ptr<Run> fresh() {
    return std::make_unique<Brain02>(kPool02, kLimit02, kFactor02);
  }
  static std::vector<uint8_t> encode(const std::vector<uint8_t>& data, Run& brain) {
    return encode02(data, brain);
  }
  // decodeBody restoring encodeBody's archive.
  static void decode(const std::vector<uint8_t>& archive, Run& brain,
                     std::vector<uint8_t>& restored) {
    restoreWhole(archive, restored, [&](kesto::ByteReader& in, kesto::ByteWriter& out,
                                        kesto::Progress& quiet) {
      gen02_04::decodeBody(header02(book1().size()), in, out, brain, quiet);
    });
  }
  static const std::vector<uint8_t>& archive() { return archive02(); }
  static const std::vector<uint32_t>& walk() { return walk02(); }
  static size_t slots() { return kesto::float_brain::kGridSlots + kPool02 / 16; }
};

struct Family06 {
  using Run = Session06;
  using Node = kesto::FloatNode;
  static constexpr bool kAppends = true;
  static std::unique_ptr<Run> fresh() { return session06(); }
  static std::vector<uint8_t> encode(const std::vector<uint8_t>& data, Run& session) {
    return encode06(data, session);
  }
  static void decode(const std::vector<uint8_t>& archive, Run& session,
                     std::vector<uint8_t>& restored) {
    restoreWhole(archive, restored, [&](kesto::ByteReader& in, kesto::ByteWriter& out,
                                        kesto::Progress& quiet) {
      gen05b_06::decodeBody(header06(book1().size()), in, out, session, quiet);
    });
  }
  static const std::vector<uint8_t>& archive() { return archive06(); }
  static const std::vector<uint32_t>& walk() { return walk06(); }
  static size_t slots() {
    return Brain06::State::areaNodes(gen05b_06::poolBytes<Gen06>(kMemsize06));
  }
};

struct Family09 {
  using Run = Engine09;
  using Node = kesto::FloatNode;
  static constexpr bool kAppends = false;
  static std::unique_ptr<Run> fresh() { return engine09(); }
  static std::vector<uint8_t> encode(const std::vector<uint8_t>& data, Run& engine) {
    return encode09(data, engine);
  }
  static void decode(const std::vector<uint8_t>& archive, Run& engine,
                     std::vector<uint8_t>& restored) {
    kesto::ByteReader in(archive.data(), archive.size(), "book1.kst");
    kesto::Progress quiet = kesto::Progress::quiet();
    engine.start(in);
    engine.decodeBlock(restored.data(), static_cast<uint32_t>(restored.size()), in, quiet);
  }
  static const std::vector<uint8_t>& archive() { return archive09(); }
  static const std::vector<uint32_t>& walk() { return walk09(); }
  static size_t slots() { return gen08c_09::poolBytes(kSettings09.memsize) / 16; }
};

// The integer block loop with the match stage off: a fresh brain per run, one stage for all (with
// the stage off its table is never touched).
template <class Brain, class Stage, class Coder>
struct BlockLoop {
  using Run = Brain;
  using Node = kesto::integer_brain::Node;
  static constexpr bool kAppends = false;
  static Stage& stage() {
    static Stage s;
    return s;
  }
  template <class Params, class Progress>
  static void decodeWith(const std::vector<uint8_t>& archive, Run& brain,
                         std::vector<uint8_t>& restored, const Params& m, Progress& progress) {
    kesto::ByteReader in(archive.data(), archive.size(), "book1.kst");
    kesto::ArithmeticCoder<Coder> coder;
    coder.start(in);
    stage().decodeBlock(brain.state(), coder, in, restored.data(),
                        static_cast<uint32_t>(restored.size()), m, progress);
  }
  static size_t slots() { return kesto::integer_brain::poolFigures(kesto::integer_brain::poolBytes(kMemsize10)).slots; }
};

struct Family10 : BlockLoop<Brain10, Stage10, kesto::Coder10> {
  static std::unique_ptr<Run> fresh() {
    auto brain = std::make_unique<Brain10>(kesto::integer_brain::poolBytes(kMemsize10));
    thresholds(*brain);
    return brain;
  }
  static std::vector<uint8_t> encode(const std::vector<uint8_t>& data, Run& brain) {
    return encode10(data, brain, stage(), literalOnly());
  }
  static void decode(const std::vector<uint8_t>& archive, Run& brain,
                     std::vector<uint8_t>& restored) {
    kesto::Progress progress;
    progress.step = restored.size();
    decodeWith(archive, brain, restored, literalOnly(), progress);
  }
  static const std::vector<uint8_t>& archive() { return archive10(); }
  static const std::vector<uint32_t>& walk() { return walk10(); }
};

struct Family09b : BlockLoop<Brain09b, Stage09b, gen09b::Coder> {
  static std::unique_ptr<Run> fresh() { return brain09b(); }
  static std::vector<uint8_t> encode(const std::vector<uint8_t>& data, Run& brain) {
    return encode09b(data, brain, stage());
  }
  static void decode(const std::vector<uint8_t>& archive, Run& brain,
                     std::vector<uint8_t>& restored) {
    kesto::Progress quiet = kesto::Progress::quiet();
    decodeWith(archive, brain, restored, gen09b::MatchParams{}, quiet);
  }
  static const std::vector<uint8_t>& archive() { return archive09b(); }
  static const std::vector<uint32_t>& walk() { return walk09b(); }
};

// A random single cycle through every 16-byte slot of a 256 MB pool (plus the 1 MB grid).
constexpr size_t kChaseSlots = kesto::float_brain::kGridSlots + kPool02 / 16;
constexpr size_t kChaseSteps = 8u << 20;

const std::vector<uint32_t>& chaseOrder() {
  static const std::vector<uint32_t> order = [] {
    std::vector<uint32_t> o(kChaseSlots);
    std::iota(o.begin(), o.end(), 0u);
    std::shuffle(o.begin(), o.end(), std::mt19937_64(12345));
    return o;
  }();
  return order;
}

size_t hugeKB() {
  std::ifstream f("/proc/self/smaps_rollup");
  std::string key;
  size_t kb = 0;
  while (f >> key) {
    if (key == "AnonHugePages:") {
      f >> kb;
      break;
    }
  }
  return kb;
}

void BM_Chase(benchmark::State& state) {
  const bool huge = state.range(0) != 0;
  const size_t bytes = kChaseSlots * 16;
  const size_t before = hugeKB();
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    state.SkipWithError("mmap failed");
    return;
  }
  ::madvise(p, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  auto* slot = static_cast<kesto::FloatNode*>(p);
  const std::vector<uint32_t>& o = chaseOrder();
  for (size_t i = 0; i < o.size(); ++i) slot[o[i]].ahead[0] = o[(i + 1) % o.size()];
  state.counters["hugeMB"] = static_cast<double>(hugeKB() - std::min(before, hugeKB())) / 1024;
  double secs = 0;
  uint32_t cur = o[0];
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (size_t k = 0; k < kChaseSteps; ++k) cur = slot[cur].ahead[0];
    benchmark::DoNotOptimize(cur);
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  finish(state, secs, kChaseSteps);
  ::munmap(p, bytes);
}

// Gen10/profile: book1's own type profile, matches on; one stage for the row's runs.
void BM_Gen10Profile(benchmark::State& state) {
  Stage10 stage;
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto brain = Family10::fresh();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(encode10(book1(), *brain, stage, profileParams()));
    secs += since(t0);
  }
  finish(state, secs, 8.0 * book1().size());
}

// --- registration and summary -----------------------------------------------------------------

constexpr int kRounds = 7;  // of each paired row

benchmark::internal::Benchmark* timed(benchmark::internal::Benchmark* b) {
  return b->Unit(benchmark::kMillisecond)->UseRealTime();
}

template <class F>
void registerFamily(const std::string& family, const char* encode, const char* decode) {
  timed(benchmark::RegisterBenchmark((family + "/" + encode).c_str(), BM_Encode<F>));
  timed(benchmark::RegisterBenchmark((family + "/" + decode).c_str(), BM_Decode<F>));
  timed(benchmark::RegisterBenchmark((family + "/walk").c_str(), BM_Walk<F>));
  timed(benchmark::RegisterBenchmark((family + "/touch").c_str(), BM_Touch<F>));
  timed(benchmark::RegisterBenchmark((family + "/paired").c_str(), BM_Paired<F>))
      ->Iterations(kRounds);
}

// Each family's rows, as the summary names them.
struct Family {
  const char* name;
  const char* prefix;
  const char* encode;
  const char* decode;
};
constexpr Family kFamilies[] = {
    {"0.2 (0.2-0.4)", "Gen02", "encode", "decode"},
    {"0.6 (0.5b-0.7b)", "Gen06", "encode", "decode"},
    {"0.9 (0.8-0.9)", "Gen09", "encode", "decode"},
    {"1.0 literal", "Gen10", "literal", "literal-decode"},
    {"0.9B literal", "Gen09b", "literal", "literal-decode"},
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--book1=", 8) == 0) g_file = argv[i] + 8;
    else if (std::strncmp(argv[i], "--file=", 7) == 0) g_file = argv[i] + 7;
    else rest.push_back(argv[i]);
  }
  registerFamily<Family02>("Gen02", "encode", "decode");
  registerFamily<Family06>("Gen06", "encode", "decode");
  registerFamily<Family09>("Gen09", "encode", "decode");
  registerFamily<Family10>("Gen10", "literal", "literal-decode");
  timed(benchmark::RegisterBenchmark("Gen10/profile", BM_Gen10Profile));
  registerFamily<Family09b>("Gen09b", "literal", "literal-decode");
  timed(benchmark::RegisterBenchmark("Chase/huge", BM_Chase)->Arg(1));
  timed(benchmark::RegisterBenchmark("Chase/small", BM_Chase)->Arg(0));

  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  const double chase = median("Chase/huge"), chaseSmall = median("Chase/small");
  std::printf("\n%s, ns per coded bit (median of the runs), as a multiple of one random load:\n",
              g_file.c_str());
  std::printf("%-20s %10s %12s %12s\n", "", "ns/bit", "x chase 2MB", "x chase 4KB");
  const std::string nsKey = std::string("|") + kNsPerBit;
  for (const auto& row : g_counters) {
    const std::string& key = row.first;
    if (key.size() <= nsKey.size() || key.compare(key.size() - nsKey.size(), nsKey.size(), nsKey))
      continue;
    const std::string name = key.substr(0, key.size() - nsKey.size());
    const double ns = median(name);
    std::printf("%-20s %10.2f %12.2f %12.2f\n", name.c_str(), ns, chase > 0 ? ns / chase : 0.0,
                chaseSmall > 0 ? ns / chaseSmall : 0.0);
  }

  // Each family's coding loops against the replay of its own walk: the ratio of the rows'
  // medians, and the median ratio of the paired rounds.
  std::printf("\nper family, ns per coded bit and as a multiple of its own walk:\n");
  std::printf("%-16s %7s %7s %7s %6s %11s %11s %11s %11s\n", "", "encode", "decode", "walk",
              "touch", "encode/walk", "decode/walk", "paired e/w", "paired d/w");
  for (const Family& f : kFamilies) {
    const std::string p = std::string(f.prefix) + "/";
    const double enc = median(p + f.encode), dec = median(p + f.decode),
                 walk = median(p + "walk"), touched = median(p + "touch");
    const double pe = median(p + "paired", "enc/walk"), pd = median(p + "paired", "dec/walk");
    if (walk == 0 && pe == 0) continue;  // not run (--benchmark_filter)
    std::printf("%-16s %7.2f %7.2f %7.2f %6.2f %11.2f %11.2f %11.2f %11.2f\n", f.name, enc, dec,
                walk, touched, walk > 0 ? enc / walk : 0.0, walk > 0 ? dec / walk : 0.0, pe, pd);
  }
  return 0;
}
