// The pieces of a comparison every view writes the same way: a ratio, its
// interval, a cell's milliseconds, and what the runs are too few for.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <optional>
#include <string>
#include <vector>

// A comparison as every view draws it: the verdicts, and the runs' logs its
// ratios are described from.
struct ComparisonShown {
  Comparison Result;
  std::vector<RunLogs> LogsA, LogsB;
};

ComparisonShown CompareForShowing(const Sample& A, const Sample& B);

// The ratio shown for one cell (Row x MaxThreads + NumThread - 1), one row,
// or overall, with its interval; none when no cell is held by both sides.
std::optional<Ratio> CellShown(const ComparisonShown& Shown, std::size_t Cell);
std::optional<Ratio> RowShown(const ComparisonShown& Shown, std::size_t Row);
std::optional<Ratio> OverallShown(const ComparisonShown& Shown);

// "0.985"
std::string RatioText(const Ratio& Shown);
// "[0.911, 1.095]", or "-" without an interval.
std::string BoundsText(const Ratio& Shown);
// The geometric mean of Cell's milliseconds over the runs, or "-".
std::string Milliseconds(const std::vector<RunLogs>& Runs, std::size_t Cell);
// One line per kind of verdict the runs are too few for, with what to add.
std::string RunsWanted(const Sample& A, const Sample& B, const Comparison& Result);
