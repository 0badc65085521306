// The uncontended acquire and release of the lock this program was linked
// with, one program per lock, so that each lock's own cost stands beside the
// contention it shows in lockbench's runs.
#include "common/RunState.h"

#include <benchmark/benchmark.h>

namespace {

void LockPair(benchmark::State& State) {
  InitialiseLock(&BufferLock);
  for (auto _ : State) {
    AcquireLock(&BufferLock);
    ReleaseLock(&BufferLock);
  }
  DestroyLock(&BufferLock);
}

} // namespace

BENCHMARK(LockPair)->Name("LockPair/" LOCKBENCH_LOCK_NAME);
BENCHMARK_MAIN();
