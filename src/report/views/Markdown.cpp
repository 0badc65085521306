#include "report/views/Markdown.h"

#include "report/stats/Comparison.h"
#include "report/stats/Statistics.h"
#include "report/views/RatioText.h"
#include "report/views/SampleTables.h"
#include "report/views/Tables.h"

#include "common/RunState.h"
#include "common/Schedule.h"

#include <algorithm>
#include <vector>

namespace {

// Text inside a table cell: a '|' would end the cell, a '\' or '`' or '*'
// change what follows.
std::string Escaped(const std::string& Text) {
  std::string Safe;
  for (const char Character : Text) {
    if (Character == '|' || Character == '\\' || Character == '`' || Character == '*' ||
        Character == '_' || Character == '<' || Character == '[')
      Safe += '\\';
    Safe += Character;
  }
  return Safe;
}

std::string Row(const std::vector<std::string>& Cells) {
  std::string Line = "|";
  for (const std::string& Cell : Cells)
    Line += " " + Cell + " |";
  return Line + "\n";
}

// A header and its alignment line: the first column left, the rest right
// (numbers) or left (text).
std::string Header(const std::vector<std::string>& Cells, bool Numbers = true) {
  std::vector<std::string> Alignment(Cells.size(), Numbers ? "---:" : "---");
  Alignment[0] = "---";
  return Row(Cells) + Row(Alignment);
}

std::vector<std::string> ThreadHeader(const char* First) {
  std::vector<std::string> Cells = {First};
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    Cells.push_back("N=" + std::to_string(NumThread));
  return Cells;
}

// The facts a reader needs to weigh the figures: the machine, the program,
// and the runs left out, incomplete or disturbed.
std::string Facts(const Sample& Runs) {
  std::string Text;
  for (const auto& [Key, Value] : Runs.Machine)
    if (Key == "cpu" || Key == "logical_cpus" || Key == "os" || Key == "kernel" ||
        Key == "virtualisation" || Key == "lockbench" || Key == "lockbench_sha256")
      Text += Row({"`" + Key + "`", Escaped(Value)});
  for (const std::string& Note : Runs.RunNotes)
    if (Note.find("disturbed") != std::string::npos)
      Text += Row({"disturbed", Escaped(Note)});
  for (std::size_t Index = 0; Index < Runs.Runs.size(); ++Index)
    if (!Runs.Runs[Index].Complete)
      Text += Row({"incomplete", Escaped(Runs.RunNames[Index] + ": " + Runs.Runs[Index].Stopped)});
  for (const std::string& Run : Runs.LeftOut)
    Text += Row({"left out", Escaped(Run)});
  return Text.empty() ? "" : "\n\n" + Header({"fact", "value"}, false) + Text;
}

std::string Title(const Sample& Runs) {
  return Escaped(Runs.Name) + " (" + Plural(Runs.Runs.size(), "run") + ")";
}

std::string VerdictMark(Verdict Said) {
  switch (Said) {
  case Verdict::Faster:
    return " **faster**";
  case Verdict::Slower:
    return " **slower**";
  default:
    return "";
  }
}

} // namespace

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
  for (std::size_t Row = 0; Row < RowCount(Runs); ++Row) {
    std::vector<std::string> Cells = {std::to_string(ScheduleBufferSizes[Row])};
    std::vector<std::optional<double>> Medians;
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      const std::vector<double> Values = CellValues(Runs, Row, NumThread);
      const std::optional<double> Centre = Median(Values);
      const std::optional<double> Spread = RelativeSpread(Values);
      Medians.push_back(Centre);
      Cells.push_back(Centre ? FormatNumber("%.0f", *Centre) +
                                   (Several && Spread && *Spread > SpreadLimit ? "\\*" : "")
                             : "-");
    }
    for (int NumThread = 2; NumThread <= MaxThreads; ++NumThread) {
      const auto& One = Medians[0];
      const auto& Many = Medians[static_cast<std::size_t>(NumThread - 1)];
      Cells.push_back(One && Many && *One > 0 ? FormatNumber("%.2f", *Many / (NumThread * *One))
                                              : "-");
    }
    Text += ::Row(Cells);
  }
  return Text + "\nContention factor `x<N> = Elapsed(N) / (N * Elapsed(1))`: 1 when the lock "
                "serialised the work at no extra cost.\n";
}

std::string MarkdownComparison(const Sample& A, const Sample& B) {
  const Comparison Result = CompareSamples(A, B);
  const std::vector<RunLogs> LogsA = SampleLogs(A), LogsB = SampleLogs(B);
  std::string Text = "### lockbench: B / A\n\n**A**: " + Title(A) + Facts(A) +
                     "\n**B**: " + Title(B) + Facts(B) +
                     "\n**Overall**, every cell weighted by how steady it is: ";
  const std::optional<Ratio> Overall = DescribeRatio(LogsA, LogsB, Result.Overall.Test);
  if (Overall)
    Text += "**" + RatioText(*Overall) + "** " + BoundsText(*Overall) + ", " +
            (Result.OverallPossible ? VerdictText(Result.Overall.Said) : "not judged") + "\n";
  else
    Text += "n/a: no cell is held by both sides\n";
  Text += "\nB's milliseconds over A's per cell (below 1: B took less time), geometric means over "
          "the runs; the row's ratio with its 95 % interval.\n\n";
  std::vector<std::string> Columns = ThreadHeader("BufferSize");
  Columns.push_back("row");
  Text += Header(Columns);
  for (std::size_t Row = 0; Row < std::max(RowCount(A), RowCount(B)); ++Row) {
    std::vector<std::string> Cells = {std::to_string(ScheduleBufferSizes[Row])};
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      const std::size_t Index = Row * MaxThreads + static_cast<std::size_t>(NumThread - 1);
      const std::optional<Ratio> Shown = DescribeRatio(
          CellRange(LogsA, Index, 1), CellRange(LogsB, Index, 1), Result.Cells[Index].Test);
      Cells.push_back(Shown ? RatioText(*Shown) + VerdictMark(Result.Cells[Index].Said) : "-");
    }
    const std::optional<Ratio> Mean =
        DescribeRatio(CellRange(LogsA, Row * MaxThreads, MaxThreads),
                      CellRange(LogsB, Row * MaxThreads, MaxThreads), Result.Rows[Row].Test);
    Cells.push_back(Mean ? RatioText(*Mean) + " " + BoundsText(*Mean) +
                               VerdictMark(Result.Rows[Row].Said)
                         : "-");
    Text += ::Row(Cells);
  }
  const std::string Wanted = RunsWanted(A, B, Result);
  return Text + (Wanted.empty() ? "" : "\n" + Wanted) +
         "\nVerdicts are calibrated as a family (runs permuted whole; the overall test at 5 %, "
         "then rows and cells under Holm's correction); a row's or cell's ratio without a "
         "verdict is a description.\n";
}
