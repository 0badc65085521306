// A tiny benchmark on Debian's own Google Benchmark: its JSON is what
// lockbench-report json must match, key for key and form for form.
#include <benchmark/benchmark.h>

namespace {

void Increment(benchmark::State& State) {
  int Counter = 0;
  for (auto _ : State)
    benchmark::DoNotOptimize(++Counter);
}

} // namespace

BENCHMARK(Increment)->Repetitions(2)->Iterations(10);
BENCHMARK_MAIN();
