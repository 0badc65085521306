// The text views of samples of several runs: CSV with a run column, the
// summary of medians and their spread, and the comparison of two samples
// with intervals and verdicts.
#pragma once

#include "report/Sample.h"
#include "report/Statistics.h"

#include <optional>
#include <string>

// A cell's spread above this is marked as too large to trust.
constexpr double SpreadLimit = 0.05;

std::string FormatSampleCsv(const Sample& Runs);
std::string FormatSampleSummary(const Sample& Runs);

struct SampleComparison {
  std::string Text;
  std::optional<RatioEstimate> Overall; // the geometric mean over all cells
};

SampleComparison CompareSamples(const Sample& A, const Sample& B);
