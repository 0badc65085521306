// One self-contained HTML page of a sample's summary or of a comparison: the
// machine, the tables, the spreads, the verdicts (coloured, and written out
// for a reader without colour) and the charts inline as SVG. No script, no
// network, no other file: a page to attach, mail or put on a wiki.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <string>
#include <vector>

// Charts: SVG documents as gnuplot writes them (or empty: left out, with
// ChartNote saying why).
std::string HtmlSummaryPage(const Sample& Runs, const std::string& Chart,
                            const std::string& ChartNote);
std::string HtmlComparisonPage(const Sample& A, const Sample& B, const Comparison& Result,
                               const std::string& Chart, const std::string& ChartNote);
