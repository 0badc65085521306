// What the benchmark programs share: the lock pair they time, and a main
// that keeps the process multi-threaded while it runs them.
#pragma once

#include "common/RunState.h"

#include <benchmark/benchmark.h>

#include <future>
#include <thread>

// One uncontended acquire and release of the lock linked in, through
// lockbench's own calls.
inline void LockPair(benchmark::State& State) {
  InitialiseLock(&BufferLock);
  for (auto _ : State) {
    AcquireLock(&BufferLock);
    ReleaseLock(&BufferLock);
  }
  DestroyLock(&BufferLock);
}

// Runs the registered benchmarks as Google Benchmark's main does. glibc takes
// a shortcut without atomic instructions while a process has one thread;
// lockbench never has only one when it measures. An idle second thread keeps
// the locks on the path they take in a run.
inline int RunWithIdleThread(int Count, char** Arguments) {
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
