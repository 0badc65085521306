// The verdicts of a comparison of two samples, as one family: at most one
// comparison in twenty of a program with itself says anything at all.
//
// The overall test (every cell, runs as the unit) speaks first, at 5 %. Rows
// and cells are tested only once it has found a difference, each family under
// Holm's correction for its number, so that neither the gate nor the count of
// rows and cells tested can make a difference out of noise.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Permutation.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

constexpr double VerdictLevel = 0.05;

// NotJudged: too few runs for this kind of verdict, or not tested because the
// overall test found no difference.
enum class Verdict { Faster, Slower, NoClearDifference, NotJudged };
const char* VerdictText(Verdict Said);

struct Judgement {
  std::optional<ShiftTest> Test;
  Verdict Said = Verdict::NotJudged;
};

struct Comparison {
  Judgement Overall;
  std::vector<Judgement> Rows;  // by row
  std::vector<Judgement> Cells; // by row, then thread count
  // The runs a side that each kind of verdict needs, for the sizes at hand.
  bool OverallPossible = false, RowsPossible = false, CellsPossible = false;
};

// Each run's log milliseconds over every cell of the schedule (rows, then
// thread counts); NaN where it holds none, or 0 ms.
std::vector<RunLogs> SampleLogs(const Sample& Runs);

// The same runs restricted to the cells [First, First + Count).
std::vector<RunLogs> CellRange(const std::vector<RunLogs>& Runs, std::size_t First,
                               std::size_t Count);

Comparison CompareSamples(const Sample& A, const Sample& B);

// The fewest runs a side (equal sides) that let a family of Tests reach a
// verdict at VerdictLevel.
std::size_t RunsNeeded(std::size_t Tests);

// Whether SizeA and SizeB runs let a family of Tests reach a verdict.
bool CanReach(std::size_t SizeA, std::size_t SizeB, std::size_t Tests);

enum class GateResult { Pass, Regression, CannotJudge };

// Is B slower than A by more than Percent %, shown at the verdicts' level? Why
// holds the reason when the sample cannot judge.
GateResult Gate(const Sample& A, const Sample& B, double Percent, std::string* Why);

// A ratio B/A with its 95 % interval, for display: the interval is the
// test's own, uncorrected for any family. No interval when the runs are too
// few to bound it.
struct Ratio {
  double Value = 0;
  std::optional<Interval> Bounds;
};
// Test is TestShift(A, B), which the caller has most often computed already.
std::optional<Ratio> DescribeRatio(const std::vector<RunLogs>& A, const std::vector<RunLogs>& B,
                                   const std::optional<ShiftTest>& Test);

// The geometric mean of Cell's milliseconds over the runs that hold it.
std::optional<double> CellGeometricMean(const std::vector<RunLogs>& Runs, std::size_t Cell);

// Below this median of a row's milliseconds with one thread, a sample is of a
// short schedule, not lockbench's own: that does over a billion increments a
// row, tens of milliseconds at the least on any machine.
constexpr double ShortSchedule = 5;

// Whether A and B can be runs of one schedule. A report does not name its
// schedule, so a side of a short schedule against one of lockbench's own (a
// test build against the real one) is what is caught; comparing them would
// print ratios of nothing. When they cannot be, Why says so.
bool SameSchedule(const Sample& A, const Sample& B, std::string* Why);
