#include "report/views/ComparisonText.h"

#include "report/stats/Comparison.h"
#include "report/views/RatioText.h"
#include "report/views/SampleTables.h"
#include "report/views/Tables.h"

#include "common/RunState.h"
#include "common/Schedule.h"

#include <algorithm>
#include <cmath>

namespace {

// The machines' facts side by side, where they differ.
std::string Differences(const Sample& A, const Sample& B) {
  std::string Text;
  for (const auto& [Key, ValueA] : A.Machine)
    for (const auto& [OtherKey, ValueB] : B.Machine)
      if (Key == OtherKey && ValueA != ValueB && Key != "date")
        Text += "  " + Key + ": " + ValueA + " | " + ValueB + "\n";
  return Text.empty() ? "" : "\nWhere the machines differ (A | B):\n" + Text;
}

const char* const HowToRead =
    "\nHow to read this: runs are the unit. Every test and interval permutes whole runs\n"
    "between the sides, which is exact for any number of runs. A row's and the overall\n"
    "ratio weight each cell by how steady it is over all runs. The overall verdict is a\n"
    "two-sided test at 5 %; rows and cells are judged only once it finds a difference,\n"
    "each family under Holm's correction for its number (9 rows, 72 cells), so that a\n"
    "program compared with itself gets any verdict at most once in 20 comparisons. The\n"
    "intervals of rows and cells describe that row or cell alone, uncorrected: an\n"
    "interval that excludes 1 is not a verdict. '-': not judged.\n";

} // namespace

namespace {

// A comparison as the table is drawn from it: the samples, their logs and the
// verdicts, with the cells' verdicts counted as they are drawn.
struct Drawn {
  const Sample& A;
  const Sample& B;
  ComparisonShown Shown;
  std::size_t Faster = 0, Slower = 0;
};

std::string CellLine(Drawn* Table, std::size_t Row, int NumThread) {
  const std::size_t Index = Row * MaxThreads + static_cast<std::size_t>(NumThread - 1);
  std::string Line = PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11) +
                     PadLeft(std::to_string(NumThread), 4) +
                     PadLeft(Milliseconds(Table->Shown.LogsA, Index), 9) +
                     PadLeft(Milliseconds(Table->Shown.LogsB, Index), 9);
  if (CellValues(Table->A, Row, NumThread).empty() || CellValues(Table->B, Row, NumThread).empty())
    return Line + PadLeft("missing", 8) + "\n";
  const std::optional<Ratio> Shown = CellShown(Table->Shown, Index);
  if (!Shown)
    return Line + PadLeft("n/a", 8) + "\n";
  const Verdict Said = Table->Shown.Result.Cells[Index].Said;
  Table->Faster += Said == Verdict::Faster;
  Table->Slower += Said == Verdict::Slower;
  return Line + PadLeft(RatioText(*Shown), 8) + PadLeft(BoundsText(*Shown), 18) + "  " +
         VerdictText(Said) + "\n";
}

std::string RowLine(const Drawn& Table, std::size_t Row) {
  const std::optional<Ratio> Mean = RowShown(Table.Shown, Row);
  if (!Mean)
    return "";
  return PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11) + PadLeft("row", 4) +
         PadLeft("weighted", 18) + PadLeft(RatioText(*Mean), 8) + PadLeft(BoundsText(*Mean), 18) +
         "  " + VerdictText(Table.Shown.Result.Rows[Row].Said) + "\n";
}

std::string OverallLine(const Drawn& Table) {
  const Judgement& Overall = Table.Shown.Result.Overall;
  std::string Line = "\noverall, every cell weighted by how steady it is: ";
  const std::optional<Ratio> Shown = OverallShown(Table.Shown);
  if (!Shown || !Overall.Test)
    return Line + "n/a: no cell is held by both sides\n";
  return Line + RatioText(*Shown) +
         (Shown->Bounds ? " " + BoundsText(*Shown) + ", " + VerdictText(Overall.Said)
                        : std::string(", not judged")) +
         " (" + Plural(Overall.Test->RunsA, "run") + " and " + Plural(Overall.Test->RunsB, "run") +
         ")\n";
}

} // namespace

std::string FormatSampleComparison(const Sample& A, const Sample& B) {
  Drawn Table{A, B, CompareForShowing(A, B)};
  std::string Text = "B / A: B's elapsed milliseconds over A's (below 1: B took less time); per "
                     "cell the ratio of the\ngeometric means over the runs, with 95 % "
                     "intervals from permutations of whole runs.\n\n" +
                     DescribeSample(A, "A: ") + DescribeSample(B, "B: ") + Differences(A, B);
  Text += "\n" + PadLeft("BufferSize", 11) + PadLeft("N", 4) + PadLeft("A ms", 9) +
          PadLeft("B ms", 9) + PadLeft("B/A", 8) + PadLeft("95 % interval", 18) + "  verdict\n";
  const std::size_t Rows = std::max(RowCount(A), RowCount(B));
  for (std::size_t Row = 0; Row < Rows; ++Row) {
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
      Text += CellLine(&Table, Row, NumThread);
    Text += RowLine(Table, Row);
  }
  Text += OverallLine(Table);
  if (Table.Shown.Result.CellsPossible)
    Text += "cells: " + std::to_string(Table.Faster) + " faster, " + std::to_string(Table.Slower) +
            " slower\n";
  Text += RunsWanted(A, B, Table.Shown.Result);
  Text += HowToRead;
  Text += "missing: the cell is not in both samples; n/a: 0 ms on one side, so no ratio\n";
  return Text;
}
