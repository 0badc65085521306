// The wait for a quiet machine before the first run, with a scripted machine
// and a clock that moves a second a look: which looks are taken, when the
// wait begins, and how it ends.
#include "report/record/QuietWait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

RunShare Share(char Seen) {
  RunShare Result;
  Result.Known = Seen != '?';
  Result.Others = Seen == 'B' ? 0.5 : 0.01;
  return Result;
}

struct QuietCase {
  const char* Name;
  long Seconds;
  const char* Looks; // what each look sees: B busy, q quiet, ? unknown
  int StopAtLook;    // a stop asked for before this look (from 1), or 0
  QuietEnd End;
  int LooksTaken;
  bool Waiting; // told that the wait began
  double Waited;
};

const QuietCase Cases[] = {
    {"ZeroStartsWithoutLooking", 0, "B", 0, QuietEnd::AtOnce, 0, false, 0},
    {"QuietStartsAtOnce", 600, "q", 0, QuietEnd::AtOnce, 1, false, 0},
    {"UnknownStartsAtOnce", 600, "?", 0, QuietEnd::AtOnce, 1, false, 0},
    {"BusyWaitsUntilQuiet", 600, "BBBq", 0, QuietEnd::Quiet, 4, true, 4},
    {"UnknownLooksDoNotEndTheWait", 600, "B??q", 0, QuietEnd::Quiet, 4, true, 4},
    {"StillBusyAtTheBound", 3, "BBBBBBBB", 0, QuietEnd::StillBusy, 3, true, 3},
    {"AStopEndsTheWait", 600, "BBBBBBBB", 3, QuietEnd::Interrupted, 2, true, 2},
};

class WaitForQuiet : public testing::TestWithParam<QuietCase> {};

TEST_P(WaitForQuiet, TakesTheLooksItNeedsAndEndsAsTheyTell) {
  const QuietCase& Case = GetParam();
  int Taken = 0, Told = 0;
  double Now = 0;
  const std::string Looks = Case.Looks;
  QuietWatch Watch;
  Watch.Look = [&] {
    const char Seen = Looks.at(static_cast<std::size_t>(Taken++));
    Now += 1; // a look takes a second
    return Share(Seen);
  };
  Watch.Elapsed = [&] { return Now; };
  Watch.Stopped = [&] { return Case.StopAtLook != 0 && Taken + 1 >= Case.StopAtLook; };
  Watch.Waiting = [&](const RunShare& First) {
    ++Told;
    EXPECT_EQ(Taken, 1) << "the wait is announced after the first look";
    EXPECT_DOUBLE_EQ(First.Others, 0.5);
  };
  const QuietWait Waited = WaitForQuietMachine(Case.Seconds, Watch);
  EXPECT_EQ(Waited.End, Case.End);
  EXPECT_EQ(Taken, Case.LooksTaken);
  EXPECT_EQ(Told, Case.Waiting ? 1 : 0);
  EXPECT_DOUBLE_EQ(Waited.Waited, Case.Waited);
}

INSTANTIATE_TEST_SUITE_P(Record, WaitForQuiet, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<QuietCase>& Info) {
                           return std::string(Info.param.Name);
                         });

} // namespace
