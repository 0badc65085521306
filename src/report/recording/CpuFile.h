// run-N.cpu: the processor time record saw a run use, kept beside its
// report, which stays byte for byte lockbench's own. The first line is
// "lockbench cpu 1"; then either "missing: why", or one line per line of the
// report as it arrived: its number and the run's processor time in seconds
// so far, or "-" where it arrived together with the next line, so that the
// time between them cannot be told apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

extern const char* const CpuFileHeader;

struct CpuReadings {
  std::vector<std::optional<double>> ByLine; // by the report's line, from 0
  std::string Missing;                       // why there are none
};

std::string FormatCpuFile(const CpuReadings& Readings);

// False, with why, for anything FormatCpuFile would not have written.
bool ParseCpuFile(const std::string& Bytes, CpuReadings* Readings, std::string* Why);

// Each measurement's processor seconds, by cell (row, then thread count, as
// the report's lines give them), NaN where unknown: the reading at its line
// less the reading at the line before, which is when its measurement began.
std::vector<double> CellCpu(const std::string& ReportBytes, const CpuReadings& Readings,
                            std::size_t Cells, std::size_t ThreadsPerRow);
