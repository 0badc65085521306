// Reports as lockbench writes them, cut wherever a test needs.
#pragma once

#include "common/Schedule.h"

#include <cmath>
#include <string>

// The complete rows before Row, then Row's header and its first Measurements
// lines; Elapsed is 100 x (row + 1) + NumThread, so every cell is known.
inline std::string ReportText(int Row, int Measurements, const std::string& LineEnd = "\n") {
  std::string Text;
  for (int Index = 0; Index <= Row && Index < ScheduleRows; ++Index) {
    Text += "BufferSize=" + std::to_string(ScheduleBufferSizes[Index]) + LineEnd;
    const int Lines = Index < Row ? 8 : Measurements;
    for (int NumThread = 1; NumThread <= Lines; ++NumThread)
      Text += "NumThread=" + std::to_string(NumThread) + "\tElapsed\t" +
              std::to_string(100 * (Index + 1) + NumThread) + "\tmsec" + LineEnd;
  }
  return Text;
}

inline const std::string CompleteReport = ReportText(ScheduleRows, 0);

// Every run of a recording: the cells of ReportText times ten, times Factor,
// with a run-to-run jitter of up to 1 %, each five runs 0.01 % apart, so that
// no two runs hold the same report.
inline const double Jitter[] = {1.0, 1.01, 0.99, 1.005, 0.995};

inline std::string ScaledReport(double Factor, int Run, int Rows = ScheduleRows) {
  std::string Text;
  for (int Row = 0; Row < Rows; ++Row) {
    Text += "BufferSize=" + std::to_string(ScheduleBufferSizes[Row]) + "\n";
    for (int NumThread = 1; NumThread <= 8; ++NumThread)
      Text += "NumThread=" + std::to_string(NumThread) + "\tElapsed\t" +
              std::to_string(std::lround(10 * (100 * (Row + 1) + NumThread) * Factor *
                                         Jitter[Run % 5] * (1 + 0.0001 * (Run / 5)))) +
              "\tmsec\n";
  }
  return Text;
}
