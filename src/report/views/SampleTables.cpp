#include "report/views/SampleTables.h"

#include "report/read/Printable.h"
#include "report/views/SampleCells.h"
#include "report/views/SampleFacts.h"
#include "report/views/Tables.h"

#include "common/Schedule.h"

#include <cstdio>
#include <vector>

std::string DescribeSample(const Sample& Runs, const char* Label) {
  std::string Text =
      std::string(Label) + Runs.Name + " (" + Plural(Runs.Runs.size(), "run") + ")\n";
  for (const auto& [Key, Value] : Runs.Machine)
    if (IsHeadlineFact(Key))
      Text += "  " + Key + ": " + Value + "\n";
  for (const SampleFact& Fact : RunFacts(Runs))
    Text += "  " + Fact.Text + "\n";
  return Text;
}

std::string FormatSampleCsv(const Sample& Runs) {
  std::string Text = "run,buffer_size,pass_count,threads,elapsed_ms\n";
  for (std::size_t Index = 0; Index < Runs.Runs.size(); ++Index)
    for (const ReportRow& Row : Runs.Runs[Index].Rows)
      for (std::size_t Cell = 0; Cell < Row.Elapsed.size(); ++Cell)
        Text += CsvField(Runs.RunNames[Index]) + "," + std::to_string(Row.BufferSize) + "," +
                std::to_string(Row.PassCount) + "," + std::to_string(Cell + 1) + "," +
                std::to_string(Row.Elapsed[Cell]) + "\n";
  return Text;
}

std::string FormatSampleSummary(const Sample& Runs) {
  constexpr std::size_t Width = 9;
  std::string Text = DescribeSample(Runs, "") + "\n";
  Text += "Median elapsed milliseconds over the runs; * marks a cell whose spread is above " +
          FormatNumber("%.0f", SpreadLimit * 100) +
          " %.\nContention factor x<N> = median(N) / (N * median(1)).\n\n";
  Text += PadLeft("BufferSize", 11);
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    Text += PadLeft("N=" + std::to_string(NumThread), Width);
  Text += "  |";
  for (int NumThread = 2; NumThread <= MaxThreads; ++NumThread)
    Text += PadLeft("x" + std::to_string(NumThread), 6);
  Text += "\n";

  std::string Spreads =
      "\nSpread: median absolute deviation over the median, in %.\n\n" + PadLeft("BufferSize", 11);
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    Spreads += PadLeft("N=" + std::to_string(NumThread), Width);
  Spreads += "\n";

  int Untrusted = 0;
  const std::vector<MedianRow> Medians = SampleMedians(Runs);
  for (std::size_t Row = 0; Row < Medians.size(); ++Row) {
    Text += PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11);
    Spreads += PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11);
    for (const MedianCell& Cell : Medians[Row]) {
      Untrusted += Cell.Wide;
      Text += PadLeft(
          Cell.Centre ? FormatNumber("%.0f", *Cell.Centre) + (Cell.Wide ? "*" : " ") : "- ", Width);
      Spreads += PadLeft(Cell.Spread ? FormatNumber("%.1f", *Cell.Spread * 100) : "-", Width);
    }
    Text += "  |";
    for (std::size_t Cell = 1; Cell < Medians[Row].size(); ++Cell)
      Text += PadLeft(
          Medians[Row][Cell].Factor ? FormatNumber("%.2f", *Medians[Row][Cell].Factor) : "-", 6);
    Text += "\n";
    Spreads += "\n";
  }
  Text += Spreads;
  if (Untrusted > 0)
    Text += "\n" + Plural(static_cast<std::size_t>(Untrusted), "cell") +
            " spread above the limit: record more runs, on a quieter machine.\n";
  return Text;
}
