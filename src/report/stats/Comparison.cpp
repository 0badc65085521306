#include "report/stats/Comparison.h"

#include "report/stats/Statistics.h"

#include "common/RunState.h"
#include "common/Schedule.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t CellsPerRow = MaxThreads;

double TwoSided(const ShiftTest& Test) {
  return std::min(1.0, 2 * std::min(Test.PSlower, Test.PFaster));
}

Verdict Direction(const ShiftTest& Test) {
  return Test.PSlower <= Test.PFaster ? Verdict::Slower : Verdict::Faster;
}

// Tests Groups of Size cells each, under Holm's correction: verdicts only
// where the family can reach one; the rest say no clear difference.
std::vector<Judgement> JudgeFamily(const std::vector<RunLogs>& A, const std::vector<RunLogs>& B,
                                   std::size_t Groups, std::size_t Size, bool Reachable) {
  std::vector<Judgement> Family(Groups);
  std::vector<double> Ps;
  std::vector<std::size_t> Tested;
  for (std::size_t Group = 0; Group < Groups; ++Group) {
    Family[Group].Test =
        TestShift(CellRange(A, Group * Size, Size), CellRange(B, Group * Size, Size));
    if (!Family[Group].Test)
      continue;
    Ps.push_back(TwoSided(*Family[Group].Test));
    Tested.push_back(Group);
  }
  if (!Reachable)
    return Family;
  const std::vector<bool> Significant = Holm(Ps, VerdictLevel);
  for (std::size_t Index = 0; Index < Tested.size(); ++Index) {
    Judgement& Member = Family[Tested[Index]];
    Member.Said = Significant[Index] ? Direction(*Member.Test) : Verdict::NoClearDifference;
  }
  return Family;
}

} // namespace

const char* VerdictText(Verdict Said) {
  switch (Said) {
  case Verdict::Faster:
    return "faster";
  case Verdict::Slower:
    return "slower";
  case Verdict::NoClearDifference:
    return "no clear difference";
  case Verdict::NotJudged:
    break;
  }
  return "-";
}

std::vector<RunLogs> SampleLogs(const Sample& Runs) {
  std::vector<RunLogs> Result;
  for (const Report& Run : Runs.Runs) {
    RunLogs Logs(ScheduleRows * CellsPerRow, std::nan(""));
    for (std::size_t Row = 0; Row < Run.Rows.size() && Row < ScheduleRows; ++Row)
      for (std::size_t Cell = 0; Cell < Run.Rows[Row].Elapsed.size(); ++Cell)
        if (Run.Rows[Row].Elapsed[Cell] > 0)
          Logs[Row * CellsPerRow + Cell] = std::log(Run.Rows[Row].Elapsed[Cell]);
    Result.push_back(std::move(Logs));
  }
  return Result;
}

std::vector<RunLogs> CellRange(const std::vector<RunLogs>& Runs, std::size_t First,
                               std::size_t Count) {
  std::vector<RunLogs> Result;
  for (const RunLogs& Run : Runs)
    Result.emplace_back(Run.begin() + static_cast<std::ptrdiff_t>(First),
                        Run.begin() + static_cast<std::ptrdiff_t>(First + Count));
  return Result;
}

bool CanReach(std::size_t SizeA, std::size_t SizeB, std::size_t Tests) {
  return SizeA > 0 && SizeB > 0 &&
         2 * SmallestP(SizeA, SizeB) <= VerdictLevel / static_cast<double>(Tests);
}

std::size_t RunsNeeded(std::size_t Tests) {
  std::size_t Runs = 1;
  while (!CanReach(Runs, Runs, Tests))
    ++Runs;
  return Runs;
}

Comparison CompareSamples(const Sample& A, const Sample& B) {
  const std::vector<RunLogs> LogsA = SampleLogs(A), LogsB = SampleLogs(B);
  Comparison Result;
  Result.OverallPossible = CanReach(A.Runs.size(), B.Runs.size(), 1);
  Result.RowsPossible = CanReach(A.Runs.size(), B.Runs.size(), ScheduleRows);
  Result.CellsPossible = CanReach(A.Runs.size(), B.Runs.size(), ScheduleRows * CellsPerRow);

  Result.Overall.Test = TestShift(LogsA, LogsB);
  const ShiftTest* Overall = Result.Overall.Test ? &*Result.Overall.Test : nullptr;
  const bool Reachable = Overall && CanReach(Overall->RunsA, Overall->RunsB, 1);
  if (Reachable)
    Result.Overall.Said =
        TwoSided(*Overall) <= VerdictLevel ? Direction(*Overall) : Verdict::NoClearDifference;
  // Rows and cells speak only after the overall test found a difference.
  const bool Differ =
      Result.Overall.Said == Verdict::Slower || Result.Overall.Said == Verdict::Faster;
  Result.Rows = JudgeFamily(LogsA, LogsB, ScheduleRows, CellsPerRow, Differ && Result.RowsPossible);
  Result.Cells =
      JudgeFamily(LogsA, LogsB, ScheduleRows * CellsPerRow, 1, Differ && Result.CellsPossible);
  return Result;
}

GateResult Gate(const Sample& A, const Sample& B, double Percent, std::string* Why) {
  const std::vector<RunLogs> LogsA = SampleLogs(A), LogsB = SampleLogs(B);
  const std::optional<ShiftTest> Test = TestShift(LogsA, LogsB, std::log1p(Percent / 100));
  if (!Test) {
    *Why = "no cell is held by runs of both sides";
    return GateResult::CannotJudge;
  }
  if (!CanReach(Test->RunsA, Test->RunsB, 1)) {
    *Why = "the sides have " + std::to_string(Test->RunsA) + " and " + std::to_string(Test->RunsB) +
           " runs; a verdict needs " + std::to_string(RunsNeeded(1)) + " a side";
    return GateResult::CannotJudge;
  }
  return Test->PSlower <= VerdictLevel / 2 ? GateResult::Regression : GateResult::Pass;
}

std::optional<Ratio> DescribeRatio(const std::vector<RunLogs>& A, const std::vector<RunLogs>& B,
                                   const std::optional<ShiftTest>& Test) {
  if (!Test)
    return std::nullopt;
  Ratio Result;
  Result.Value = std::exp(Test->Estimate);
  if (const std::optional<Interval> Bounds = ShiftInterval(A, B, VerdictLevel))
    Result.Bounds = Interval{std::exp(Bounds->Low), std::exp(Bounds->High)};
  return Result;
}

std::optional<double> CellGeometricMean(const std::vector<RunLogs>& Runs, std::size_t Cell) {
  double Sum = 0, Count = 0;
  for (const RunLogs& Run : Runs)
    if (Cell < Run.size() && std::isfinite(Run[Cell])) {
      Sum += Run[Cell];
      ++Count;
    }
  if (Count == 0)
    return std::nullopt;
  return std::exp(Sum / Count);
}

namespace {

// The median over the runs and rows of the cells with one thread, where the
// lock is never contended.
double MedianUncontended(const Sample& Runs) {
  std::vector<double> Cells;
  for (const Report& Run : Runs.Runs)
    for (const ReportRow& Row : Run.Rows)
      if (!Row.Elapsed.empty())
        Cells.push_back(Row.Elapsed[0]);
  return Median(Cells).value_or(0);
}

} // namespace

bool SameSchedule(const Sample& A, const Sample& B, std::string* Why) {
  const double TimeA = MedianUncontended(A), TimeB = MedianUncontended(B);
  if ((TimeA < ShortSchedule) == (TimeB < ShortSchedule))
    return true;
  *Why = "A and B are not runs of the same schedule: with one thread, where nothing contends "
         "for the lock, a row took " +
         std::to_string(std::lround(TimeA)) + " ms in A and " + std::to_string(std::lround(TimeB)) +
         " ms in B (medians); lockbench's own schedule takes far longer than " +
         std::to_string(std::lround(ShortSchedule)) +
         " ms on any machine, the other is a test build's";
  return false;
}
