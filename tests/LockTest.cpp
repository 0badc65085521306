// What every lock must give the driver and the worker, whichever lock this
// program was linked with: mutual exclusion, the closed gate, and the same
// report as lockbench's.
#include "RunProgram.h"
#include "common/Schedule.h"
#include "driver/Benchmark.h"
#include "worker/Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

class AnyLock : public testing::Test {
protected:
  void SetUp() override {
    InitialiseLock(&BufferLock);
  }
  void TearDown() override {
    DestroyLock(&BufferLock);
  }
};

std::string Lines(int Count) {
  std::string Expected;
  for (int NumThread = 1; NumThread <= Count; ++NumThread)
    Expected += "NumThread=" + std::to_string(NumThread) + "\tElapsed\t[0-9]+\tmsec\n";
  return Expected;
}

// The line every worker fights over holds the lock and nothing else.
TEST(AnyLockPlacement, HasACacheLineOfItsOwn) {
  const auto Line = [](const void* Address) {
    return reinterpret_cast<std::uintptr_t>(Address) / 64;
  };
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&BufferLock) % 64, 0u);
  EXPECT_NE(Line(&WorkersArrived), Line(&BufferLock));
  EXPECT_NE(Line(&RunParameters), Line(&BufferLock));
}

// Many short holds of plain, non-atomic increments: every hand-over is a
// chance for a lock that lets two workers in at once to lose one. The row is
// the driver's own, whose measurements add up in the same counters.
TEST_F(AnyLock, RowOfMeasurementsLosesNoIncrement) {
  RunParameters = {20000, 4};
  std::vector<Counter> Counters(RunParameters.BufferSize, 0);
  testing::internal::CaptureStdout();
  MeasureRow(Counters.data());
  const std::string Report = testing::internal::GetCapturedStdout();

  // 1 + 2 + ... + 8 workers, each adding PassCount to every counter.
  for (std::size_t Index = 0; Index < Counters.size(); ++Index)
    EXPECT_EQ(Counters[Index], 36u * 20000u) << "counter " << Index;
  EXPECT_TRUE(std::regex_match(Report, std::regex(Lines(MaxThreads)))) << Report;
}

TEST_F(AnyLock, WorkerWaitsAtClosedGate) {
  RunParameters = {50, 16};
  std::vector<Counter> Counters(RunParameters.BufferSize, 0);

  WorkersArrived.store(0);
  AcquireLock(&BufferLock);
  PlatformThread Worker;
  ASSERT_TRUE(StartThread(WorkerThread, Counters.data(), &Worker));
  while (WorkersArrived.load() < 1)
    YieldTimeSlice();
  // Give the worker every chance to run ahead; it must not get past the gate.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (Counter Value : Counters)
    ASSERT_EQ(Value, 0u);
  ReleaseLock(&BufferLock);

  JoinThreads(&Worker, 1);
  for (Counter Value : Counters)
    EXPECT_EQ(Value, 50u);
}

#if defined(LOCKBENCH_LOCK_IN_ARRIVAL_ORDER)
// Waiters queued one at a time behind the held lock enter in that order. A
// waiter takes its place in the queue right after it says it is about to;
// the pause after each only lets a busy machine run it that far.
TEST_F(AnyLock, ServesWaitersInArrivalOrder) {
  constexpr int Waiters = 6;
  std::atomic<int> Announced{0};
  std::vector<int> Entered;
  std::vector<std::thread> Threads;
  AcquireLock(&BufferLock);
  for (int Waiter = 0; Waiter < Waiters; ++Waiter) {
    Threads.emplace_back([&, Waiter] {
      Announced.store(Waiter + 1);
      AcquireLock(&BufferLock);
      Entered.push_back(Waiter);
      ReleaseLock(&BufferLock);
    });
    while (Announced.load() < Waiter + 1)
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ReleaseLock(&BufferLock);
  for (std::thread& Thread : Threads)
    Thread.join();
  EXPECT_EQ(Entered, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}
#endif

// The program with this lock writes lockbench's report, line for line.
TEST(AnyLockProgram, WritesTheCompleteReport) {
  std::string Expected;
  for (const std::int32_t BufferSize : ScheduleBufferSizes)
    Expected += "BufferSize=" + std::to_string(BufferSize) + "\n" + Lines(MaxThreads);
  const ProgramResult Result = RunProgram(LOCKBENCH_LOCK_TINY_PROGRAM);
  EXPECT_EQ(Result.ExitStatus, 0);
  EXPECT_EQ(Result.Stderr, "");
  EXPECT_TRUE(std::regex_match(Result.Stdout, std::regex(Expected))) << Result.Stdout;
}

} // namespace
