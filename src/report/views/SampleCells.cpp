#include "report/views/SampleCells.h"

#include "report/stats/Statistics.h"

#include <cmath>

std::vector<MedianRow> SampleMedians(const Sample& Runs) {
  std::vector<MedianRow> Rows(RowCount(Runs));
  for (std::size_t Row = 0; Row < Rows.size(); ++Row)
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      MedianCell& Cell = Rows[Row][static_cast<std::size_t>(NumThread - 1)];
      const std::vector<double> Values = CellValues(Runs, Row, NumThread);
      Cell.Centre = Median(Values);
      Cell.Spread = RelativeSpread(Values);
      Cell.Wide = Runs.Runs.size() > 1 && Cell.Spread && *Cell.Spread > SpreadLimit;
      const std::optional<double>& One = Rows[Row][0].Centre;
      if (One && Cell.Centre && *One > 0)
        Cell.Factor = *Cell.Centre / (NumThread * *One);
    }
  return Rows;
}

std::optional<double> CellCpuMilliseconds(const Sample& Runs, std::size_t Run, std::size_t Row,
                                          int NumThread) {
  const std::size_t Cell = Row * MaxThreads + static_cast<std::size_t>(NumThread - 1);
  if (Run >= Runs.Cpu.size() || Cell >= Runs.Cpu[Run].size() || !std::isfinite(Runs.Cpu[Run][Cell]))
    return std::nullopt;
  return Runs.Cpu[Run][Cell] * 1000;
}

std::vector<BusyRow> SampleBusy(const Sample& Runs) {
  std::vector<BusyRow> Rows(RowCount(Runs));
  bool Any = false;
  for (std::size_t Row = 0; Row < Rows.size(); ++Row)
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      std::vector<double> Shares;
      for (std::size_t Run = 0; Run < Runs.Runs.size(); ++Run) {
        const std::optional<double> Cpu = CellCpuMilliseconds(Runs, Run, Row, NumThread);
        const std::vector<ReportRow>& Held = Runs.Runs[Run].Rows;
        if (Cpu && Row < Held.size() &&
            static_cast<std::size_t>(NumThread) <= Held[Row].Elapsed.size() &&
            Held[Row].Elapsed[static_cast<std::size_t>(NumThread - 1)] > 0)
          Shares.push_back(*Cpu / Held[Row].Elapsed[static_cast<std::size_t>(NumThread - 1)]);
      }
      Rows[Row][static_cast<std::size_t>(NumThread - 1)] = Median(Shares);
      Any = Any || !Shares.empty();
    }
  return Any ? Rows : std::vector<BusyRow>();
}

std::optional<Fairness> CellFairnessOf(const Sample& Runs, std::size_t Run, std::size_t Row,
                                       int NumThread) {
  const std::size_t Cell = Row * MaxThreads + static_cast<std::size_t>(NumThread - 1);
  if (Run >= Runs.Finish.size() || Cell >= Runs.Finish[Run].size() ||
      !(Runs.Finish[Run][Cell].Contending > 0))
    return std::nullopt;
  return Runs.Finish[Run][Cell];
}

std::vector<FairnessRow> SampleFairness(const Sample& Runs) {
  std::vector<FairnessRow> Rows(RowCount(Runs));
  bool Any = false;
  for (std::size_t Row = 0; Row < Rows.size(); ++Row)
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      std::vector<double> Contention, Contending;
      for (std::size_t Run = 0; Run < Runs.Runs.size(); ++Run)
        if (const std::optional<Fairness> Seen = CellFairnessOf(Runs, Run, Row, NumThread)) {
          Contention.push_back(Seen->FullContention);
          Contending.push_back(Seen->Contending);
        }
      const auto Place = static_cast<std::size_t>(NumThread - 1);
      Rows[Row].FullContention[Place] = Median(Contention);
      Rows[Row].Contending[Place] = Median(Contending);
      Any = Any || !Contending.empty();
    }
  return Any ? Rows : std::vector<FairnessRow>();
}
