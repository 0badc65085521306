// A sample in Google Benchmark's JSON format, so that the tools people
// already use for benchmark results (compare.py, dashboards) read lockbench's.
#pragma once

#include "report/read/Sample.h"

#include <string>

// One benchmark per cell, "lockbench/BufferSize:<b>/threads:<n>", its
// milliseconds as the time of a single iteration; several runs are its
// repetitions, followed by mean, median, stddev and cv aggregates. The context
// holds what a recording's machine.txt knows. lockbench measures only elapsed
// time, so cpu_time repeats real_time.
std::string FormatBenchmarkJson(const Sample& Runs, const std::string& ToolVersion);
