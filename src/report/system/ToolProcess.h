// What lockbench-report does differently per platform: its process set-up
// and running gnuplot. One implementation file per platform.
#pragma once

#include <string>

// Called once at start: output to a reader that has gone away is a failed
// write (exit status 2), never a signal; reports read from standard input
// arrive byte for byte; a standard stream the caller closed is held open on
// the null device, so that no file this process opens takes its place.
void PrepareReportProcess();

// Whether standard output was closed when this process started: then nothing
// written to it reaches anyone.
bool StandardOutputWasClosed();

// Whether standard input is a pipe or a terminal rather than a file: its
// bytes may arrive over minutes, as a run writes them.
bool StandardInputIsStream();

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
