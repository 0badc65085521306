// What one measurement times, read from the order of its platform calls: the
// driver's gate and clock readings, and each worker's passes.
#include "CallTrace.h"
#include "driver/Benchmark.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t Passes = 3;

struct Trace {
  std::vector<Event> Events;
  std::string Report; // what the measurement wrote
};

const char* Name(Call What) {
  switch (What) {
  case Call::Start:
    return "Start";
  case Call::Lock:
    return "Lock";
  case Call::Locked:
    return "Locked";
  case Call::Unlock:
    return "Unlock";
  case Call::Create:
    return "Create";
  case Call::Join:
    return "Join";
  case Call::Yield:
    return "Yield";
  case Call::Clock:
    return "Clock";
  }
  return "?";
}

// One thread's calls, space-separated; a run of yields is one "Yield...".
std::string CallsOf(const std::vector<Event>& Events, int Thread) {
  std::string Calls;
  Call Previous = Call::Start;
  for (const Event& Seen : Events) {
    if (Seen.Thread != Thread)
      continue;
    if (Seen.What == Call::Yield && Previous == Call::Yield && !Calls.empty())
      continue;
    Calls += std::string(Calls.empty() ? "" : " ") + Name(Seen.What);
    if (Seen.What == Call::Yield && Thread == DriverThread)
      Calls += "...";
    Previous = Seen.What;
  }
  return Calls;
}

// The whole trace, for failure messages.
std::string Describe(const std::vector<Event>& Events) {
  std::string Text;
  for (const Event& Seen : Events)
    Text += (Seen.Thread == DriverThread ? std::string("D") : std::to_string(Seen.Thread)) + ":" +
            Name(Seen.What) + " ";
  return Text;
}

class OneMeasurement : public testing::TestWithParam<int> {
protected:
  void SetUp() override {
    InitialiseLock(&BufferLock);
  }
  void TearDown() override {
    DestroyLock(&BufferLock);
  }

  Trace Measure() {
    RunParameters = {Passes, 4};
    std::vector<Counter> Counters(RunParameters.BufferSize, 0);
    testing::internal::CaptureStdout();
    StartTrace();
    RunMeasurement(GetParam(), Counters.data());
    Trace Result;
    Result.Events = StopTrace();
    Result.Report = testing::internal::GetCapturedStdout();
    return Result;
  }
};

std::string Repeated(const std::string& Calls, int Times) {
  std::string Result;
  for (int Time = 0; Time < Times; ++Time)
    Result += (Result.empty() ? "" : " ") + Calls;
  return Result;
}

// The gate closes before the first worker starts and opens after the start
// clock; the end clock is read after every worker has been waited for; the
// driver yields while it waits for the workers to reach the gate.
TEST_P(OneMeasurement, DriverTimesFromTheOpenGateToTheLastJoin) {
  const Trace Seen = Measure();
  const int NumThread = GetParam();
  EXPECT_EQ(CallsOf(Seen.Events, DriverThread), "Lock Locked " + Repeated("Create", NumThread) +
                                                    " Yield... Clock Unlock " +
                                                    Repeated("Join", NumThread) + " Clock")
      << Describe(Seen.Events);
}

// Thread start-up stays out of the interval: when the start clock is read,
// every worker has started and announced itself at the gate, once.
TEST_P(OneMeasurement, EveryWorkerIsAtTheGateWhenTheClockStarts) {
  const Trace Seen = Measure();
  int Started = 0;
  for (const Event& Step : Seen.Events) {
    if (Step.What == Call::Start)
      ++Started;
    if (Step.Thread == DriverThread && Step.What == Call::Clock) {
      EXPECT_EQ(Started, GetParam()) << Describe(Seen.Events);
      EXPECT_EQ(Step.Arrived, GetParam()) << Describe(Seen.Events);
      break;
    }
  }
  // Once each: announcing is no part of a pass.
  ASSERT_FALSE(Seen.Events.empty());
  EXPECT_EQ(Seen.Events.back().Arrived, GetParam()) << "announcements after the run";
}

// Each pass is one acquire and one release, with the yield outside the lock;
// nothing else is called.
TEST_P(OneMeasurement, EveryWorkerMakesItsPassesAndYieldsWithTheLockFree) {
  const Trace Seen = Measure();
  for (int Worker = 0; Worker < GetParam(); ++Worker)
    EXPECT_EQ(CallsOf(Seen.Events, Worker), "Start " + Repeated("Lock Locked Unlock Yield", Passes))
        << "worker " << Worker << ": " << Describe(Seen.Events);
  EXPECT_EQ(CallsOf(Seen.Events, GetParam()), "") << "a worker too many";
}

// Walks the trace with the lock's owner: no one takes it while another holds
// it, so the driver's hold really is a closed gate.
TEST_P(OneMeasurement, LockHasOneHolderAtATime) {
  const Trace Seen = Measure();
  constexpr int Nobody = -100;
  int Holder = Nobody;
  for (std::size_t Index = 0; Index < Seen.Events.size(); ++Index) {
    const Event& Step = Seen.Events[Index];
    if (Step.What == Call::Locked) {
      ASSERT_EQ(Holder, Nobody) << "step " << Index << ": " << Describe(Seen.Events);
      Holder = Step.Thread;
    } else if (Step.What == Call::Unlock) {
      ASSERT_EQ(Holder, Step.Thread) << "step " << Index << ": " << Describe(Seen.Events);
      Holder = Nobody;
    }
  }
  EXPECT_EQ(Holder, Nobody);
}

// The line carries the end reading less the start reading, in 32-bit
// arithmetic: the fake clock wraps between the two.
TEST_P(OneMeasurement, LineCarriesTheDifferenceOfTheTwoReadings) {
  const Trace Seen = Measure();
  std::vector<std::uint32_t> Readings;
  for (const Event& Step : Seen.Events)
    if (Step.What == Call::Clock)
      Readings.push_back(Step.Reading);
  ASSERT_EQ(Readings.size(), 2u);
  ASSERT_GT(Readings[0], Readings[1]) << "the fake clock should wrap";
  EXPECT_EQ(Seen.Report, "NumThread=" + std::to_string(GetParam()) + "\tElapsed\t" +
                             std::to_string(Readings[1] - Readings[0]) + "\tmsec\n");
}

INSTANTIATE_TEST_SUITE_P(Threads, OneMeasurement, testing::Range(1, MaxThreads + 1));

} // namespace
