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
  // Processor time is a column only where record took it, so that the CSV
  // of a report or an older recording stays as scripts know it.
  const bool Cpu = !SampleBusy(Runs).empty();
  const bool Fair = !SampleFairness(Runs).empty();
  std::string Text = std::string(Named ? "run," : "") +
                     "buffer_size,pass_count,threads,elapsed_ms" + (Cpu ? ",cpu_ms" : "") +
                     (Fair ? ",full_contention,contending_share" : "") + "\n";
  for (std::size_t Index = 0; Index < Runs.Runs.size(); ++Index)
    for (std::size_t Place = 0; Place < Runs.Runs[Index].Rows.size(); ++Place) {
      const ReportRow& Row = Runs.Runs[Index].Rows[Place];
      for (std::size_t Cell = 0; Cell < Row.Elapsed.size(); ++Cell) {
        const std::optional<double> Used =
            CellCpuMilliseconds(Runs, Index, Place, static_cast<int>(Cell + 1));
        const std::optional<Fairness> Shared =
            CellFairnessOf(Runs, Index, Place, static_cast<int>(Cell + 1));
        Text += (Named ? CsvField(Runs.RunNames[Index]) + "," : std::string()) +
                std::to_string(Row.BufferSize) + "," + std::to_string(Row.PassCount) + "," +
                std::to_string(Cell + 1) + "," + std::to_string(Row.Elapsed[Cell]) +
                (!Cpu   ? ""
                 : Used ? FormatNumber(",%.3f", *Used)
                        : ",") +
                (!Fair    ? ""
                 : Shared ? FormatNumber(",%.4f", Shared->FullContention) +
                                FormatNumber(",%.4f", Shared->Contending)
                          : ",,") +
                "\n";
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

// Processor time over elapsed time: a lock whose waiters sleep keeps about
// one processor busy however many wait; one that spins keeps them all.
std::string BusyTable(const Sample& Runs, std::size_t Width) {
  const std::vector<BusyRow> Busy = SampleBusy(Runs);
  std::string Missing;
  for (std::size_t Run = 0; Run < Runs.CpuMissing.size(); ++Run)
    if (!Runs.CpuMissing[Run].empty())
      Missing += "  " + Runs.RunNames[Run] + ": not taken: " + Runs.CpuMissing[Run] + "\n";
  if (Busy.empty())
    return Missing.empty() ? "" : "\nProcessor time:\n" + Missing;
  std::string Text = "\nProcessors kept busy: processor time over elapsed time, the median over "
                     "the runs record took it for\n(user and system, every thread; about 1 where "
                     "waiters sleep, up to the thread count where they spin).\n\n" +
                     PadLeft("BufferSize", 11) + ThreadHeader(Width) + "\n";
  for (std::size_t Row = 0; Row < Busy.size(); ++Row) {
    Text += PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11);
    for (const std::optional<double>& Share : Busy[Row])
      Text += PadLeft(Share ? FormatNumber("%.2f", *Share) : "-", Width);
    Text += "\n";
  }
  return Text + Missing;
}

// The workers' finish times: how long every worker contended, and how
// evenly they progressed. A lock that lets its holder take it again lets
// some finish early, and the rest of the measurement has fewer contending.
std::string FairnessTables(const Sample& Runs, std::size_t Width) {
  const std::vector<FairnessRow> Rows = SampleFairness(Runs);
  std::string Missing;
  for (std::size_t Run = 0; Run < Runs.FinishMissing.size(); ++Run)
    if (!Runs.FinishMissing[Run].empty())
      Missing += "  " + Runs.RunNames[Run] + ": not observed: " + Runs.FinishMissing[Run] + "\n";
  if (Rows.empty())
    return Missing.empty() ? "" : "\nWorkers' finish times:\n" + Missing;
  const auto Table = [&](const char* Title, auto Figures) {
    std::string Text = std::string(Title) + PadLeft("BufferSize", 11) + ThreadHeader(Width) + "\n";
    for (std::size_t Row = 0; Row < Rows.size(); ++Row) {
      Text += PadLeft(std::to_string(ScheduleBufferSizes[Row]), 11);
      for (const std::optional<double>& Figure : Figures(Rows[Row]))
        Text += PadLeft(Figure ? FormatNumber("%.3f", *Figure) : "-", Width);
      Text += "\n";
    }
    return Text;
  };
  return Table("\nFull contention: the first worker's finish over the measurement's time, the "
               "median over the runs\nrecord observed (1: every worker contended to the end; "
               "1/N: they finished one after another;\n- with one worker, who shares the lock "
               "with nobody).\n\n",
               [](const FairnessRow& Row) { return Row.FullContention; }) +
         Table("\nContending share: the workers' mean share of the measurement spent contending, "
               "their ends' sum\nover N times its time, the median over the runs (1: all "
               "contended to the end; (N+1)/(2N), 0.5625\nwith 8 workers: they finished one "
               "after another, the least when all make the same passes).\n\n",
               [](const FairnessRow& Row) { return Row.Contending; }) +
         Missing;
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
           BusyTable(Runs, Width) + FairnessTables(Runs, Width);
  Text += Spreads;
  if (Untrusted > 0)
    Text += "\n" + Plural(static_cast<std::size_t>(Untrusted), "cell") +
            " spread above the limit: record more runs, on a quieter machine.\n";
  return Text + BusyTable(Runs, Width) + FairnessTables(Runs, Width);
}
