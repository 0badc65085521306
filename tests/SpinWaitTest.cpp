// The spin locks' wait, with the platform's pause and yield replaced by
// stand-ins that record the order of calls: so many pauses, then a yield,
// and the condition checked before each.
#include "locks/SpinWait.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Calls; // 'p' for a pause, 'y' for a yield

std::string Repeat(char Call, int Count) {
  return std::string(static_cast<std::size_t>(Count), Call);
}

struct SpinCase {
  const char* Name;
  int ReadyAtCheck; // the check, counting from 1, that finds the condition true
  std::string Expected;
};

const SpinCase SpinCases[] = {
    {"ReadyAtOnce", 1, ""},
    {"ReadyAfterOnePause", 2, "p"},
    {"ReadyJustBeforeTheYield", PausesBeforeYield + 1, Repeat('p', PausesBeforeYield)},
    {"YieldAfterEveryRoundOfPauses", 2 * PausesBeforeYield + 4,
     Repeat('p', PausesBeforeYield) + "y" + Repeat('p', PausesBeforeYield) + "yp"},
};

class SpinWait : public testing::TestWithParam<SpinCase> {};

TEST_P(SpinWait, PausesThenYields) {
  Calls.clear();
  int Checks = 0;
  SpinUntil([&] { return ++Checks == GetParam().ReadyAtCheck; });
  EXPECT_EQ(Calls, GetParam().Expected);
  EXPECT_EQ(Checks, GetParam().ReadyAtCheck);
}

INSTANTIATE_TEST_SUITE_P(Policy, SpinWait, testing::ValuesIn(SpinCases),
                         [](const testing::TestParamInfo<SpinCase>& Info) {
                           return std::string(Info.param.Name);
                         });

} // namespace

void PauseInSpin() {
  Calls += 'p';
}

void YieldTimeSlice() {
  Calls += 'y';
}
