// The contention chart: one line per BufferSize, milliseconds against thread
// count, as a gnuplot script (ReportPlatform.h runs gnuplot on it).
#pragma once

#include "report/read/ReportFile.h"
#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <string>

// The gnuplot terminal for OutputPath, chosen by its ending (.svg or .png);
// empty when it has neither.
std::string ChartTerminal(const std::string& OutputPath);

// The gnuplot script that draws Runs on Terminal (a ChartTerminal) to
// gnuplot's standard output: one run as it is, several as the median per
// cell with a bar from the fastest run to the slowest. It holds no text from
// the caller or the reports but numbers: no file name reaches gnuplot.
std::string ChartScript(const Sample& Runs, const std::string& Terminal);

// B against A, compared as Result: each worker count's ratio (the geometric
// mean of its cells' over the rows) against the count, with a bar over its
// interval where the runs allow one and its verdict written above it.
std::string ComparisonChartScript(const Comparison& Result, const std::string& Terminal);

// B against A as a heat map, a row per BufferSize and a last row of the
// worker counts' ratios, a column per thread count: each cell coloured on one diverging scale by
// log2 of its ratio (blue where B took less time, red where it took more, white at 1, full at half
// and at twice), its ratio written in it, and a verdict marked with a symbol
// (^ slower, v faster) so that colour is never the only signal.
std::string ComparisonHeatMapScript(const Comparison& Result, std::size_t RowsA, std::size_t RowsB,
                                    const std::string& Terminal);

// Whether End, the last bytes of a chart written for OutputPath, closes the
// format: an SVG's "</svg>" (then white space only), a PNG's IEND chunk. A
// writer that ran out of disk stops short of it, whatever its exit status.
bool ChartIsWhole(const std::string& End, const std::string& OutputPath);
