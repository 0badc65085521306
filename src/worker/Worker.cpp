#include "worker/Worker.h"

// Kept out of line, so that the pass runs this one function everywhere: the
// code the layer benchmark measures. Inlined into the worker's loop, GCC has
// been seen to fold the vector of ones into every addition as a memory
// operand, instead of loading it once per pass as here.
[[gnu::noinline]] void IncrementCounters(Counter* Counters, std::int32_t Size) {
  for (std::int32_t Index = 0; Index < Size; ++Index)
    ++Counters[Index];
}

ThreadResult LOCKBENCH_THREAD_CALL WorkerThread(void* Argument) {
  Counter* const Counters = static_cast<Counter*>(Argument);
  // Fixed for the worker's life; read once, outside the lock.
  const std::int32_t PassCount = RunParameters.PassCount;
  const std::int32_t BufferSize = RunParameters.BufferSize;

  // At the gate: the first acquire is where a new worker waits for the
  // driver. Announced here, outside the loop, so that every pass stays one
  // acquire, the increments, one release and one yield.
  WorkersArrived.fetch_add(1, std::memory_order_release);
  for (std::int32_t Pass = 0; Pass < PassCount; ++Pass) {
    AcquireLock(&BufferLock);
    IncrementCounters(Counters, BufferSize);
    ReleaseLock(&BufferLock);
    YieldTimeSlice();
  }
  return 0;
}
