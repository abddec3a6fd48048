// Cost of one coded bit on book1 (or another file), and what the memory system alone costs for
// the same work.
//
//   per_bit_benchmark [--file=PATH] [Google Benchmark flags]     (--book1=PATH: the same)
//
// With --benchmark_repetitions=N the closing summary takes each row's median of the N runs.
//
// Coding loops (the brain is built before the clock starts; its pool pages are first touched
// while coding, as in the programs):
//   Gen02/encode        gen02_04::encodeBody of release 0.2 (float brain, 12-bit coder), 256 MB pool
//   Gen02/local         the same loop with the brain's state copied to a local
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
// After the run a summary gives each loop's nanoseconds per bit as a multiple of the chase, and
// each family's coding loops as multiples of its own walk.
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
#include "core/large_area.h"
#include "gen02_04/bit_model.h"
#include "gen02_04/brain.h"
#include "gen02_04/codec.h"
#include "gen05b_06/codec.h"
#include "gen08c_09/engine.h"
#include "gen08c_09/profiles.h"
#include "gen08c_09/release09.h"
#include "gen09b/settings.h"
#include "gen10/brain.h"
#include "gen10/match.h"
#include "gen10/profiles.h"

namespace {

using Clock = std::chrono::steady_clock;
using Gen02 = gen02_04::Gen02;
using Brain02 = gen02_04::BrainOf<Gen02>;
using Brain10 = gen10::Brain<gen10::Brain10>;
using Stage10 = gen10::MatchStage<gen10::BrainPair<gen10::Brain10>, gen10::Match10, kesto::Coder10>;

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

// Nanoseconds per unit of each reported run of each benchmark (one per repetition), for the
// closing summary; collected by the reporter, as the benchmark function itself also runs for the
// trials that pick the iteration count.
std::map<std::string, std::vector<double>> g_nsPerUnit;

class Collector : public benchmark::ConsoleReporter {
 public:
  // The default console's form: colour on a terminal only, counters as name=value.
  Collector() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const auto it = r.counters.find("ns/bit");
      if (r.run_type == Run::RT_Iteration && !r.error_occurred && it != r.counters.end())
        g_nsPerUnit[r.run_name.function_name].push_back(it->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void finish(benchmark::State& state, double seconds, double units) {
  const double n = units * static_cast<double>(state.iterations());
  state.counters["ns/bit"] = benchmark::Counter(seconds * 1e9 / n);
}

// The median of a benchmark's runs (the upper one of an even count), 0 when it did not run.
double median(const std::string& key) {
  const auto it = g_nsPerUnit.find(key);
  if (it == g_nsPerUnit.end()) return 0;
  std::vector<double> v = it->second;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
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
  std::vector<uint8_t> archive;
  archive.reserve(own.size());
  kesto::ByteWriter out(&archive);
  for (uint8_t c : data) {
    for (int i = 7; i >= 0; --i) {
      visits.push_back(node());
      kesto::encodeBit(coder, out, model, (c >> i) & 1);
    }
    afterByte();
  }
  coder.flush(out);
  out.finish();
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
  std::vector<uint8_t> archive;
  archive.reserve(data.size());
  kesto::ByteWriter out(&archive);
  kesto::ByteReader in(data.data(), data.size(), "book1");
  kesto::Progress quiet = kesto::Progress::quiet();
  gen02_04::encodeBody(header02(data.size()), in, out, brain, quiet);
  out.finish();
  return archive;
}

// encodeBody's loop with the brain's state in a local, stored back at the end: the cursor, the
// current node and the limits need not be reloaded after every node store.
std::vector<uint8_t> encode02Local(const std::vector<uint8_t>& data, Brain02& brain) {
  std::vector<uint8_t> archive;
  archive.reserve(data.size());
  kesto::ByteWriter out(&archive);
  kesto::Progress quiet = kesto::Progress::quiet();
  kesto::ArithmeticCoder<Gen02::Coder> coder;
  Brain02::State s = brain.state();
  uint32_t done = 0;
  for (uint8_t c : data) {
    for (int i = 7; i >= 0; --i) {
      const int y = (c >> i) & 1;
      s.split(coder);
      coder.narrow(y);
      s.update(y, static_cast<uint32_t>(coder.shifted), done);
      coder.shift(out);
    }
    ++done;
    quiet.check(done, coder.shifted);
  }
  brain.state() = s;
  coder.flush(out);
  out.finish();
  return archive;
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

template <std::vector<uint8_t> (*Encode)(const std::vector<uint8_t>&, Brain02&)>
void BM_Gen02Encode(benchmark::State& state) {
  const std::vector<uint8_t>& data = book1();
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Brain02 brain(kPool02, kLimit02, kFactor02);
    state.ResumeTiming();
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(Encode(data, brain));
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  finish(state, secs, 8.0 * data.size());
}
void BM_Gen02EncodeBody(benchmark::State& state) {
  BM_Gen02Encode<encode02>(state);
}
void BM_Gen02EncodeLocal(benchmark::State& state) {
  static const bool same = [] {
    auto a = std::make_unique<Brain02>(kPool02, kLimit02, kFactor02);
    auto b = std::make_unique<Brain02>(kPool02, kLimit02, kFactor02);
    return encode02Local(book1(), *a) == encode02(book1(), *b);
  }();
  if (!same) {
    state.SkipWithError("the local-state loop does not code like encodeBody");
    return;
  }
  BM_Gen02Encode<encode02Local>(state);
}

// decodeBody restoring encodeBody's archive of book1; a restore that differs is an error.
void BM_Gen02Decode(benchmark::State& state) {
  const std::vector<uint8_t>& data = book1();
  const std::vector<uint8_t>& archive = archive02();
  std::vector<uint8_t> restored;
  restored.reserve(data.size());
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Brain02 brain(kPool02, kLimit02, kFactor02);
    restored.clear();
    state.ResumeTiming();
    auto t0 = Clock::now();
    {
      kesto::ByteReader in(archive.data(), archive.size(), "book1.kst");
      kesto::ByteWriter out(&restored);
      kesto::Progress quiet = kesto::Progress::quiet();
      gen02_04::decodeBody(header02(data.size()), in, out, brain, quiet);
      out.finish();
    }
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
    if (restored != data) {
      state.SkipWithError("gen02 restore differs from book1");
      return;
    }
  }
  finish(state, secs, 8.0 * data.size());
}

// --- gen10 ------------------------------------------------------------------------------------

gen10::MatchParams literalOnly() { return gen10::MatchParams{}; }

const gen10::TypeProfile& profile10() {
  const std::vector<uint8_t>& data = book1();
  return gen10::kProfiles[gen10::kProfileTable.detectf(data.data(), data.size(), "")];
}

gen10::MatchParams profileParams() {
  const gen10::TypeProfile& tp = profile10();
  gen10::MatchParams m;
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
                              const gen10::MatchParams& m) {
  std::vector<uint8_t> archive;
  archive.reserve(data.size());
  kesto::ByteWriter out(&archive);
  kesto::ArithmeticCoder<kesto::Coder10> coder;
  gen10::Progress progress;
  progress.step = data.size();
  stage.encodeBlock(brain.state(), coder, out, data.data(), static_cast<uint32_t>(data.size()), m,
                    progress);
  coder.flush(out);
  out.finish();
  return archive;
}

// Gen10/literal's archive of book1 (match stage off).
const std::vector<uint8_t>& archive10() {
  static const std::vector<uint8_t> archive = [] {
    auto brain = std::make_unique<Brain10>(gen10::poolBytes(kMemsize10));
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
    auto brain = std::make_unique<Brain10>(gen10::poolBytes(kMemsize10));
    thresholds(*brain);
    gen10::BrainState<gen10::Brain10>& s = brain->state();
    kesto::ArithmeticCoder<kesto::Coder10> coder;
    gen10::IntegerModel<gen10::Brain10, gen10::kLiteral, false> model(s, s.wizard);
    return recordWalk("gen10", own, coder, model, [&] { return model.node(); }, kNothing);
  }();
  return visits;
}

void runGen10(benchmark::State& state, const gen10::MatchParams& m) {
  const std::vector<uint8_t>& data = book1();
  Stage10 stage;
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Brain10 brain(gen10::poolBytes(kMemsize10));
    thresholds(brain);
    state.ResumeTiming();
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(encode10(data, brain, stage, m));
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  finish(state, secs, 8.0 * data.size());
}

void BM_Gen10Literal(benchmark::State& state) { runGen10(state, literalOnly()); }
void BM_Gen10Profile(benchmark::State& state) { runGen10(state, profileParams()); }

// The block loop restoring Gen10/literal's archive of book1 (match stage off).
void BM_Gen10LiteralDecode(benchmark::State& state) {
  const std::vector<uint8_t>& data = book1();
  const std::vector<uint8_t>& archive = archive10();
  Stage10 stage;
  std::vector<uint8_t> restored(data.size());
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Brain10 brain(gen10::poolBytes(kMemsize10));
    thresholds(brain);
    std::fill(restored.begin(), restored.end(), 0);
    state.ResumeTiming();
    auto t0 = Clock::now();
    {
      kesto::ByteReader in(archive.data(), archive.size(), "book1.kst");
      kesto::ArithmeticCoder<kesto::Coder10> coder;
      coder.start(in);
      gen10::Progress progress;
      progress.step = data.size();
      stage.decodeBlock(brain.state(), coder, in, restored.data(),
                        static_cast<uint32_t>(data.size()), literalOnly(), progress);
    }
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
    if (restored != data) {
      state.SkipWithError("gen10 restore differs from book1");
      return;
    }
  }
  finish(state, secs, 8.0 * data.size());
}

// --- gen09b ---------------------------------------------------------------------------------

// The literal path of 0.9B: 1.0's block loop over its own brain traits and coder; "c 256 2 ..."
// sets the literal clone threshold to 2 count units.
using Brain09b = gen10::Brain<gen09b::Brain09b>;
using Stage09b = gen10::MatchStage<gen10::BrainPair<gen09b::Brain09b>, gen09b::Match09b,
                                   gen09b::Coder>;
constexpr int32_t kLimit09b = 2;

std::unique_ptr<Brain09b> brain09b() {
  auto brain = std::make_unique<Brain09b>(gen10::poolBytes(kMemsize10));
  brain->setThresholds(kLimit09b * gen09b::Brain09b::kFct, gen09b::Brain09b::kFct);
  return brain;
}

std::vector<uint8_t> encode09b(const std::vector<uint8_t>& data, Brain09b& brain,
                               Stage09b& stage) {
  std::vector<uint8_t> archive;
  archive.reserve(data.size());
  kesto::ByteWriter out(&archive);
  kesto::ArithmeticCoder<gen09b::Coder> coder;
  kesto::Progress quiet = kesto::Progress::quiet();
  stage.encodeBlock(brain.state(), coder, out, data.data(), static_cast<uint32_t>(data.size()),
                    gen09b::MatchParams{}, quiet);
  coder.flush(out);
  out.finish();
  return archive;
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
    gen10::BrainState<gen09b::Brain09b>& s = brain->state();
    kesto::ArithmeticCoder<gen09b::Coder> coder;
    gen10::IntegerModel<gen09b::Brain09b, gen10::kLiteral, false> model(s, s.wizard);
    return recordWalk("gen09b", own, coder, model, [&] { return model.node(); }, kNothing);
  }();
  return visits;
}

void BM_Gen09bLiteral(benchmark::State& state) {
  const std::vector<uint8_t>& data = book1();
  Stage09b stage;
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto brain = brain09b();
    state.ResumeTiming();
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(encode09b(data, *brain, stage));
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  finish(state, secs, 8.0 * data.size());
}

void BM_Gen09bLiteralDecode(benchmark::State& state) {
  const std::vector<uint8_t>& data = book1();
  const std::vector<uint8_t>& archive = archive09b();
  Stage09b stage;
  std::vector<uint8_t> restored(data.size());
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto brain = brain09b();
    std::fill(restored.begin(), restored.end(), 0);
    state.ResumeTiming();
    auto t0 = Clock::now();
    {
      kesto::ByteReader in(archive.data(), archive.size(), "book1.kst");
      kesto::ArithmeticCoder<gen09b::Coder> coder;
      coder.start(in);
      kesto::Progress quiet = kesto::Progress::quiet();
      stage.decodeBlock(brain->state(), coder, in, restored.data(),
                        static_cast<uint32_t>(data.size()), gen09b::MatchParams{}, quiet);
    }
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
    if (restored != data) {
      state.SkipWithError("gen09b restore differs from book1");
      return;
    }
  }
  finish(state, secs, 8.0 * data.size());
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
  std::vector<uint8_t> archive;
  archive.reserve(data.size());
  kesto::ByteWriter out(&archive);
  kesto::ByteReader in(data.data(), data.size(), "book1");
  kesto::Progress quiet = kesto::Progress::quiet();
  gen05b_06::encodeBody(header06(data.size()), in, out, session, quiet);
  out.finish();
  return archive;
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

void BM_Gen06Encode(benchmark::State& state) {
  const std::vector<uint8_t>& data = book1();
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = session06();
    state.ResumeTiming();
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(encode06(data, *session));
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  finish(state, secs, 8.0 * data.size());
}

void BM_Gen06Decode(benchmark::State& state) {
  const std::vector<uint8_t>& data = book1();
  const std::vector<uint8_t>& archive = archive06();
  std::vector<uint8_t> restored;
  restored.reserve(data.size());
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = session06();
    restored.clear();
    state.ResumeTiming();
    auto t0 = Clock::now();
    {
      kesto::ByteReader in(archive.data(), archive.size(), "book1.kst");
      kesto::ByteWriter out(&restored);
      kesto::Progress quiet = kesto::Progress::quiet();
      gen05b_06::decodeBody(header06(data.size()), in, out, *session, quiet);
      out.finish();
    }
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
    if (restored != data) {
      state.SkipWithError("gen06 restore differs from book1");
      return;
    }
  }
  finish(state, secs, 8.0 * data.size());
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
  std::vector<uint8_t> archive;
  archive.reserve(data.size());
  kesto::ByteWriter out(&archive);
  kesto::Progress quiet = kesto::Progress::quiet();
  engine.encodeBlock(data.data(), static_cast<uint32_t>(data.size()), out, quiet);
  engine.flush(out);
  out.finish();
  return archive;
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

void BM_Gen09Encode(benchmark::State& state) {
  const std::vector<uint8_t>& data = book1();
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = engine09();
    state.ResumeTiming();
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(encode09(data, *engine));
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  finish(state, secs, 8.0 * data.size());
}

void BM_Gen09Decode(benchmark::State& state) {
  const std::vector<uint8_t>& data = book1();
  const std::vector<uint8_t>& archive = archive09();
  std::vector<uint8_t> restored(data.size());
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = engine09();
    std::fill(restored.begin(), restored.end(), 0);
    state.ResumeTiming();
    auto t0 = Clock::now();
    {
      kesto::ByteReader in(archive.data(), archive.size(), "book1.kst");
      kesto::Progress quiet = kesto::Progress::quiet();
      engine->start(in);
      engine->decodeBlock(restored.data(), static_cast<uint32_t>(data.size()), in, quiet);
    }
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
    if (restored != data) {
      state.SkipWithError("gen09 restore differs from book1");
      return;
    }
  }
  finish(state, secs, 8.0 * data.size());
}

// --- floors -----------------------------------------------------------------------------------

// Replays `visits` in an area of `slots` nodes of type Node. The area holds only zeros, and each
// address adds the word loaded at the previous one, so every load waits for the one before it
// just as the brain's next node waits for ahead[y]. (A node can be visited many times with
// different successors, so the walk cannot be stored as one next-index per node.)
template <class Node>
void replay(benchmark::State& state, const std::vector<uint32_t>& visits, size_t slots) {
  kesto::LargeArea area(slots * sizeof(Node));
  std::memset(area.data(), 0, area.size());  // fault every page in; untouched pages read as one
  const Node* shadow = area.as<Node>();
  // The walk's footprint: the distinct nodes it visits.
  std::vector<bool> seen(slots);
  size_t distinct = 0;
  for (uint32_t v : visits) {
    if (!seen[v]) seen[v] = true, ++distinct;
  }
  state.counters["nodesMB"] = static_cast<double>(distinct * sizeof(Node)) / (1 << 20);
  double secs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    uint32_t z = 0;
    for (uint32_t v : visits) z = shadow[v + z].ahead[0];
    benchmark::DoNotOptimize(z);
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  finish(state, secs, static_cast<double>(visits.size()));
}

// The first touch of the walk's pages: one write into each 4 KiB page of a fresh area that the
// walk visits, in address order. The coding rows pay this in their fresh pools (the clones fill
// the pool in order); the walk's area is faulted in before its clock starts.
template <class Node>
void touch(benchmark::State& state, const std::vector<uint32_t>& visits, size_t slots) {
  constexpr size_t kPage = 4096;
  std::vector<bool> seen(slots * sizeof(Node) / kPage + 1);
  for (uint32_t v : visits) seen[v * sizeof(Node) / kPage] = true;
  double secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto area = std::make_unique<kesto::LargeArea>(slots * sizeof(Node));
    auto* bytes = static_cast<volatile uint8_t*>(area->data());
    state.ResumeTiming();
    auto t0 = Clock::now();
    for (size_t p = 0; p < seen.size(); ++p) {
      if (seen[p]) bytes[p * kPage] = 1;
    }
    secs += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  finish(state, secs, static_cast<double>(visits.size()));
}

// Arg 0: the walk replayed; 1: the first touch of its pages.
template <class Node>
void floorOf(benchmark::State& state, const std::vector<uint32_t>& visits, size_t slots) {
  if (state.range(0) == 0) {
    replay<Node>(state, visits, slots);
  } else {
    touch<Node>(state, visits, slots);
  }
}

void BM_Gen02Floor(benchmark::State& state) {
  floorOf<kesto::FloatNode>(state, walk02(), gen02_04::kGridSlots + kPool02 / 16);
}
void BM_Gen06Floor(benchmark::State& state) {
  floorOf<kesto::FloatNode>(state, walk06(),
                            Brain06::State::areaNodes(gen05b_06::poolBytes<Gen06>(kMemsize06)));
}
void BM_Gen09Floor(benchmark::State& state) {
  floorOf<kesto::FloatNode>(state, walk09(), gen08c_09::poolBytes(kSettings09.memsize) / 16);
}
void BM_Gen09bFloor(benchmark::State& state) {
  floorOf<gen10::Node>(state, walk09b(), gen10::poolFigures(gen10::poolBytes(kMemsize10)).slots);
}
void BM_Gen10Floor(benchmark::State& state) {
  floorOf<gen10::Node>(state, walk10(), gen10::poolFigures(gen10::poolBytes(kMemsize10)).slots);
}

// A random single cycle through every 16-byte slot of a 256 MB pool (plus the 1 MB grid).
constexpr size_t kChaseSlots = gen02_04::kGridSlots + kPool02 / 16;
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

BENCHMARK(BM_Gen02EncodeBody)->Name("Gen02/encode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen02EncodeLocal)->Name("Gen02/local")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen02Decode)->Name("Gen02/decode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen02Floor)->Name("Gen02/walk")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen02Floor)->Name("Gen02/touch")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen06Encode)->Name("Gen06/encode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen06Decode)->Name("Gen06/decode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen06Floor)->Name("Gen06/walk")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen06Floor)->Name("Gen06/touch")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen09Encode)->Name("Gen09/encode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen09Decode)->Name("Gen09/decode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen09Floor)->Name("Gen09/walk")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen09Floor)->Name("Gen09/touch")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen10Literal)->Name("Gen10/literal")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen10Profile)->Name("Gen10/profile")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen10LiteralDecode)
    ->Name("Gen10/literal-decode")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Gen10Floor)->Name("Gen10/walk")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen10Floor)->Name("Gen10/touch")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen09bLiteral)->Name("Gen09b/literal")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen09bLiteralDecode)
    ->Name("Gen09b/literal-decode")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Gen09bFloor)
    ->Name("Gen09b/walk")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Gen09bFloor)
    ->Name("Gen09b/touch")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Chase)->Name("Chase/huge")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Chase)->Name("Chase/small")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--book1=", 8) == 0) g_file = argv[i] + 8;
    else if (std::strncmp(argv[i], "--file=", 7) == 0) g_file = argv[i] + 7;
    else rest.push_back(argv[i]);
  }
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
  for (const auto& row : g_nsPerUnit) {
    const std::string& name = row.first;
    const double ns = median(name);
    std::printf("%-20s %10.2f %12.2f %12.2f\n", name.c_str(), ns, chase > 0 ? ns / chase : 0.0,
                chaseSmall > 0 ? ns / chaseSmall : 0.0);
  }

  // Each family's coding loops against the replay of its own walk.
  struct Family {
    const char* name;
    const char* encode;
    const char* decode;
    const char* walk;
    const char* touch;
  };
  static constexpr Family kFamilies[] = {
      {"0.2 (0.2-0.4)", "Gen02/encode", "Gen02/decode", "Gen02/walk", "Gen02/touch"},
      {"0.6 (0.5b-0.7b)", "Gen06/encode", "Gen06/decode", "Gen06/walk", "Gen06/touch"},
      {"0.9 (0.8-0.9)", "Gen09/encode", "Gen09/decode", "Gen09/walk", "Gen09/touch"},
      {"0.9B literal", "Gen09b/literal", "Gen09b/literal-decode", "Gen09b/walk", "Gen09b/touch"},
      {"1.0 literal", "Gen10/literal", "Gen10/literal-decode", "Gen10/walk", "Gen10/touch"},
  };
  std::printf("\nper family, ns per coded bit and as a multiple of its own walk:\n");
  std::printf("%-18s %8s %8s %8s %8s %12s %12s\n", "", "encode", "decode", "walk", "touch",
              "encode/walk", "decode/walk");
  for (const Family& f : kFamilies) {
    const double enc = median(f.encode), dec = median(f.decode), walk = median(f.walk),
                 touched = median(f.touch);
    if (walk == 0 || (enc == 0 && dec == 0)) continue;  // not run (--benchmark_filter)
    std::printf("%-18s %8.2f %8.2f %8.2f %8.2f %12.2f %12.2f\n", f.name, enc, dec, walk, touched,
                enc / walk, dec / walk);
  }
  return 0;
}
