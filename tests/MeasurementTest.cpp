// The driver's measurements and the worker's loop, in this process.
#include "driver/Benchmark.h"
#include "worker/Worker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Each test starts with a freshly initialised BufferLock and destroys it afterwards, so no lock
// state carries over between tests.
class SharedRunState : public testing::Test {
protected:
  void SetUp() override {
    InitialiseLock(&BufferLock);
  }
  void TearDown() override {
    DestroyLock(&BufferLock);
  }
};

struct PassCase {
  const char* Name;
  std::int32_t PassCount;
  std::int32_t BufferSize;
  Counter Expected; // in each of the first BufferSize counters
};

// A count or size of zero or below leaves every counter at 0; for example, 7 passes over size 5
// put 7 in counters 0 to 4 and leave counters 5 to 7 at 0.
const PassCase PassCases[] = {
    {"SeveralPasses", 7, 5, 7},
    {"NoPassWhenCountZero", 0, 5, 0},
    {"NoPassWhenCountNegative", -3, 5, 0},
    {"NothingChangedWhenSizeZero", 7, 0, 0},
    {"NothingChangedWhenSizeNegative", 7, -1, 0},
};

class WorkerPasses : public SharedRunState, public testing::WithParamInterface<PassCase> {};

TEST_P(WorkerPasses, IncrementOnlyTheBufferSizeCounters) {
  const PassCase& Case = GetParam();
  // RunParameters is shared run state that WorkerThread reads, so it is set before the call.
  RunParameters = {Case.PassCount, Case.BufferSize};
  // One guard counter past the end must stay untouched.
  std::vector<Counter> Counters(8, 0);

  // WorkerThread runs directly on the test thread here, not as a started thread, and its result
  // must equal a value-initialised ThreadResult.
  EXPECT_EQ(WorkerThread(Counters.data()), ThreadResult{});
  for (std::int32_t Index = 0; Index < 8; ++Index)
    EXPECT_EQ(Counters[Index], Index < Case.BufferSize ? Case.Expected : 0u) << "counter " << Index;
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, WorkerPasses, testing::ValuesIn(PassCases),
                         [](const testing::TestParamInfo<PassCase>& Info) {
                           return Info.param.Name;
                         });

struct ElapsedCase {
  std::uint32_t Start;
  std::uint32_t End;
  std::uint32_t Expected;
};

// The subtraction wraps: 0xFFFFFFF0 to 0x10 is 16 steps to wrap plus 16 more, so 0x20. A span
// above 2^31 stays positive because the result is unsigned.
TEST(ElapsedMilliseconds, IsTheDifferenceModulo2To32) {
  const ElapsedCase Cases[] = {
      {1000, 1250, 250},
      {77, 77, 0},
      {0xFFFFFFF0u, 0x00000010u, 0x20}, // the clock wrapped in between
      {0xFFFFFFFFu, 0x00000000u, 1},
      {0x00000000u, 0x80000005u, 0x80000005u}, // longer than 2^31 ms: no sign
  };
  for (const ElapsedCase& Case : Cases)
    EXPECT_EQ(ElapsedMilliseconds(Case.Start, Case.End), Case.Expected)
        << Case.Start << " -> " << Case.End;
}

} // namespace
