/*
 * Turns a Sample of repeated runs into three text views: CSV rows, a summary table of medians with
 * their spreads, and a comparison of two samples. Each view walks the schedule's rows and the
 * thread counts from 1 to MaxThreads. It pulls each cell's per-run values through CellValues and
 * reduces them with Median, RelativeSpread, CompareCell and CompareCells. Describe heads the
 * summary and each side of a comparison, so the machine, the disturbed-run notes and any stopped
 * runs come before the figures. CompareSamples returns the overall geometric mean beside its text.
 */
#include "report/SampleTables.h"

#include "report/Tables.h"

#include "common/RunState.h"
#include "common/Schedule.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Adds an s to every count but 1, so 0 reads "0 runs" and 1 reads "1 run".
std::string Plural(std::size_t Count, const char* Noun) {
  return std::to_string(Count) + " " + Noun + (Count == 1 ? "" : "s");
}

// What the reader needs to know about the sample before its figures.
std::string Describe(const Sample& Runs, const char* Label) {
  std::string Text =
      std::string(Label) + Runs.Name + " (" + Plural(Runs.Runs.size(), "run") + ")\n";
  // Only these machine keys are shown, in the map's own order; every other fact is left out here.
  for (const auto& [Key, Value] : Runs.Machine)
    if (Key == "cpu" || Key == "logical_cpus" || Key == "os" || Key == "kernel" ||
        Key == "virtualisation" || Key == "lockbench")
      Text += "  " + Key + ": " + Value + "\n";
  for (const std::string& Note : Runs.RunNotes)
    if (Note.find("disturbed") != std::string::npos)
      Text += "  " + Note + "\n";
  // RunNames and Runs are indexed together; each incomplete run is listed with its Stopped text.
  for (std::size_t Index = 0; Index < Runs.Runs.size(); ++Index)
    if (!Runs.Runs[Index].Complete)
      Text += "  " + Runs.RunNames[Index] + ": " + Runs.Runs[Index].Stopped + "\n";
  return Text;
}

// Empty when the estimate has no interval, so the column stays blank when a side has a single run.
std::string Interval95(const RatioEstimate& Estimate) {
  if (!Estimate.Confidence)
    return "";
  return Format("[%.3f, ", Estimate.Confidence->Low) + Format("%.3f]", Estimate.Confidence->High);
}

std::string Judged(const RatioEstimate& Estimate) {
  return Estimate.Confidence ? VerdictText(Judge(*Estimate.Confidence)) : "-";
}

} // namespace

std::string FormatSampleCsv(const Sample& Runs) {
  // One line per run, row and thread count; the threads column is the value's position in Elapsed
  // plus 1, so Elapsed[0] is the one-thread time.
  std::string Text = "run,buffer_size,pass_count,threads,elapsed_ms\n";
  for (std::size_t Index = 0; Index < Runs.Runs.size(); ++Index)
    for (const ReportRow& Row : Runs.Runs[Index].Rows)
      for (std::size_t Cell = 0; Cell < Row.Elapsed.size(); ++Cell)
        Text += Runs.RunNames[Index] + "," + std::to_string(Row.BufferSize) + "," +
                std::to_string(Row.PassCount) + "," + std::to_string(Cell + 1) + "," +
                std::to_string(Row.Elapsed[Cell]) + "\n";
  return Text;
}

std::string FormatSampleSummary(const Sample& Runs) {
  constexpr std::size_t Width = 9;
  std::string Text = Describe(Runs, "") + "\n";
  Text += "Median elapsed milliseconds over the runs; * marks a cell whose spread is above " +
          Format("%.0f", SpreadLimit * 100) +
          " %.\nContention factor x<N> = median(N) / (N * median(1)).\n\n";
  Text += Cell("BufferSize", 11);
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    Text += Cell("N=" + std::to_string(NumThread), Width);
  Text += "  |";
  // Contention columns start at 2, since x1 would always be median(1) / median(1) = 1.
  for (int NumThread = 2; NumThread <= MaxThreads; ++NumThread)
    Text += Cell("x" + std::to_string(NumThread), 6);
  Text += "\n";

  // Spreads is built in step with Text, row by row, and is appended after the whole medians table
  // so that the two tables read separately.
  std::string Spreads =
      "\nSpread: median absolute deviation over the median, in %.\n\n" + Cell("BufferSize", 11);
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    Spreads += Cell("N=" + std::to_string(NumThread), Width);
  Spreads += "\n";

  int Untrusted = 0;
  for (std::size_t Row = 0; Row < RowCount(Runs); ++Row) {
    Text += Cell(std::to_string(ScheduleBufferSizes[Row]), 11);
    Spreads += Cell(std::to_string(ScheduleBufferSizes[Row]), 11);
    std::vector<std::optional<double>> Medians;
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      const std::vector<double> Values = CellValues(Runs, Row, NumThread);
      const std::optional<double> Centre = Median(Values);
      const std::optional<double> Spread = RelativeSpread(Values);
      // A cell without a spread (empty, or with a median of 0) is never counted as too wide.
      const bool TooWide = Spread && *Spread > SpreadLimit;
      Untrusted += TooWide;
      Medians.push_back(Centre);
      // Each value carries a one-character suffix, * or a space, and "- " keeps that width for
      // empty cells so the columns line up.
      Text += Cell(Centre ? Format("%.0f", *Centre) + (TooWide ? "*" : " ") : "- ", Width);
      Spreads += Cell(Spread ? Format("%.1f", *Spread * 100) : "-", Width);
    }
    Text += "  |";
    for (int NumThread = 2; NumThread <= MaxThreads; ++NumThread) {
      // Medians[0] is N=1. Example: median(1)=100 ms and median(4)=800 ms give 800 / (4 * 100) =
      // 2.00, and 1.00 means N threads took N times the one-thread time. The factor is skipped
      // when the one-thread median is missing or 0.
      const auto& One = Medians[0];
      const auto& Many = Medians[NumThread - 1];
      Text += Cell(One && Many && *One > 0 ? Format("%.2f", *Many / (NumThread * *One)) : "-", 6);
    }
    Text += "\n";
    Spreads += "\n";
  }
  Text += Spreads;
  if (Untrusted > 0)
    Text += "\n" + Plural(static_cast<std::size_t>(Untrusted), "cell") +
            " spread above the limit: record more runs, on a quieter machine.\n";
  return Text;
}

SampleComparison CompareSamples(const Sample& A, const Sample& B) {
  SampleComparison Result;
  std::string& Text = Result.Text;
  Text = "B / A: the ratio of median elapsed milliseconds per cell, with its 95 % interval "
         "(percentile\nbootstrap); below 1: B took less time.\n\n" +
         Describe(A, "A: ") + Describe(B, "B: ");

  // The machines' facts side by side, where they differ.
  std::string Differences;
  // Every key of A is checked against every key of B, so only facts present in both and differing
  // are listed; a key on one side only never shows, and date is skipped.
  for (const auto& [Key, ValueA] : A.Machine)
    for (const auto& [OtherKey, ValueB] : B.Machine)
      if (Key == OtherKey && ValueA != ValueB && Key != "date")
        Differences += "  " + Key + ": " + ValueA + " | " + ValueB + "\n";
  if (!Differences.empty())
    Text += "\nWhere the machines differ (A | B):\n" + Differences;

  // Intervals need two runs on each side; with one run the verdict count at the end is left out as
  // well.
  const bool Intervals = A.Runs.size() >= 2 && B.Runs.size() >= 2;
  if (!Intervals)
    Text += "\nOne run on a side: ratios without intervals or verdicts, since one run cannot "
            "show\nhow much the machine varies. Record several (lockbench-report record -n 5).\n";

  Text += "\n" + Cell("BufferSize", 11) + Cell("N", 3) + Cell("A ms", 10) + Cell("B ms", 10) +
          Cell("B/A", 8) + Cell("95 % interval", 18) + "  verdict\n";
  std::vector<std::pair<std::vector<double>, std::vector<double>>> All;
  std::size_t Faster = 0, Slower = 0, Unclear = 0;
  // Rows goes to the longer sample, so rows held by one side only show their cells as missing.
  const std::size_t Rows = std::max(RowCount(A), RowCount(B));
  for (std::size_t Row = 0; Row < Rows; ++Row) {
    std::vector<std::pair<std::vector<double>, std::vector<double>>> Cells;
    const std::string Size = std::to_string(ScheduleBufferSizes[Row]);
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      std::vector<double> ValuesA = CellValues(A, Row, NumThread);
      std::vector<double> ValuesB = CellValues(B, Row, NumThread);
      Text += Cell(Size, 11) + Cell(std::to_string(NumThread), 3);
      // A side is missing: the medians present are shown, no ratio is made, and the cell stays out
      // of every geometric mean.
      if (ValuesA.empty() || ValuesB.empty()) {
        Text += Cell(ValuesA.empty() ? "-" : Format("%.0f", *Median(ValuesA)), 10) +
                Cell(ValuesB.empty() ? "-" : Format("%.0f", *Median(ValuesB)), 10) +
                Cell("missing", 8) + "\n";
        continue;
      }
      Text +=
          Cell(Format("%.0f", *Median(ValuesA)), 10) + Cell(Format("%.0f", *Median(ValuesB)), 10);
      const std::optional<RatioEstimate> Estimate = CompareCell(ValuesA, ValuesB);
      // No estimate means one side's median is 0; that cell also stays out of the means.
      if (!Estimate) {
        Text += Cell("n/a", 8) + "\n";
        continue;
      }
      Text += Cell(Format("%.3f", Estimate->Ratio), 8) + Cell(Interval95(*Estimate), 18) + "  " +
              Judged(*Estimate) + "\n";
      // Verdicts are tallied only for cells that have an interval.
      if (Estimate->Confidence) {
        const Verdict Seen = Judge(*Estimate->Confidence);
        Faster += Seen == Verdict::Faster;
        Slower += Seen == Verdict::Slower;
        Unclear += Seen == Verdict::NoClearDifference;
      }
      // Only cells with a ratio reach Cells, so the row mean and the overall mean use exactly the
      // cells whose ratios the table shows.
      Cells.emplace_back(std::move(ValuesA), std::move(ValuesB));
    }
    // The row's geometric mean over its thread counts, skipped when no cell in the row had a
    // ratio.
    if (const std::optional<RatioEstimate> Mean = CompareCells(Cells))
      Text += Cell(Size, 11) + Cell("all", 3) + Cell("geometric mean", 20) +
              Cell(Format("%.3f", Mean->Ratio), 8) + Cell(Interval95(*Mean), 18) + "  " +
              Judged(*Mean) + "\n";
    All.insert(All.end(), Cells.begin(), Cells.end());
  }

  // Overall resamples every row's cells together, so its interval is computed afresh rather than
  // combined from the row intervals.
  Result.Overall = CompareCells(All);
  Text += "\noverall geometric mean over " + Plural(All.size(), "cell") + ": ";
  if (Result.Overall)
    Text += Format("%.3f", Result.Overall->Ratio) +
            (Result.Overall->Confidence
                 ? " " + Interval95(*Result.Overall) + ", " + Judged(*Result.Overall)
                 : std::string()) +
            "\n";
  else
    Text += "n/a\n";
  if (Intervals)
    Text += "cells: " + std::to_string(Faster) + " faster, " + std::to_string(Slower) +
            " slower, " + std::to_string(Unclear) + " with no clear difference\n";
  Text += "missing: the cell is not in both samples; n/a: 0 ms on one side, so no ratio\n";
  return Result;
}
