// The figures every summary view shows of a sample, per BufferSize row and
// thread count: the median over the runs, its spread, the contention factor.
#pragma once

#include "report/figures/Figure.h"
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

// What the summary's table of Of shows per cell (row, then thread count):
// the median over the runs that have it; none where no run has it. Empty
// when no run has any.
using FigureRow = std::array<std::optional<double>, MaxThreads>;
std::vector<FigureRow> SampleFigure(const Sample& Runs, const Figure& Of);
