// The text views of a sample, whatever it holds: one code path each, a lone
// report being a sample of one run that shows what one run can show (its own
// figures, the plain ratios of two), several runs or a recording their
// medians, spreads, intervals and verdicts. Every command reads into a sample
// first.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <string>

std::string FormatCsv(const Sample& Runs);
std::string FormatSummary(const Sample& Runs);

// The line a report's summary ends its table with when its pass counts are
// guessed, a blank line before it; empty when they are known.
std::string PassCountNote(const Sample& Runs);

// WithVerdicts: the whole comparison even for one run a side, as a gate needs
// it; otherwise one run a side gets the ratios alone. Explain: how the error
// is shared among the ratios, in place of the few lines a newcomer needs.
std::string FormatComparison(const Sample& A, const Sample& B, const Comparison& Result,
                             bool WithVerdicts, bool Explain = false);
