/*
 * Summarises a sample per BufferSize row and thread count for the summary views: SampleMedians
 * gives each cell's median milliseconds, relative spread and contention factor, and SampleFigure
 * gives the median of one figure over the runs that have it, or an empty result when no run has
 * any.
 */
#include "report/views/SampleCells.h"

#include "report/stats/Statistics.h"

std::vector<MedianRow> SampleMedians(const Sample& Runs) {
  std::vector<MedianRow> Rows(RowCount(Runs));
  for (std::size_t Row = 0; Row < Rows.size(); ++Row)
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      MedianCell& Cell = Rows[Row][static_cast<std::size_t>(NumThread - 1)];
      const std::vector<double> Values = CellValues(Runs, Row, NumThread);
      Cell.Centre = Median(Values);
      Cell.Spread = RelativeSpread(Values);
      Cell.Wide = Runs.Runs.size() > 1 && Cell.Spread && *Cell.Spread > SpreadLimit;
      // The one-thread cell is filled first in each row, so later cells divide by a set median:
      // median(4)=800 over median(1)=100 gives 800/(4×100)=2.
      const std::optional<double>& One = Rows[Row][0].Centre;
      if (One && Cell.Centre && *One > 0)
        Cell.Factor = *Cell.Centre / (NumThread * *One);
    }
  return Rows;
}

std::vector<FigureRow> SampleFigure(const Sample& Runs, const Figure& Of) {
  std::vector<FigureRow> Rows(RowCount(Runs));
  bool Any = false;
  for (std::size_t Row = 0; Row < Rows.size(); ++Row)
    for (std::size_t Place = 0; Place < MaxThreads; ++Place) {
      std::vector<double> Shown;
      for (std::size_t Run = 0; Run < Runs.Runs.size(); ++Run)
        if (const std::optional<double> Value = Of.Shown(Runs, Run, Row * MaxThreads + Place))
          Shown.push_back(*Value);
      Rows[Row][Place] = Median(Shown);
      Any = Any || !Shown.empty();
    }
  return Any ? Rows : std::vector<FigureRow>();
}
