#include "report/views/SampleTables.h"

#include "report/views/Views.h"

#include "report/basics/Printable.h"
#include "report/views/SampleCells.h"
#include "report/views/SampleFacts.h"
#include "report/views/Tables.h"

#include "common/Schedule.h"

#include <algorithm>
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

std::string FormatCsv(const Sample& Runs) {
  // One run needs no run column, and scripts that read one report's CSV
  // expect none.
  const bool Named = Runs.Runs.size() > 1;
  // A figure is a column only where record kept it, so that the CSV of a
  // report or an older recording stays as scripts know it.
  std::vector<const Figure*> Columns;
  for (const Figure* Declared : FigureTable())
    if (!SampleFigure(Runs, *Declared).empty())
      Columns.push_back(Declared);
  std::string Text = std::string(Named ? "run," : "") + "buffer_size,pass_count,threads,elapsed_ms";
  for (const Figure* Column : Columns)
    Text += std::string(",") + Column->Column;
  Text += "\n";
  for (std::size_t Index = 0; Index < Runs.Runs.size(); ++Index)
    for (std::size_t Place = 0; Place < Runs.Runs[Index].Rows.size(); ++Place) {
      const ReportRow& Row = Runs.Runs[Index].Rows[Place];
      for (std::size_t Cell = 0; Cell < Row.Elapsed.size(); ++Cell) {
        Text += (Named ? CsvField(Runs.RunNames[Index]) + "," : std::string()) +
                std::to_string(Row.BufferSize) + "," + std::to_string(Row.PassCount) + "," +
                std::to_string(Cell + 1) + "," + std::to_string(Row.Elapsed[Cell]);
        for (const Figure* Column : Columns) {
          const std::optional<double> Value = Column->Value(Runs, Index, Place * MaxThreads + Cell);
          Text += "," + (Value ? FormatNumber(Column->CsvFormat, *Value) : "");
        }
        Text += "\n";
      }
    }
  return Text;
}

namespace {

// A report named alone: one run and nothing a recording adds. Its summary
// shows the report's own figures, with no median, spread or facts to give.
bool IsLoneReport(const Sample& Runs) {
  return Runs.Runs.size() == 1 && Runs.Machine.empty() && Runs.RunNotes.empty() &&
         Runs.LeftOut.empty();
}

std::string ThreadHeader(std::size_t Width) {
  std::string Header;
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    Header += PadLeft("N=" + std::to_string(NumThread), Width);
  return Header;
}

// Wide enough for the largest figure a lone report holds, 8 at the least.
std::size_t LoneWidth(const Report& Parsed) {
  std::size_t Width = 8;
  for (const ReportRow& Row : Parsed.Rows)
    for (std::uint32_t Elapsed : Row.Elapsed)
      Width = std::max(Width, std::to_string(Elapsed).size() + 2);
  return Width;
}

// The tables of the figures from Source, then the runs that lack it.
std::string SourceTables(const Sample& Runs, const FigureSource& Source, std::size_t Width) {
  std::string Missing;
  const std::vector<std::string>& Why = Runs.*Source.Missing;
  for (std::size_t Run = 0; Run < Why.size(); ++Run)
    if (!Why[Run].empty())
      Missing += "  " + Runs.RunNames[Run] + ": " + Source.Lacking + ": " + Why[Run] + "\n";
  std::string Tables;
  bool Any = false;
  for (const Figure* Declared : FigureTable()) {
    if (Declared->From != &Source)
      continue;
    const std::vector<FigureRow> Rows = SampleFigure(Runs, *Declared);
    Any = Any || !Rows.empty();
    Tables += Declared->Legend + PadLeft("BufferSize", 11) + ThreadHeader(Width) + "\n";
    for (std::size_t Row = 0; Row < RowCount(Runs); ++Row) {
      Tables += PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11);
      for (std::size_t Place = 0; Place < MaxThreads; ++Place) {
        const std::optional<double> Shown = Row < Rows.size() ? Rows[Row][Place] : std::nullopt;
        Tables += PadLeft(Shown ? FormatNumber(Declared->ShownFormat, *Shown) : "-", Width);
      }
      Tables += "\n";
    }
  }
  if (!Any)
    return Missing.empty() ? "" : "\n" + std::string(Source.Title) + ":\n" + Missing;
  return Tables + Missing;
}

// Every declared figure's table, by source.
std::string FigureTables(const Sample& Runs, std::size_t Width) {
  std::string Text;
  for (const FigureSource* Source : FigureSources())
    Text += SourceTables(Runs, *Source, Width);
  return Text;
}

} // namespace

std::string PassCountNote(const Sample& Runs) {
  const std::string Guess = ScheduleGuessed(Runs);
  return Guess.empty() ? "" : "\nPassCount is " + Guess + ".\n";
}

std::string FormatSummary(const Sample& Runs) {
  const bool Lone = IsLoneReport(Runs);
  const std::size_t Width = Lone ? LoneWidth(Runs.Runs[0]) : 9;
  // What a factor below 1 means is asked first: the yield after each
  // release runs outside the lock, so on several processors it overlaps
  // another worker's hold.
  const std::string Factors =
      "1: the lock serialised the work at no extra cost; above 1: what contention cost; below\n"
      "1: the workers' yields, outside the lock, overlapped another's hold.\n\n";
  std::string Text =
      Lone ? "Elapsed milliseconds by thread count; contention factor x<N> = Elapsed(N) / (N * "
             "Elapsed(1)):\n" +
                 Factors
           : DescribeSample(Runs, "") +
                 "\nMedian elapsed milliseconds over the runs; * marks a "
                 "cell whose spread is above " +
                 FormatNumber("%.0f", SpreadLimit * 100) +
                 " %.\nContention factor x<N> = median(N) / (N * median(1)):\n" + Factors;
  Text += PadLeft("BufferSize", 11) + (Lone ? PadLeft("PassCount", 11) : "") + ThreadHeader(Width) +
          "  |";
  for (int NumThread = 2; NumThread <= MaxThreads; ++NumThread)
    Text += PadLeft("x" + std::to_string(NumThread), 6);
  Text += "\n";

  std::string Spreads = "\nSpread: median absolute deviation over the median, in %.\n\n" +
                        PadLeft("BufferSize", 11) + ThreadHeader(Width) + "\n";
  int Untrusted = 0;
  const std::vector<MedianRow> Medians = SampleMedians(Runs);
  for (std::size_t Row = 0; Row < Medians.size(); ++Row) {
    Text += PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11) +
            (Lone ? PadLeft(std::to_string(Runs.Runs[0].Rows[Row].PassCount), 11) : "");
    Spreads += PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11);
    for (const MedianCell& Cell : Medians[Row]) {
      Untrusted += Cell.Wide;
      // A lone report's figure is the report's own; a median is marked when
      // its runs disagree.
      const std::string Mark = Lone ? "" : Cell.Wide ? "*" : " ";
      Text += PadLeft(Cell.Centre ? FormatNumber("%.0f", *Cell.Centre) + Mark : "-" + Mark, Width);
      Spreads += PadLeft(Cell.Spread ? FormatNumber("%.1f", *Cell.Spread * 100) : "-", Width);
    }
    Text += "  |";
    for (std::size_t Cell = 1; Cell < Medians[Row].size(); ++Cell)
      Text += PadLeft(
          Medians[Row][Cell].Factor ? FormatNumber("%.2f", *Medians[Row][Cell].Factor) : "-", 6);
    Text += "\n";
    Spreads += "\n";
  }
  if (Lone)
    return Text +
           (ScheduleGuessed(Runs).empty() ? ""
                                          : "\nPassCount is " + ScheduleGuessed(Runs) + ".\n") +
           (Runs.Runs[0].Complete ? ""
                                  : "\n" + Runs.Runs[0].Stopped +
                                        "; - marks a measurement the report does not hold\n") +
           FigureTables(Runs, Width);
  Text += Spreads;
  if (Untrusted > 0)
    Text += "\n" + Plural(static_cast<std::size_t>(Untrusted), "cell") +
            " spread above the limit: record more runs, on a quieter machine.\n";
  return Text + FigureTables(Runs, Width);
}
