// What a 4096-column static grid (256 MiB, brain 2 of 0.7) costs at a block start and at a
// rebuild, built lazily and eagerly.
//
//   lazy_grid_benchmark [--book1=PATH] [Google Benchmark flags]
//
//   Grid4096/<kind>/create      createbrain alone: the mapping, and for the eager grid its build
//   Grid4096/<kind>/block/N     createbrain and N bytes of book1 predicted and learned, the first
//                               block of a run
//   Grid4096/<kind>/reblock/N   a rebuild and the same N bytes, in a brain whose pages were
//                               touched by the bytes before (a later block of the same brain)
//   Grid4096/lazy/flush         one rebuild of a lazy grid
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/arithmetic_coder.h"
#include "core/float_brain.h"

namespace {

struct Match53 : kesto::float_brain::FloatBrainTraits {
  using Real = double;
  using Coder = kesto::Coder24d;
  static constexpr float kInitCount = 1.0f;
  using Clone = kesto::float_brain::CloneRuleB;
};
struct Lazy : Match53 {
  using Grid = kesto::float_brain::LazyMatch4096;
};
struct Eager : Match53 {
  using Grid = kesto::float_brain::GridPlace<kesto::Grid<4096, 4096>, false>;
};

constexpr uint32_t kPool = 1u << 24;

std::string g_book1 = KESTO_BOOK1;

const std::vector<uint8_t>& book1() {
  static const std::vector<uint8_t> data = [] {
    std::ifstream f(g_book1, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.empty()) std::fprintf(stderr, "cannot read %s (give --book1=PATH)\n", g_book1.c_str());
    return d;
  }();
  return data;
}

template <class Traits>
double learn(kesto::float_brain::Brain<Traits>& b, size_t n) {
  const std::vector<uint8_t>& data = book1();
  double sum = 0;
  for (size_t k = 0; k < n && k < data.size(); ++k) {
    for (int i = 7; i >= 0; --i) {
      sum += b.p();
      b.update((data[k] >> i) & 1);
    }
  }
  return sum;
}

template <class Traits>
void BM_Create(benchmark::State& state) {
  for (auto _ : state) {
    auto b = std::make_unique<kesto::float_brain::Brain<Traits>>(kPool, 1, 1);
    benchmark::DoNotOptimize(b->node(0));
  }
}

template <class Traits>
void BM_Block(benchmark::State& state) {
  for (auto _ : state) {
    auto b = std::make_unique<kesto::float_brain::Brain<Traits>>(kPool, 1, 1);
    benchmark::DoNotOptimize(learn(*b, state.range(0)));
  }
}

template <class Traits>
void BM_Reblock(benchmark::State& state) {
  auto b = std::make_unique<kesto::float_brain::Brain<Traits>>(kPool, 1, 1);
  learn(*b, book1().size());
  for (auto _ : state) {
    b->flush();
    benchmark::DoNotOptimize(learn(*b, state.range(0)));
  }
}

void BM_LazyFlush(benchmark::State& state) {
  kesto::float_brain::Brain<Lazy> b(kPool, 1, 1);
  learn(b, book1().size());
  for (auto _ : state) {
    b.flush();
    benchmark::DoNotOptimize(b.wizard());
  }
}

BENCHMARK(BM_Create<Lazy>)->Name("Grid4096/lazy/create")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Create<Eager>)->Name("Grid4096/eager/create")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Block<Lazy>)->Name("Grid4096/lazy/block")->Arg(4096)->Arg(65536)->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Block<Eager>)->Name("Grid4096/eager/block")->Arg(4096)->Arg(65536)->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reblock<Lazy>)->Name("Grid4096/lazy/reblock")->Arg(4096)->Arg(65536)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reblock<Eager>)->Name("Grid4096/eager/reblock")->Arg(4096)->Arg(65536)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LazyFlush)->Name("Grid4096/lazy/flush");

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--book1=", 0) == 0) g_book1 = a.substr(8);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
