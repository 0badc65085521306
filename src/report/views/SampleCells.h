// The figures every summary view shows of a sample, per BufferSize row and
// thread count: the median over the runs, its spread, the contention factor.
#pragma once

#include "report/read/Sample.h"

#include "common/Schedule.h"

#include <array>
#include <optional>
#include <vector>

// A cell's spread above this is marked as too large to trust.
constexpr double SpreadLimit = 0.05;

struct MedianCell {
  std::optional<double> Centre; // median milliseconds; none when no run holds the cell
  std::optional<double> Spread; // median absolute deviation over the median
  // median(N) / (N x median(1)); none without both medians or when median(1) is 0.
  std::optional<double> Factor;
  bool Wide = false; // several runs, spread above SpreadLimit
};

using MedianRow = std::array<MedianCell, MaxThreads>;

std::vector<MedianRow> SampleMedians(const Sample& Runs);

// Processor time over elapsed time per cell: how many processors the lock
// kept busy, the median over the runs record took it for; none where no run
// has it. Empty when no run has any.
using BusyRow = std::array<std::optional<double>, MaxThreads>;
std::vector<BusyRow> SampleBusy(const Sample& Runs);

// The processor milliseconds of the cell of Row with NumThread threads in
// Run, where record took them.
std::optional<double> CellCpuMilliseconds(const Sample& Runs, std::size_t Run, std::size_t Row,
                                          int NumThread);

// How fairly the lock was shared per cell, from the workers' finish times
// record observed: the first worker's end over the measurement's time, and
// the workers' mean share of it spent contending, each the median over the
// runs that have it (none with one worker). Empty when no run has any.
struct FairnessRow {
  std::array<std::optional<double>, MaxThreads> FullContention, Contending;
};
std::vector<FairnessRow> SampleFairness(const Sample& Runs);

// One cell's fairness in Run, where record observed it.
std::optional<Fairness> CellFairnessOf(const Sample& Runs, std::size_t Run, std::size_t Row,
                                       int NumThread);
