// The permutation test over whole runs, and the family of verdicts built on it.
#include "report/stats/Permutation.h"
#include "report/stats/Comparison.h"

#include "common/Schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Runs of one cell each, from their log values.
std::vector<RunLogs> OneCell(const std::vector<double>& Logs) {
  std::vector<RunLogs> Runs;
  for (double Log : Logs)
    Runs.push_back({Log});
  return Runs;
}

// Ranks 1..8 split as 1 3 5 7 against 2 4 6 8: 24 of the 70 ways to choose
// four of eight have a sum of 20 or more (the rank-sum table for 4 and 4).
const std::vector<double> Odd = {4.01, 4.03, 4.05, 4.07};
const std::vector<double> Even = {4.02, 4.04, 4.06, 4.08};

TEST(Permutation, CountsEveryLabellingExactly) {
  const std::optional<ShiftTest> Test = TestShift(OneCell(Odd), OneCell(Even));
  ASSERT_TRUE(Test);
  EXPECT_DOUBLE_EQ(Test->PSlower, 24.0 / 70);
  EXPECT_DOUBLE_EQ(Test->PFaster, 53.0 / 70); // sums of 20 or less: all but the 17 above 20
  EXPECT_DOUBLE_EQ(Test->SmallestP, 1.0 / 70);
  EXPECT_NEAR(Test->Estimate, 0.01, 1e-12);

  // Wholly apart: only the observed labelling is as extreme.
  const std::optional<ShiftTest> Apart =
      TestShift(OneCell({4.00, 4.01, 4.02}), OneCell({4.10, 4.11, 4.12}));
  ASSERT_TRUE(Apart);
  EXPECT_DOUBLE_EQ(Apart->PSlower, 1.0 / 20);
  EXPECT_DOUBLE_EQ(Apart->PFaster, 1.0);
}

// A run slower in one cell is slower in all: 72 cells that move together are
// one piece of evidence, not 72.
TEST(Permutation, RunsAreTheUnitNotCells) {
  const auto Runs = [](const std::vector<double>& Factors) {
    std::vector<RunLogs> Result;
    for (double Factor : Factors) {
      RunLogs Logs;
      for (int Cell = 0; Cell < 72; ++Cell)
        Logs.push_back(3 + 0.05 * Cell + Factor);
      Result.push_back(Logs);
    }
    return Result;
  };
  const std::optional<ShiftTest> Test = TestShift(Runs(Odd), Runs(Even));
  ASSERT_TRUE(Test);
  EXPECT_DOUBLE_EQ(Test->PSlower, 24.0 / 70);
  EXPECT_FALSE(ShiftInterval(Runs(Odd), Runs(Even), 0.05)->Low > 0);
}

// One steady cell 10 % slower, one cell scattering by 40 % and no slower: the
// steady cell decides, as its weight says.
TEST(Permutation, SteadyCellsWeighMoreThanNoisyOnes) {
  const double Jitter[] = {0, 0.004, -0.003, 0.002, -0.005};
  const double NoisyA[] = {60, 140, 100, 80, 120}, NoisyB[] = {130, 70, 90, 125, 75};
  std::vector<RunLogs> A, B;
  for (int Run = 0; Run < 5; ++Run) {
    A.push_back({std::log(100.0) + Jitter[Run], std::log(NoisyA[Run])});
    B.push_back({std::log(110.0) + Jitter[(Run + 2) % 5], std::log(NoisyB[Run])});
  }
  const std::optional<ShiftTest> Test = TestShift(A, B);
  ASSERT_TRUE(Test);
  EXPECT_DOUBLE_EQ(Test->PSlower, 1.0 / 252);
  EXPECT_NEAR(Test->Estimate, std::log(1.1), 0.01);
}

// The interval holds every ratio the test does not reject: just outside
// either bound, a one-sided test at 2.5 % rejects.
TEST(Permutation, IntervalIsTheTestInverted) {
  const std::vector<double> A = {4.60, 4.62, 4.59, 4.65, 4.61};
  std::vector<double> B;
  for (double Log : A)
    B.push_back(Log + std::log(1.2) + (Log - 4.6) * 0.5);
  const std::optional<Interval> Bounds = ShiftInterval(OneCell(A), OneCell(B), 0.05);
  ASSERT_TRUE(Bounds);
  const double Estimate = TestShift(OneCell(A), OneCell(B))->Estimate;
  EXPECT_LT(Bounds->Low, Estimate);
  EXPECT_GT(Bounds->High, Estimate);
  EXPECT_GT(Bounds->Low, 0);
  EXPECT_GT(TestShift(OneCell(A), OneCell(B), Bounds->Low + 1e-4)->PSlower, 0.025);
  EXPECT_LE(TestShift(OneCell(A), OneCell(B), Bounds->Low - 1e-4)->PSlower, 0.025);
  EXPECT_GT(TestShift(OneCell(A), OneCell(B), Bounds->High - 1e-4)->PFaster, 0.025);
  EXPECT_LE(TestShift(OneCell(A), OneCell(B), Bounds->High + 1e-4)->PFaster, 0.025);
  // Three runs a side cannot reject at 2.5 % a side: no interval at all.
  EXPECT_FALSE(ShiftInterval(OneCell({4.0, 4.1, 4.2}), OneCell({5.0, 5.1, 5.2}), 0.05));
}

// Twelve runs a side have 2.7 million labellings: a fixed random set of them
// stands in, the observed one counted once more, the same on every call.
TEST(Permutation, ManyRunsUseAFixedRandomSet) {
  std::vector<double> A, B;
  for (int Run = 0; Run < 12; ++Run) {
    A.push_back(4 + 0.001 * Run);
    B.push_back(5 + 0.001 * Run);
  }
  const std::optional<ShiftTest> Test = TestShift(OneCell(A), OneCell(B));
  ASSERT_TRUE(Test);
  EXPECT_DOUBLE_EQ(Test->PSlower, 1.0 / 20000);
  EXPECT_DOUBLE_EQ(Test->SmallestP, 1.0 / 20000);
  std::vector<double> Mixed = A;
  for (std::size_t Run = 0; Run < Mixed.size(); Run += 2)
    Mixed[Run] = 5 + 0.0005 * static_cast<double>(Run);
  const ShiftTest First = *TestShift(OneCell(Mixed), OneCell(B));
  const ShiftTest Second = *TestShift(OneCell(Mixed), OneCell(B));
  EXPECT_EQ(First.PSlower, Second.PSlower);
  EXPECT_GT(First.PSlower, 1.0 / 20000);
}

TEST(Permutation, NoTestWithoutACellHeldByBothSides) {
  const double Gap = std::nan("");
  EXPECT_FALSE(TestShift({{4.0, Gap}, {4.1, Gap}}, {{Gap, 5.0}, {Gap, 5.1}}));
  EXPECT_FALSE(TestShift({}, OneCell({4.0, 4.1})));
  EXPECT_TRUE(TestShift({{4.0, Gap}, {4.1, 4.2}}, {{Gap, 5.0}, {4.5, 5.1}}));
}

struct HolmCase {
  const char* Name;
  std::vector<double> Ps;
  std::vector<bool> Significant;
};

const HolmCase HolmCases[] = {
    // 0.01 <= 0.05/3; 0.03 > 0.05/2 stops the steps down.
    {"StopsAtTheFirstFailure", {0.01, 0.04, 0.03}, {true, false, false}},
    // Each step's limit grows: 0.05/3, 0.05/2, 0.05 (Bonferroni would keep one).
    {"LimitsGrowStepByStep", {0.04, 0.001, 0.02}, {true, true, true}},
    {"NoneBelowTheFirstLimit", {0.03, 0.04}, {false, false}},
    {"Empty", {}, {}},
};

class HolmCorrection : public testing::TestWithParam<HolmCase> {};

TEST_P(HolmCorrection, RejectsStepByStep) {
  EXPECT_EQ(Holm(GetParam().Ps, 0.05), GetParam().Significant);
}

INSTANTIATE_TEST_SUITE_P(Permutation, HolmCorrection, testing::ValuesIn(HolmCases),
                         [](const testing::TestParamInfo<HolmCase>& Info) {
                           return Info.param.Name;
                         });

// The fewest runs a side: 2 / C(2n, n) must reach 5 % over the family's size.
TEST(Permutation, RunsNeededPerKindOfVerdict) {
  EXPECT_EQ(RunsNeeded(1), 4u);    // 2/70 <= 0.05; 2/20 is not
  EXPECT_EQ(RunsNeeded(9), 6u);    // 2/924 <= 0.05/9; 2/252 is not
  EXPECT_EQ(RunsNeeded(72), 7u);   // 2/3432 <= 0.05/72; 2/924 is not
  EXPECT_TRUE(CanReach(3, 5, 1));  // 2/56
  EXPECT_FALSE(CanReach(3, 4, 1)); // 2/35
  EXPECT_FALSE(CanReach(0, 9, 1));
}

// Samples of Runs complete runs whose cell (Row, NumThread) in run Run takes
// Elapsed(Row, NumThread, Run) milliseconds.
Sample Made(int Runs, const std::function<double(int, int, int)>& Elapsed) {
  Sample Result;
  for (int Run = 0; Run < Runs; ++Run) {
    Report Parsed;
    Parsed.Complete = true;
    for (int Row = 0; Row < ScheduleRows; ++Row) {
      ReportRow Line{ScheduleBufferSizes[Row], SchedulePassCounts[Row], {}};
      for (int NumThread = 1; NumThread <= 8; ++NumThread)
        Line.Elapsed.push_back(
            static_cast<std::uint32_t>(std::lround(Elapsed(Row, NumThread, Run))));
      Parsed.Rows.push_back(Line);
    }
    Result.Runs.push_back(Parsed);
    Result.RunNames.push_back("run-" + std::to_string(Run + 1) + ".txt");
  }
  return Result;
}

// Every cell steady to within 1 %, each run a little different.
double Steady(int Row, int NumThread, int Run) {
  return 1000 * (Row + 1) + 100 * NumThread + 5 * ((Run * 7 + Row * 3 + NumThread) % 5);
}

std::function<double(int, int, int)> Times(double Factor) {
  return [Factor](int Row, int NumThread, int Run) { return Factor * Steady(Row, NumThread, Run); };
}

std::size_t Count(const std::vector<Judgement>& Family, Verdict Said) {
  std::size_t Result = 0;
  for (const Judgement& Member : Family)
    Result += Member.Said == Said;
  return Result;
}

// Rows and cells are judged only where their family can reach a verdict.
TEST(Verdicts, EachKindOnlyWithEnoughRuns) {
  struct Case {
    int Runs;
    std::size_t SlowerRows, SlowerCells;
  };
  for (const Case Sized : {Case{5, 0, 0}, Case{6, 9, 0}, Case{7, 9, 72}}) {
    const Comparison Result =
        CompareSamples(Made(Sized.Runs, Times(1)), Made(Sized.Runs, Times(1.2)));
    EXPECT_EQ(Result.Overall.Said, Verdict::Slower) << Sized.Runs;
    EXPECT_EQ(Count(Result.Rows, Verdict::Slower), Sized.SlowerRows) << Sized.Runs;
    EXPECT_EQ(Count(Result.Cells, Verdict::Slower), Sized.SlowerCells) << Sized.Runs;
  }
  const Comparison Three = CompareSamples(Made(3, Times(1)), Made(3, Times(2)));
  EXPECT_EQ(Three.Overall.Said, Verdict::NotJudged);
  EXPECT_FALSE(Three.OverallPossible);
}

// One row three times slower and one three times faster, the rest alike: the
// overall test finds no difference, so no row or cell may speak, though each
// of those rows alone would.
TEST(Verdicts, RowsAndCellsWaitForTheOverallTest) {
  const auto Mixed = [](int Row, int NumThread, int Run) {
    return Steady(Row, NumThread, Run) * (Row == 0 ? 3 : Row == 1 ? 1.0 / 3 : 1);
  };
  const Comparison Result = CompareSamples(Made(7, Times(1)), Made(7, Mixed));
  EXPECT_EQ(Result.Overall.Said, Verdict::NoClearDifference);
  EXPECT_EQ(Count(Result.Rows, Verdict::NotJudged), 9u);
  EXPECT_EQ(Count(Result.Cells, Verdict::NotJudged), 72u);
  ASSERT_TRUE(Result.Rows[0].Test);
  EXPECT_LT(Result.Rows[0].Test->PSlower, 0.001);
}

// The gate: shown, not shown, or not judgeable, and a run cut short leaves
// only the cells it lacks.
TEST(Verdicts, GateJudgesOrSaysItCannot) {
  std::string Why;
  EXPECT_EQ(Gate(Made(5, Times(1)), Made(5, Times(1.2)), 10, &Why), GateResult::Regression);
  EXPECT_EQ(Gate(Made(5, Times(1)), Made(5, Times(1.2)), 30, &Why), GateResult::Pass);
  EXPECT_EQ(Gate(Made(5, Times(1)), Made(5, Times(1)), 0, &Why), GateResult::Pass);
  EXPECT_EQ(Gate(Made(3, Times(1)), Made(3, Times(2)), 0, &Why), GateResult::CannotJudge);
  EXPECT_EQ(Why, "the sides have 3 and 3 runs; a verdict needs 4 a side");

  Sample Cut = Made(5, Times(2));
  Cut.Runs[0].Rows.resize(1);
  Cut.Runs[0].Rows[0].Elapsed.resize(3);
  Cut.Runs[0].Complete = false;
  EXPECT_EQ(Gate(Made(5, Times(1)), Cut, 50, &Why), GateResult::Regression);
}

} // namespace
