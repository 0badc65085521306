/*
 * Writes the text view of comparing sample B against sample A. FormatComparison returns
 * RatioGrid's plain grid when each side has one run and no verdict is wanted. Otherwise it prints
 * the conclusion, both samples and their machine differences, then for each BufferSize a line per
 * thread count followed by the row's pooled line, then the worker counts' pooled lines, the
 * overall line, the tally of cell verdicts and the reading guide, and finally the conclusion
 * again. Drawn carries both samples and the Comparison through the line writers and counts faster
 * and slower cells as CellLine runs, so the tally can only be written after every cell line.
 */
#include "report/views/Views.h"

#include "report/stats/Comparison.h"
#include "report/views/RatioText.h"
#include "report/views/SampleTables.h"
#include "report/views/Tables.h"

#include "common/Schedule.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether some run of each side holds the cell: if not, it is missing, not
// a ratio of 0 ms.
bool HeldByBoth(const Sample& A, const Sample& B, std::size_t Row, int NumThread) {
  // A cell that one side never reached is reported as missing, while a cell that both hold but
  // that has no ratio is n/a.
  return !CellValues(A, Row, NumThread).empty() && !CellValues(B, Row, NumThread).empty();
}

// The machines' facts side by side, where they differ.
std::string Differences(const Sample& A, const Sample& B) {
  std::string Text;
  // Each key of A is matched against every key of B, so a key found on one side only is not
  // listed; "date" is skipped so that recordings made at different times do not differ on that
  // ground alone.
  for (const auto& [Key, ValueA] : A.Machine)
    for (const auto& [OtherKey, ValueB] : B.Machine)
      if (Key == OtherKey && ValueA != ValueB && Key != "date")
        Text += "  " + Key + ": " + ValueA + " | " + ValueB + "\n";
  // When no key differs, the result is empty and no heading is printed.
  return Text.empty() ? "" : "\nWhere the machines differ (A | B):\n" + Text;
}

} // namespace

namespace {

// The ratios of the other figures that have a column beside elapsed
// time's, each its judgement at Index of Family, its verdict marked with a
// letter (s slower or higher, f faster or lower).
std::string FigureColumns(const Comparison& Result, std::vector<Judgement> Comparison::*Family,
                          std::size_t Index) {
  // Family points at one of Comparison's judgement vectors (Cells, Rows or Workers), which lets
  // cell, row and worker lines share this function; Index picks the entry within that vector of
  // each other figure's comparison.
  std::string Text;
  for (const std::shared_ptr<const Comparison>& Judged : Result.Others) {
    // Figures are skipped exactly as in FigureHeaders, so each value lands under its own header.
    if (Judged->Of->TableColumn == nullptr)
      continue;
    const Judgement& Used = ((*Judged).*Family)[Index];
    const std::optional<Ratio> Shown = RatioOf(Used);
    // An undecided ratio gets two spaces, the width of " s" or " f", and a missing one prints "-
    // ", so ratios stay aligned within the 9-character column.
    const char* Mark = !Shown                         ? ""
                       : Used.Said == Verdict::Slower ? " s"
                       : Used.Said == Verdict::Faster ? " f"
                                                      : "  ";
    Text += PadLeft(Shown ? RatioText(*Shown) + Mark : "-  ", 9) + "  ";
  }
  return Text;
}

// Their columns' headers.
std::string FigureHeaders(const Comparison& Result) {
  std::string Text;
  for (const std::shared_ptr<const Comparison>& Judged : Result.Others)
    if (Judged->Of->TableColumn != nullptr)
      Text += PadLeft(Judged->Of->TableColumn, 9) + "  ";
  return Text;
}

// A comparison as the table is drawn from it, with the cells' verdicts
// counted as they are drawn.
struct Drawn {
  const Sample& A;
  const Sample& B;
  const Comparison& Result;
  std::size_t Faster = 0, Slower = 0;
};

// Widths 11, 4, 9 and 9 match the header written in FormatComparison; both means are printed even
// when the cell turns out to be missing.
std::string CellLine(Drawn* Table, std::size_t Row, int NumThread) {
  const std::size_t Index = CellIndex(Row, NumThread);
  std::string Line = PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11) +
                     PadLeft(std::to_string(NumThread), 4) +
                     PadLeft(Milliseconds(Table->Result.MeanA[Index]), 9) +
                     PadLeft(Milliseconds(Table->Result.MeanB[Index]), 9);
  // Cells without a ratio return here, before the tally, so only cells with a ratio are counted as
  // faster or slower.
  if (!HeldByBoth(Table->A, Table->B, Row, NumThread))
    return Line + PadLeft("missing", 8) + "\n";
  const std::optional<Ratio> Shown = RatioOf(Table->Result.Cells[Index]);
  if (!Shown)
    return Line + PadLeft("n/a", 8) + "\n";
  const Verdict Said = Table->Result.Cells[Index].Said;
  // Adding a bool adds 1 or 0.
  Table->Faster += Said == Verdict::Faster;
  Table->Slower += Said == Verdict::Slower;
  return Line + PadLeft(RatioText(*Shown), 8) + PadLeft(BoundsText(*Shown), 18) + "  " +
         FigureColumns(Table->Result, &Comparison::Cells, Index) + VerdictText(Said) + "\n";
}

// A pooled question's line: a row's (its BufferSize, "row") or a worker
// count's ("all", its N), the milliseconds the geometric means of its cells'.
std::string PooledLine(const Drawn& Table, const std::string& First, const std::string& Second,
                       const Judgement& Judged, std::vector<Judgement> Comparison::*Family,
                       std::size_t Index, const std::vector<std::size_t>& Cells) {
  // With no pooled ratio, the whole line is left out, so a row or a worker count can end up with
  // no summary line at all.
  const std::optional<Ratio> Mean = RatioOf(Judged);
  if (!Mean)
    return "";
  return PadLeft(First, 11) + PadLeft(Second, 4) +
         PadLeft(PooledMilliseconds(Table.Result.MeanA, Table.Result, Cells), 9) +
         PadLeft(PooledMilliseconds(Table.Result.MeanB, Table.Result, Cells), 9) +
         PadLeft(RatioText(*Mean), 8) + PadLeft(BoundsText(*Mean), 18) + "  " +
         FigureColumns(Table.Result, Family, Index) + VerdictText(Judged.Said) + "\n";
}

std::string RowLine(const Drawn& Table, std::size_t Row) {
  // The row's pooled line reads Result.Rows[Row] over the cells of RowCells(Row), and its second
  // column says "row" where a cell line has a thread count.
  return PooledLine(Table, std::to_string(ScheduleBufferSizes[Row]), "row", Table.Result.Rows[Row],
                    &Comparison::Rows, Row, RowCells(Row));
}

std::string WorkerLines(const Drawn& Table) {
  std::string Text;
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
    const std::size_t Index = static_cast<std::size_t>(NumThread - 1);
    // Index is NumThread - 1, so worker count 1 reads Workers[0].
    Text += PooledLine(Table, "all", std::to_string(NumThread), Table.Result.Workers[Index],
                       &Comparison::Workers, Index, WorkerCells(NumThread));
  }
  return Text;
}

// "1.234 [1.100, 1.384], slower", or "1.234, not judged" without an interval.
std::string JudgedRatio(const Ratio& Shown, const Judgement& Judged, const Figure* Of = nullptr) {
  // Without bounds no test was made, so "not judged" takes the place of the verdict.
  return RatioText(Shown) + (Shown.Bounds
                                 ? " " + BoundsText(Shown) + ", " + VerdictText(Judged.Said, Of)
                                 : std::string(", not judged"));
}

std::string OverallLine(const Drawn& Table) {
  const Comparison& Result = Table.Result;
  std::string Line = "\noverall, " + OverallWeights(Result) + ": ";
  const std::optional<Ratio> Shown = RatioOf(Result.Overall);
  // Without an overall ratio the line ends here, and none of the other figures, the named question
  // or the notes are printed.
  if (!Shown)
    return Line + "n/a: no cell is held by every run compared\n";
  const std::string Drift = DriftNote(Table.A, Table.B);
  // When DriftNote has something to say, the ratio is labelled as comparing machine and program,
  // and the note itself is added at the end.
  Line += JudgedRatio(*Shown, Result.Overall) + (Drift.empty() ? "" : ", machine and program") +
          " (" + Plural(Result.RunsA, "run") + " and " + Plural(Result.RunsB, "run") + ")\n";
  // Each other figure's overall ratio gets its own line, its name with the first letter
  // lowercased: a name "Foo" would start "foo, overall: ".
  for (const std::shared_ptr<const Comparison>& Judged : Result.Others)
    if (const std::optional<Ratio> Seen = RatioOf(Judged->Overall))
      Line += static_cast<char>(std::tolower(static_cast<unsigned char>(Judged->Of->Name[0]))) +
              std::string(Judged->Of->Name + 1) +
              ", overall: " + JudgedRatio(*Seen, Judged->Overall, Judged->Of) + "\n";
  // Printed only when a question was named and its first judgement has a ratio.
  if (Result.Question)
    if (const std::optional<Ratio> Named = RatioOf(FirstJudgement(Result)))
      Line += Wrapped("Named in advance: " + QuestionWords(*Result.Question) +
                          ", judged first, with the level the overall ratio has otherwise: " +
                          JudgedRatio(*Named, FirstJudgement(Result)) +
                          "; the overall ratio is judged with the other worker counts and rows.",
                      84);
  const std::string Stopping = StoppingNote(Result);
  // For each figure source, a non-empty NotCompared text is added as its own wrapped paragraph.
  for (const FigureSource* Source : FigureSources())
    if (const std::string Unused = NotCompared(Table.A, Table.B, *Source); !Unused.empty())
      Line += Wrapped(Unused + ".", 84);
  return Line + (Stopping.empty() ? "" : Wrapped("Stopping: " + Stopping + ".", 84)) +
         (Drift.empty() ? "" : "Note: " + Drift + ".\n");
}

} // namespace

namespace {

// One run a side and no verdict wanted: nothing to test or give intervals
// for, so the ratios alone, a row to a line, each row's and the overall
// ratio the plain geometric mean of their cells.
std::string RatioGrid(const Sample& A, const Sample& B, const Comparison& Result) {
  // Each column is 9 wide, so "missing", "geomean" and any ratio fit with room to spare.
  constexpr std::size_t Width = 9;
  std::string Text =
      "B / A elapsed milliseconds per cell; below 1: B took less time\nA: " + A.Name +
      "\nB: " + B.Name + "\n\n" + PadLeft("BufferSize", 11);
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    Text += PadLeft("N=" + std::to_string(NumThread), Width);
  Text += PadLeft("geomean", Width) + "\n";
  std::size_t Compared = 0;
  // Rows go up to the longer side's count; a row that only one side has shows its cells as
  // missing.
  const std::size_t Rows = std::max(RowCount(A), RowCount(B));
  for (std::size_t Row = 0; Row < Rows; ++Row) {
    Text += PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11);
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      const std::optional<Ratio> Shown = RatioOf(Result.Cells[CellIndex(Row, NumThread)]);
      // Compared counts only cells that have a ratio, which is the number the overall geometric
      // mean is said to cover.
      Compared += Shown.has_value();
      Text += PadLeft(Shown                               ? RatioText(*Shown)
                      : !HeldByBoth(A, B, Row, NumThread) ? "missing"
                                                          : "n/a",
                      Width);
    }
    const std::optional<Ratio> Mean = RatioOf(Result.Rows[Row]);
    Text += PadLeft(Mean ? RatioText(*Mean) : "n/a", Width) + "\n";
  }
  const std::optional<Ratio> Overall = RatioOf(Result.Overall);
  Text += "\noverall geometric mean: " + (Overall ? RatioText(*Overall) : std::string("n/a")) +
          " over " + std::to_string(Compared) + " cells\n";
  Text += "missing: the cell is not in both reports; n/a: 0 ms on one side, so no ratio\n";
  // Each side has exactly one run on this path, so Runs[0] is that run; if it is incomplete, the
  // reason it stopped is printed.
  for (const auto& [Label, Side] : {std::pair{"A: ", &A}, std::pair{"B: ", &B}})
    if (!Side->Runs[0].Complete)
      Text += Label + Side->Runs[0].Stopped + "\n";
  return Text;
}

} // namespace

std::string FormatComparison(const Sample& A, const Sample& B, const Comparison& Result,
                             bool WithVerdicts, bool Explain) {
  // The grid is chosen only when both sides have a single run and WithVerdicts is false; every
  // other case gets the full table.
  if (A.Runs.size() == 1 && B.Runs.size() == 1 && !WithVerdicts)
    return RatioGrid(A, B, Result);
  Drawn Table{A, B, Result};
  // The answer first and last: the table between is how it was reached.
  const std::string Said = Conclusion(A, B, Result);
  std::string Text = (Said.empty() ? "" : Wrapped(Said, 84) + "\n") +
                     "B / A: B's elapsed milliseconds over A's (below 1: B took less time); per "
                     "cell the ratio of the\ngeometric means over the runs, with intervals from "
                     "permutations of whole runs.\n\n" +
                     DescribeSample(A, "A: ") + DescribeSample(B, "B: ") + Differences(A, B);
  // LeftOut lists the runs the comparison excluded; the heading is printed only when there are
  // some.
  const std::string LeftOut = RunsLeftOut(Table.Result);
  if (!LeftOut.empty())
    Text += "\nNot compared, as both sides have whole runs:\n" + LeftOut;
  Text += "\n" + PadLeft("BufferSize", 11) + PadLeft("N", 4) + PadLeft("A ms", 9) +
          PadLeft("B ms", 9) + PadLeft("B/A", 8) + PadLeft("interval", 18) + "  " +
          FigureHeaders(Result) + "verdict\n";
  const std::size_t Rows = std::max(RowCount(A), RowCount(B));
  for (std::size_t Row = 0; Row < Rows; ++Row) {
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
      Text += CellLine(&Table, Row, NumThread);
    Text += RowLine(Table, Row);
  }
  Text += WorkerLines(Table);
  Text += OverallLine(Table);
  // The tally is printed only when CellsPossible is set, and it reads the counts that CellLine
  // gathered above.
  if (Table.Result.CellsPossible)
    Text += "cells: " + std::to_string(Table.Faster) + " faster, " + std::to_string(Table.Slower) +
            " slower\n";
  Text += RunsWanted(Table.Result);
  // Explain swaps the short guide for the full account of the method; the guide is told whether a
  // drift note applies.
  Text += "\n" + Wrapped("How to read this: " +
                             (Explain ? Method(Table.Result)
                                      : HowToRead(Table.Result, !DriftNote(A, B).empty())),
                         84);
  for (const std::shared_ptr<const Comparison>& Judged : Result.Others)
    if (Judged->Of->TableLegend != nullptr)
      Text += Wrapped(Judged->Of->TableLegend, 84);
  Text += "missing: the cell is not in both samples; n/a: 0 ms in some run, so no ratio\n";
  if (!Said.empty())
    Text += "\n" + Wrapped(Said, 84);
  return Text;
}
