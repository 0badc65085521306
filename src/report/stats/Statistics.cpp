/*
 * Takes the median of a sorted copy, and divides the median absolute deviation by the median so
 * the spread does not depend on the unit.
 */
#include "report/stats/Statistics.h"

#include <algorithm>
#include <cmath>

std::optional<double> Median(std::vector<double> Values) {
  if (Values.empty())
    return std::nullopt;
  std::sort(Values.begin(), Values.end());
  const std::size_t Middle = Values.size() / 2;
  // For 1, 2, 3, 9, Middle is 2, so the two middle values give (2 + 3) / 2 = 2.5.
  return Values.size() % 2 == 1 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

std::optional<double> RelativeSpread(const std::vector<double>& Values) {
  const std::optional<double> Centre = Median(Values);
  if (!Centre || *Centre == 0)
    return std::nullopt;
  std::vector<double> Deviations;
  for (double Value : Values)
    Deviations.push_back(std::fabs(Value - *Centre));
  // Deviations has one entry per value and Values is not empty here, so its median always exists.
  return *Median(Deviations) / *Centre;
}
