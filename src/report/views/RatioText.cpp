#include "report/views/RatioText.h"

#include "report/views/Tables.h"

#include "common/RunState.h"
#include "common/Schedule.h"

#include <algorithm>

ComparisonShown CompareForShowing(const Sample& A, const Sample& B) {
  return {CompareSamples(A, B), SampleLogs(A), SampleLogs(B)};
}

std::optional<Ratio> CellShown(const ComparisonShown& Shown, std::size_t Cell) {
  return DescribeRatio(CellRange(Shown.LogsA, Cell, 1), CellRange(Shown.LogsB, Cell, 1),
                       Shown.Result.Cells[Cell].Test);
}

std::optional<Ratio> RowShown(const ComparisonShown& Shown, std::size_t Row) {
  const std::size_t First = Row * MaxThreads;
  return DescribeRatio(CellRange(Shown.LogsA, First, MaxThreads),
                       CellRange(Shown.LogsB, First, MaxThreads), Shown.Result.Rows[Row].Test);
}

std::optional<Ratio> OverallShown(const ComparisonShown& Shown) {
  return DescribeRatio(Shown.LogsA, Shown.LogsB, Shown.Result.Overall.Test);
}

std::string RatioText(const Ratio& Shown) {
  return FormatNumber("%.3f", Shown.Value);
}

std::string BoundsText(const Ratio& Shown) {
  if (!Shown.Bounds)
    return "-";
  return FormatNumber("[%.3f, ", Shown.Bounds->Low) + FormatNumber("%.3f]", Shown.Bounds->High);
}

std::string Milliseconds(const std::vector<RunLogs>& Runs, std::size_t Cell) {
  const std::optional<double> Mean = CellGeometricMean(Runs, Cell);
  return Mean ? FormatNumber("%.0f", *Mean) : "-";
}

// One line per kind of verdict the runs are too few for, with what to add.
std::string RunsWanted(const Sample& A, const Sample& B, const Comparison& Result) {
  struct Kind {
    bool Possible;
    const char* Name;
    std::size_t Tests;
  };
  const Kind Kinds[] = {{Result.OverallPossible, "an overall verdict", 1},
                        {Result.RowsPossible, "row verdicts", ScheduleRows},
                        {Result.CellsPossible, "cell verdicts", ScheduleRows * MaxThreads}};
  const std::size_t Fewer = std::min(A.Runs.size(), B.Runs.size());
  std::string Text;
  for (const Kind& Wanted : Kinds) {
    if (Wanted.Possible)
      continue;
    const std::size_t Needed = RunsNeeded(Wanted.Tests);
    Text += "Too few runs for " + std::string(Wanted.Name) + ": it needs " +
            std::to_string(Needed) + " runs a side; A has " + std::to_string(A.Runs.size()) +
            ", B " + std::to_string(B.Runs.size()) + " (add " +
            std::to_string(Needed > Fewer ? Needed - Fewer : 0) + " to the smaller side).\n";
  }
  return Text;
}
