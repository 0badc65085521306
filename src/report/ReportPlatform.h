// What lockbench-report does differently per platform: its process set-up
// and running gnuplot. One implementation file per platform.
#pragma once

#include <string>

// Called once at start: output to a reader that has gone away is a failed
// write (exit status 2), never a signal; reports read from standard input
// arrive byte for byte.
void PrepareReportProcess();

// Runs gnuplot on Script with its standard output in a new file beside
// OutputPath, which replaces OutputPath only once gnuplot has succeeded: the
// chart is written whole or not at all. Returns an empty string on success,
// otherwise what went wrong, in one line; gnuplot's own messages go to
// standard error.
std::string DrawChart(const std::string& Script, const std::string& OutputPath);
