#include "driver/Benchmark.h"

#include "common/Schedule.h"
#include "driver/Report.h"
#include "worker/Worker.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Zero-filled. calloc refuses a count whose byte size would overflow rather
// than hand out a short buffer.
Counter* ObtainCounters(std::int32_t BufferSize) {
  const std::size_t Count = BufferSize > 0 ? static_cast<std::size_t>(BufferSize) : 1;
  return static_cast<Counter*>(std::calloc(Count, sizeof(Counter)));
}

// Waits, yielding, until Count workers of the measurement stand at the gate.
void AwaitArrivals(std::int32_t Count) {
  while (WorkersArrived.load(std::memory_order_acquire) < Count)
    YieldTimeSlice();
}

[[noreturn]] void EndOnCreationFailure(int Position) {
  // The workers already started are let reach the gate first: a thread
  // ended while the system is still starting it has been seen to crash the
  // process (32-bit Wine) instead of ending it.
  AwaitArrivals(Position);
  WriteCreationFailure(Position);
  ReportDelivered();
  // The workers already started are blocked at the closed gate. Ending the
  // process ends them unrun; every line was flushed as it was written.
  EndProcess(1);
}

} // namespace

std::uint32_t ElapsedMilliseconds(std::uint32_t Start, std::uint32_t End) {
  return End - Start;
}

void RunMeasurement(std::int32_t NumThread, Counter* Counters) {
  PlatformThread Threads[MaxThreads];

  // Closing the gate: a worker's first act is to take this lock, so each one
  // blocks as soon as it starts, and thread start-up stays out of the timing.
  WorkersArrived.store(0, std::memory_order_relaxed); // no worker exists yet
  AcquireLock(&BufferLock);
  for (int Position = 0; Position < NumThread; ++Position) {
    if (!StartThread(WorkerThread, Counters, &Threads[Position]))
      EndOnCreationFailure(Position);
  }
  // A thread that has been created may not have run yet. The clock starts
  // only once every worker stands at the gate.
  AwaitArrivals(NumThread);
  const std::uint32_t Start = ReadMilliseconds();
  ReleaseLock(&BufferLock);

  JoinThreads(Threads, NumThread);
  const std::uint32_t End = ReadMilliseconds();
  WriteMeasurementLine(NumThread, ElapsedMilliseconds(Start, End));
}

void MeasureRow(Counter* Counters) {
  // Not cleared between measurements: nothing reads them during the run.
  for (std::int32_t NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    RunMeasurement(NumThread, Counters);
}

int RunBenchmark() {
  int Status = 0;
  InitialiseLock(&BufferLock);
  for (int Row = 0; Row < ScheduleRows; ++Row) {
    RunParameters.BufferSize = ScheduleBufferSizes[Row];
    RunParameters.PassCount = SchedulePassCounts[Row];
    WriteRowHeader(RunParameters.BufferSize);

    Counter* const Counters = ObtainCounters(RunParameters.BufferSize);
    if (Counters == nullptr) {
      std::fprintf(stderr, "lockbench: cannot obtain the counter buffer for BufferSize=%d\n",
                   static_cast<int>(RunParameters.BufferSize));
      Status = 1;
      break;
    }
    MeasureRow(Counters);
    std::free(Counters);
  }
  DestroyLock(&BufferLock);
  if (!ReportDelivered())
    Status = 1;
  return Status;
}
