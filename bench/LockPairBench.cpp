// The uncontended acquire and release of the lock this program was linked
// with, one program per lock, so that each lock's own cost stands beside the
// contention it shows in lockbench's runs.
#include "common/RunState.h"

#include <benchmark/benchmark.h>

#include <future>
#include <thread>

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

// glibc takes a shortcut without atomic instructions while a process has one
// thread; lockbench never has only one when it measures. An idle second
// thread keeps the locks on the path they take in a run.
int main(int Count, char** Arguments) {
  std::promise<void> Finished;
  std::thread Idle([Done = Finished.get_future()]() mutable { Done.wait(); });
  benchmark::Initialize(&Count, Arguments);
  const bool Unrecognised = benchmark::ReportUnrecognizedArguments(Count, Arguments);
  if (!Unrecognised)
    benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Finished.set_value();
  Idle.join();
  return Unrecognised ? 1 : 0;
}
