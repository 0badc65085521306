// A permutation test over whole runs: is B's time a shift of A's?
//
// A run made while the machine was a little slower is slower in most of its
// cells, so cells are never resampled one by one: every labelling of the runs
// into sides of the same sizes is equally likely when the two samples come from
// the same program, and the test counts how many labellings give a difference at
// least as large as the one observed. That count is exact for any number of
// runs and needs no distribution.
//
// The statistic: each run gets one score, the weighted mean of its cells' log
// milliseconds about each cell's mean, each cell weighted by how steady it is
// over all runs of both sides (one over its variance), so that a cell that
// scatters by 40 % does not drown one that scatters by 4 %. The weights never
// look at the labels, which keeps the test exact. The difference of the sides'
// mean scores estimates log(B/A).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// One run's log milliseconds for the cells under test, NaN where the run does
// not hold a cell (cut short, or 0 ms).
using RunLogs = std::vector<double>;

struct Interval {
  double Low;
  double High;
};

struct ShiftTest {
  double Estimate = 0;   // log(B/A)
  double PSlower = 1;    // one-sided: the chance of so large a difference with B no slower
  double PFaster = 1;    // the same with B no faster
  double SmallestP = 1;  // the smallest one-sided P the labellings allow
  std::size_t RunsA = 0; // the runs of each side that hold a cell under test
  std::size_t RunsB = 0;
};

// None when no cell is held by runs of both sides. Shift is taken off B's logs first (to test B/A =
// exp(Shift)).
std::optional<ShiftTest> TestShift(const std::vector<RunLogs>& A, const std::vector<RunLogs>& B,
                                   double Shift = 0);

// The shifts that a two-sided test at Level would not reject, in log(B/A); none
// when the runs are too few for the test to ever reject at that level.
std::optional<Interval> ShiftInterval(const std::vector<RunLogs>& A, const std::vector<RunLogs>& B,
                                      double Level);

// The number of labellings of a test of SizeA and SizeB runs that are enumerated
// whole; beyond it a fixed set of random labellings stands for them.
constexpr double EnumerationLimit = 20000;

// The smallest one-sided P that SizeA and SizeB runs allow.
double SmallestP(std::size_t SizeA, std::size_t SizeB);

// Holm's step-down correction: which of the two-sided Ps are significant at
// Level as a family.
std::vector<bool> Holm(const std::vector<double>& TwoSided, double Level);
