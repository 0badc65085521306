// Charts drawn by gnuplot, written whole or not at all. One implementation
// file per platform.
#pragma once

#include <string>

// Missing: no gnuplot to draw with.
enum class ChartOutcome { Drawn, Failed, Missing, Interrupted };

// Whether End, the last bytes of a chart written for OutputPath, shows it whole.
using WholeChartCheck = bool (*)(const std::string& End, const std::string& OutputPath);

// Runs gnuplot (found only in PATH's absolute directories) on Script with its
// standard output in a new file beside OutputPath, which replaces OutputPath
// only once gnuplot has succeeded and the file is whole (IsWhole): the
// chart is written whole or not at all. An interrupt (Ctrl-C, SIGINT,
// SIGTERM, SIGHUP) ends gnuplot and removes the file. Problem says what went
// wrong, in one line; gnuplot's own messages go to standard error.
ChartOutcome DrawChart(const std::string& Script, const std::string& OutputPath,
                       WholeChartCheck IsWhole, std::string* Problem);

// For the platform files: what is wrong with the chart gnuplot wrote into
// Temporary, flushed to disk, for OutputPath; empty when it is whole.
std::string JudgeChartFile(const std::string& Temporary, const std::string& OutputPath,
                           WholeChartCheck IsWhole);
