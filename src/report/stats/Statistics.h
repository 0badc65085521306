// The centre and spread of one cell's milliseconds over several runs. Timing
// samples are small and skewed (a disturbed run is only ever slower), so the
// summary rests on medians.
#pragma once

#include <optional>
#include <vector>

// None for an empty list.
std::optional<double> Median(std::vector<double> Values);

// Median absolute deviation over the median: 0 for identical values. None for
// an empty list or a median of 0.
std::optional<double> RelativeSpread(const std::vector<double>& Values);
