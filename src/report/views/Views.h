// The text views of a sample, whatever it holds: a report read alone keeps
// its own plain tables, several runs or a recording get their medians,
// spreads, intervals and verdicts. Every command reads into a sample first.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <string>

std::string FormatCsv(const Sample& Runs);
std::string FormatSummary(const Sample& Runs);

// WithVerdicts: the comparison of samples even for one run a side, as a gate
// needs it.
std::string FormatComparison(const Sample& A, const Sample& B, const Comparison& Result,
                             bool WithVerdicts);
