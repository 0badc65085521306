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
      const std::optional<double>& One = Rows[Row][0].Centre;
      if (One && Cell.Centre && *One > 0)
        Cell.Factor = *Cell.Centre / (NumThread * *One);
    }
  return Rows;
}
