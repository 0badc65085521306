// The statistics behind comparisons of repeated runs: medians, their spread,
// and percentile-bootstrap intervals for ratios of medians. Timing samples are
// small (3 to 10 runs) and skewed (a disturbed run is only ever slower), so
// everything rests on medians and resampling, not on means and normality.
// Resampling uses a fixed seed: the same input always gives the same output.
#pragma once

#include <optional>
#include <vector>

// None for an empty list.
std::optional<double> Median(std::vector<double> Values);

// Median absolute deviation over the median: 0 for identical values. None for
// an empty list or a median of 0.
std::optional<double> RelativeSpread(const std::vector<double>& Values);

struct Interval {
  double Low;
  double High;
};

// Where an interval of B/A lies: below 1 B is faster, above 1 slower.
enum class Verdict { Faster, Slower, NoClearDifference };
Verdict Judge(const Interval& Confidence);
const char* VerdictText(Verdict Judged);

struct RatioEstimate {
  double Ratio = 0;                   // median(B) / median(A)
  std::optional<Interval> Confidence; // 95 %; none unless both sides have 2 values or more
};

// The ratio of B's median to A's, with a 95 % percentile-bootstrap interval.
// None when either side is empty or has a median of 0.
std::optional<RatioEstimate> CompareCell(const std::vector<double>& A,
                                         const std::vector<double>& B);

// The geometric mean of the cells' ratios of medians, with a 95 % interval
// from resampling every cell's runs at once. Cells is a list of (A, B)
// samples; those without a ratio are left out. None when none has one.
std::optional<RatioEstimate>
CompareCells(const std::vector<std::pair<std::vector<double>, std::vector<double>>>& Cells);
