/*
 * Renders the same two reports as GitHub-flavoured Markdown, built as strings of pipe-delimited
 * table rows. Row formats a line of cells, Header adds the alignment line beneath it, and
 * ThreadHeader supplies the worker-count columns. The summary and RatioTable fill the rows from
 * SampleMedians or from a Comparison, in ScheduleBufferSizes order. Verdicts are written as arrows
 * and bold words, so they read without colour. Text from samples goes through Escaped, while
 * numbers go in as they were formatted.
 */
#include "report/views/Markdown.h"

#include "report/stats/Comparison.h"
#include "report/views/RatioText.h"
#include "report/views/SampleCells.h"
#include "report/views/SampleFacts.h"
#include "report/views/Tables.h"

#include "common/Schedule.h"

#include <algorithm>
#include <vector>

namespace {

// Text inside a table cell: a '|' would end the cell, a '\' or '`' or '*'
// change what follows, and an '&' start an entity (&amp; shown as &), so that
// a reader would see another name than the file's.
std::string Escaped(const std::string& Text) {
  // Puts a backslash before each listed character, so "a_b|c" becomes "a\_b\|c". All other
  // characters are copied unchanged.
  std::string Safe;
  for (const char Character : Text) {
    if (Character == '|' || Character == '\\' || Character == '`' || Character == '*' ||
        Character == '_' || Character == '<' || Character == '[' || Character == '&')
      Safe += '\\';
    Safe += Character;
  }
  return Safe;
}

// Cells go in exactly as given, so each one must already be escaped: a bare '|' inside a cell
// would split it in two.
std::string Row(const std::vector<std::string>& Cells) {
  std::string Line = "|";
  for (const std::string& Cell : Cells)
    Line += " " + Cell + " |";
  return Line + "\n";
}

// A header and its alignment line: the first column left, the rest right
// (numbers) or left (text).
std::string Header(const std::vector<std::string>& Cells, bool Numbers = true) {
  // Each column gets "---:" (right-aligned) when Numbers is set and "---" otherwise; then the
  // first is forced to "---". Cells must hold at least one entry, because the first alignment is
  // set directly.
  std::vector<std::string> Alignment(Cells.size(), Numbers ? "---:" : "---");
  Alignment[0] = "---";
  return Row(Cells) + Row(Alignment);
}

// Returns First, then N=1 to N=MaxThreads; callers append any further columns to this vector.
std::vector<std::string> ThreadHeader(const char* First) {
  std::vector<std::string> Cells = {First};
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    Cells.push_back("N=" + std::to_string(NumThread));
  return Cells;
}

// The facts a reader needs to weigh the figures: the machine, the program,
// and the runs left out, incomplete or disturbed.
std::string Facts(const Sample& Runs) {
  // Only headline facts and the lockbench_sha256 fact are kept, their keys in backticks so they
  // show as code. The two leading newlines separate the table from the title line it follows.
  // Returns empty when there is nothing to list, so no bare header is written.
  std::string Text;
  for (const auto& [Key, Value] : Runs.Machine)
    if (IsHeadlineFact(Key) || Key == "lockbench_sha256")
      Text += Row({"`" + Key + "`", Escaped(Value)});
  for (const SampleFact& Fact : RunFacts(Runs))
    Text += Row({Fact.Label, Escaped(Fact.Text)});
  return Text.empty() ? "" : "\n\n" + Header({"fact", "value"}, false) + Text;
}

std::string Title(const Sample& Runs) {
  // The sample's escaped name, followed by its run count from Plural in brackets.
  return Escaped(Runs.Name) + " (" + Plural(Runs.Runs.size(), "run") + ")";
}

std::string VerdictMark(Verdict Said, const Figure* Of) {
  // A down triangle for faster and an up triangle for slower, with the verdict word in bold; " ?"
  // for no clear difference; nothing for any other verdict.
  switch (Said) {
  case Verdict::Faster:
    return std::string(" ▼ **") + VerdictText(Said, Of) + "**";
  case Verdict::Slower:
    return std::string(" ▲ **") + VerdictText(Said, Of) + "**";
  case Verdict::NoClearDifference:
    return " ?";
  default:
    return "";
  }
}

} // namespace

// After the medians, each row carries contention factors for N=2 to MaxThreads in columns x2 and
// up. N=1 is left out, since the formula gives Elapsed(1) / (1 * Elapsed(1)) = 1 by definition.
std::string MarkdownSummary(const Sample& Runs) {
  const bool Several = Runs.Runs.size() > 1;
  std::string Text = "### lockbench: " + Title(Runs) + "\n" + Facts(Runs) + "\n";
  Text += Several ? "Median elapsed milliseconds over the runs; `*` marks a cell whose spread "
                    "(median absolute deviation over the median) is above 5 %.\n\n"
                  : "Elapsed milliseconds.\n\n";
  std::vector<std::string> Columns = ThreadHeader("BufferSize");
  for (int NumThread = 2; NumThread <= MaxThreads; ++NumThread)
    Columns.push_back("x" + std::to_string(NumThread));
  Text += Header(Columns);
  const std::vector<MedianRow> Medians = SampleMedians(Runs);
  for (std::size_t Row = 0; Row < Medians.size(); ++Row) {
    std::vector<std::string> Cells = {std::to_string(ScheduleBufferSizes[Row])};
    for (const MedianCell& Cell : Medians[Row])
      Cells.push_back(Cell.Centre ? FormatNumber("%.0f", *Cell.Centre) + (Cell.Wide ? "\\*" : "")
                                  : "-");
    // Starts at index 1 to skip the one-worker cell, so the factors fill exactly the x2 and later
    // columns.
    for (std::size_t Cell = 1; Cell < Medians[Row].size(); ++Cell)
      Cells.push_back(Medians[Row][Cell].Factor ? FormatNumber("%.2f", *Medians[Row][Cell].Factor)
                                                : "-");
    // ::Row names the helper function, because the loop variable Row hides it inside this scope.
    Text += ::Row(Cells);
  }
  return Text + "\nContention factor `x<N> = Elapsed(N) / (N * Elapsed(1))`: 1 when the lock "
                "serialised the work at no extra cost.\n";
}

namespace {

// A pooled ratio with its interval and verdict, or "-".
std::string Pooled(const Judgement& Judged, const Figure* Of) {
  const std::optional<Ratio> Mean = RatioOf(Judged);
  // Gives the ratio, its interval and the verdict mark, or "-" when there is no ratio.
  return Mean ? RatioText(*Mean) + " " + BoundsText(*Mean) + VerdictMark(Judged.Said, Of) : "-";
}

// One table row per BufferSize: each cell's ratio, marked with its verdict,
// then the row's with its interval; last the worker counts'.
std::string RatioTable(const Comparison& Result, std::size_t Rows) {
  // Has the same shape as the HTML heat table: a BufferSize column, the N= columns, then a row
  // column for the pooled ratio.
  std::vector<std::string> Columns = ThreadHeader("BufferSize");
  Columns.push_back("row");
  std::string Text = Header(Columns);
  for (std::size_t Row = 0; Row < Rows; ++Row) {
    std::vector<std::string> Cells = {std::to_string(ScheduleBufferSizes[Row])};
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      const std::size_t Index = CellIndex(Row, NumThread);
      const std::optional<Ratio> Cell = RatioOf(Result.Cells[Index]);
      Cells.push_back(Cell ? RatioText(*Cell) + VerdictMark(Result.Cells[Index].Said, Result.Of)
                           : "-");
    }
    // The row's pooled ratio closes each row.
    Cells.push_back(Pooled(Result.Rows[Row], Result.Of));
    Text += ::Row(Cells);
  }
  // The worker counts over every row, and the overall ratio in the corner.
  std::vector<std::string> Cells = {"all"};
  // Result.Workers must hold MaxThreads entries for these cells to line up under the N= columns.
  for (const Judgement& Workers : Result.Workers)
    Cells.push_back(Pooled(Workers, Result.Of));
  Cells.push_back(Pooled(Result.Overall, Result.Of));
  return Text + ::Row(Cells);
}

} // namespace

std::string MarkdownComparison(const Sample& A, const Sample& B, const Comparison& Result) {
  // The conclusion appears in bold both first and last. Between them come the sides and their
  // facts, the overall line, the notes, the elapsed-time table, the other figures, the runs
  // wanted, and how to read.
  const std::string Said = Conclusion(A, B, Result);
  const auto [NameA, NameB] = SideNames(A, B);
  std::string Text = "### lockbench: " + Escaped(NameB) + " / " + Escaped(NameA) + "\n\n" +
                     (Said.empty() ? "" : "**" + Escaped(Said) + "**\n\n") + "**A**: " + Title(A) +
                     Facts(A) + "\n**B**: " + Title(B) + Facts(B) + "\n**Overall**, " +
                     OverallWeights(Result) + ": ";
  const std::optional<Ratio> Overall = RatioOf(Result.Overall);
  const std::string Drift = DriftNote(A, B);
  // The overall verdict word is printed only when Result.Possible is set; otherwise "not judged".
  // Drift adds that the verdict concerns machine and program at once.
  if (Overall)
    Text += "**" + RatioText(*Overall) + "** " + BoundsText(*Overall) + ", " +
            (Result.Possible ? VerdictText(Result.Overall.Said) : "not judged") +
            (Drift.empty() ? "" : ", machine and program") + "\n";
  else
    Text += "n/a: no cell is held by every run compared\n";
  if (const std::string Stopping = StoppingNote(Result); !Stopping.empty())
    Text += "\n" + Escaped("Stopping: " + Stopping) + ".\n";
  if (!Drift.empty())
    Text += "\n" + Escaped("Note: " + Drift) + ".\n";
  const std::string LeftOut = RunsLeftOut(Result);
  // The runs left out get a lead-in sentence here, unlike in the HTML page.
  if (!LeftOut.empty())
    Text += "\nNot compared, as both sides have whole runs: " + Escaped(LeftOut) + "\n";
  Text +=
      "\nB's milliseconds over A's per cell (below 1: B took less time), geometric means over "
      "the runs; the row's ratio with its interval, and in the last row each worker count's over "
      "every row. ? marks a ratio the runs cannot decide.\n\n";
  // The table gets the larger side's row count, as in the HTML heat table.
  Text += RatioTable(Result, std::max(RowCount(A), RowCount(B)));
  for (const FigureSource* Source : FigureSources()) {
    if (const std::string Unused = NotCompared(A, B, *Source); !Unused.empty())
      Text += "\n**" + std::string(Source->Title) + "**: " + Escaped(Unused) + ".\n";
    for (const std::shared_ptr<const Comparison>& Judged : Result.Others)
      if (Judged->Of->From == Source)
        Text += "\n**" + std::string(Judged->Of->Name) +
                "**: " + Escaped(FigureIntroduction(*Judged)) + "\n\n" +
                RatioTable(*Judged, std::max(RowCount(A), RowCount(B)));
  }
  // Runs wanted goes after every table, just before the reading notes.
  const std::string Wanted = RunsWanted(Result);
  return Text + (Wanted.empty() ? "" : "\n" + Wanted) + "\n" +
         Escaped(HowToRead(Result, !Drift.empty())) + "\n" +
         (Said.empty() ? "" : "\n**" + Escaped(Said) + "**\n");
}
