// The pieces of a comparison every view writes the same way: a ratio, its
// interval, a cell's milliseconds, and what the runs are too few for.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <string>
#include <vector>

// "0.985"
std::string RatioText(const Ratio& Shown);
// "[0.911, 1.095]", or "-" without an interval.
std::string BoundsText(const Ratio& Shown);
// The geometric mean of Cell's milliseconds over the runs, or "-".
std::string Milliseconds(const std::vector<RunLogs>& Runs, std::size_t Cell);
// One line per kind of verdict the runs are too few for, with what to add.
std::string RunsWanted(const Sample& A, const Sample& B, const Comparison& Result);
