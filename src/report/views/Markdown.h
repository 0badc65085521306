// GitHub-flavoured Markdown of a sample's summary or of a comparison: tables
// with the machine's facts and the verdicts, to paste into an issue, a pull
// request or a wiki page.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <string>

std::string MarkdownSummary(const Sample& Runs);
std::string MarkdownComparison(const Sample& A, const Sample& B, const Comparison& Result);
