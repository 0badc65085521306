/*
 * Writes, reads and applies run-N.cpu. FormatCpuFile writes either the missing reason or one
 * numbered reading per report line, and ParseCpuFile accepts exactly that layout back. CellCpu
 * pairs the readings with the report's lines and gives each measurement cell the processor seconds
 * between its line and the line before it.
 */
#include "report/recording/CpuFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

const char* const CpuFileHeader = "lockbench cpu 1";

namespace {

// Splits at LF and drops a CR before it; a trailing LF adds no empty line, so "a\nb\n" gives two
// lines, and an unended last piece is still kept.
std::vector<std::string> Lines(const std::string& Bytes) {
  std::vector<std::string> Result;
  std::size_t Start = 0;
  while (Start < Bytes.size()) {
    std::size_t End = Bytes.find('\n', Start);
    if (End == std::string::npos)
      End = Bytes.size();
    std::string Line = Bytes.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    Result.push_back(Line);
    Start = End + 1;
  }
  return Result;
}

// A plain decimal number, as FormatCpuFile writes it.
bool PlainNumber(const std::string& Text, double* Value) {
  // Allowing only digits and dots refuses signs, exponents, "inf" and "nan" before strtod, and
  // requiring strtod to use the whole text refuses e.g. "1.2.3".
  if (Text.empty() || Text.size() > 24 ||
      Text.find_first_not_of("0123456789.") != std::string::npos)
    return false;
  char* End = nullptr;
  *Value = std::strtod(Text.c_str(), &End);
  return End == Text.c_str() + Text.size() && std::isfinite(*Value);
}

} // namespace

std::string FormatCpuFile(const CpuReadings& Readings) {
  std::string Text = std::string(CpuFileHeader) + "\n";
  if (!Readings.Missing.empty())
    return Text + "missing: " + Readings.Missing + "\n";
  for (std::size_t Line = 0; Line < Readings.ByLine.size(); ++Line) {
    // Unknown readings stay "-"; known ones are printed to the microsecond, e.g. "0.001234".
    char Reading[48] = "-";
    if (Readings.ByLine[Line])
      std::snprintf(Reading, sizeof Reading, "%.6f", *Readings.ByLine[Line]);
    Text += std::to_string(Line + 1) + " " + Reading + "\n";
  }
  return Text;
}

bool ParseCpuFile(const std::string& Bytes, CpuReadings* Readings, std::string* Why) {
  *Readings = CpuReadings{};
  const std::vector<std::string> All = Lines(Bytes);
  if (All.empty() || All[0] != CpuFileHeader) {
    *Why = "does not begin with '" + std::string(CpuFileHeader) + "'";
    return false;
  }
  // The missing form must be exactly two lines, and it is checked before the final-LF check, so it
  // is accepted even without an ending LF.
  if (All.size() == 2 && All[1].rfind("missing: ", 0) == 0) {
    Readings->Missing = All[1].substr(9);
    return true;
  }
  if (Bytes.back() != '\n') {
    *Why = "cut short: its last line is not ended";
    return false;
  }
  for (std::size_t Index = 1; Index < All.size(); ++Index) {
    const std::string& Line = All[Index];
    const std::size_t Space = Line.find(' ');
    double Number = 0, Reading = 0;
    const bool Known = Space != std::string::npos && Line.substr(Space + 1) != "-";
    // Line numbers must run 1, 2, 3… matching their position, with no gap or repeat.
    if (Space == std::string::npos || !PlainNumber(Line.substr(0, Space), &Number) ||
        Number != static_cast<double>(Index) ||
        (Known && !PlainNumber(Line.substr(Space + 1), &Reading))) {
      *Why = "line " + std::to_string(Index + 1) +
             " is not '<report line> <seconds>' for report line " + std::to_string(Index);
      return false;
    }
    Readings->ByLine.push_back(Known ? std::optional<double>(Reading) : std::nullopt);
  }
  return true;
}

std::vector<double> CellCpu(const std::string& ReportBytes, const CpuReadings& Readings,
                            std::size_t Cells, std::size_t ThreadsPerRow) {
  std::vector<double> Result(Cells, std::nan(""));
  const std::vector<std::string> Report = Lines(ReportBytes);
  long Row = -1;
  for (std::size_t Line = 0; Line < Report.size() && Line < Readings.ByLine.size(); ++Line) {
    const std::string& Text = Report[Line];
    if (Text.rfind("BufferSize=", 0) == 0) {
      ++Row;
      continue;
    }
    int NumThread = 0;
    if (Row < 0 || Line == 0 || std::sscanf(Text.c_str(), "NumThread=%d\t", &NumThread) != 1 ||
        NumThread < 1 || static_cast<std::size_t>(NumThread) > ThreadsPerRow)
      continue;
    // Cells go row by row: with 8 threads per row, NumThread=2 in the third row is cell 2*8+1 =
    // 17.
    const std::size_t Cell =
        static_cast<std::size_t>(Row) * ThreadsPerRow + static_cast<std::size_t>(NumThread - 1);
    const std::optional<double>&Now = Readings.ByLine[Line], &Before = Readings.ByLine[Line - 1];
    // A reading below the one before leaves the cell NaN rather than negative.
    if (Cell < Cells && Now && Before && *Now >= *Before)
      Result[Cell] = *Now - *Before;
  }
  return Result;
}
