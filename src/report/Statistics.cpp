/*
 * Computes medians, relative spread and percentile-bootstrap intervals for ratios of medians
 * between two sets of timings. CompareCell and CompareCells follow one path. HasRatio drops empty
 * or zero-median sides, and the point ratio comes from the plain medians. Only when CanResample
 * holds does ResampledRatio draw Resamples bootstrap ratios, which Percentiles turns into a 95 %
 * interval for Judge. Each comparison seeds its own generator from Seed, so its interval depends
 * only on its values and on the order of its cells.
 */
#include "report/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

// With 4000 draws, the interval ends interpolate between the 100th and 101st and between the
// 3900th and 3901st sorted values.
constexpr int Resamples = 4000;
constexpr std::uint64_t Seed = 0x6c6f636b62656e63; // fixed: output depends on input only

// Picks by remainder rather than through a distribution, whose results the
// C++ library may choose: the same on every platform. The bias is below
// 10 / 2^64 for the few runs of a sample.
std::vector<double> Resample(const std::vector<double>& Values, std::mt19937_64& Random) {
  // Draws with replacement, as many values as given; Values must not be empty, and CanResample's
  // two-value minimum ensures that here.
  std::vector<double> Drawn(Values.size());
  for (double& Value : Drawn)
    Value = Values[Random() % Values.size()];
  return Drawn;
}

// The 2.5th and 97.5th percentiles, by linear interpolation.
Interval Percentiles(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const auto At = [&Values](double Fraction) {
    // Example with 4000 values: 0.025 * 3999 = 99.975, so the low end is Values[99] plus 0.975 of
    // the step to Values[100]. Above is clamped for a Fraction of 1.
    const double Position = Fraction * static_cast<double>(Values.size() - 1);
    const auto Below = static_cast<std::size_t>(std::floor(Position));
    const std::size_t Above = std::min(Below + 1, Values.size() - 1);
    return Values[Below] +
           (Values[Above] - Values[Below]) * (Position - static_cast<double>(Below));
  };
  return {At(0.025), At(0.975)};
}

bool HasRatio(const std::vector<double>& A, const std::vector<double>& B) {
  const std::optional<double> MedianA = Median(A);
  const std::optional<double> MedianB = Median(B);
  return MedianA && MedianB && *MedianA > 0 && *MedianB > 0;
}

bool CanResample(const std::vector<double>& A, const std::vector<double>& B) {
  return A.size() >= 2 && B.size() >= 2;
}

// A resampled median ratio; a resample whose median is 0 counts as that
// side's smallest positive value, so the ratio stays finite.
double ResampledRatio(const std::vector<double>& A, const std::vector<double>& B,
                      std::mt19937_64& Random) {
  const auto Positive = [](const std::vector<double>& Values, double Median) {
    if (Median > 0)
      return Median;
    // Smallest stays 0 only if no value is positive, and HasRatio rules that out because the full
    // median was positive.
    double Smallest = 0;
    for (double Value : Values)
      if (Value > 0 && (Smallest == 0 || Value < Smallest))
        Smallest = Value;
    return Smallest;
  };
  const double MedianA = Positive(A, *Median(Resample(A, Random)));
  const double MedianB = Positive(B, *Median(Resample(B, Random)));
  return MedianB / MedianA;
}

} // namespace

std::optional<double> Median(std::vector<double> Values) {
  if (Values.empty())
    return std::nullopt;
  std::sort(Values.begin(), Values.end());
  const std::size_t Middle = Values.size() / 2;
  // An even count averages the two middle values: {1, 2, 3, 10} gives (2 + 3) / 2 = 2.5.
  return Values.size() % 2 == 1 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

std::optional<double> RelativeSpread(const std::vector<double>& Values) {
  const std::optional<double> Centre = Median(Values);
  if (!Centre || *Centre == 0)
    return std::nullopt;
  std::vector<double> Deviations;
  for (double Value : Values)
    Deviations.push_back(std::fabs(Value - *Centre));
  // Example: {98, 100, 102, 130} has median 101 and deviations 3, 1, 1, 29, whose median is 2, so
  // 2 / 101 is about 0.020, under the summary's 0.05 limit.
  return *Median(Deviations) / *Centre;
}

Verdict Judge(const Interval& Confidence) {
  // The interval must lie wholly on one side of 1: [0.91, 0.97] is faster, while [0.95, 1.02] is
  // no clear difference.
  if (Confidence.High < 1)
    return Verdict::Faster;
  if (Confidence.Low > 1)
    return Verdict::Slower;
  return Verdict::NoClearDifference;
}

const char* VerdictText(Verdict Judged) {
  switch (Judged) {
  case Verdict::Faster:
    return "faster";
  case Verdict::Slower:
    return "slower";
  case Verdict::NoClearDifference:
    break;
  }
  return "no clear difference";
}

std::optional<RatioEstimate> CompareCell(const std::vector<double>& A,
                                         const std::vector<double>& B) {
  if (!HasRatio(A, B))
    return std::nullopt;
  RatioEstimate Estimate;
  Estimate.Ratio = *Median(B) / *Median(A);
  if (!CanResample(A, B))
    return Estimate;
  // Seeded anew on each call, so the result does not depend on which cells were compared before.
  std::mt19937_64 Random(Seed);
  std::vector<double> Ratios(Resamples);
  for (double& Ratio : Ratios)
    Ratio = ResampledRatio(A, B, Random);
  Estimate.Confidence = Percentiles(Ratios);
  return Estimate;
}

std::optional<RatioEstimate>
CompareCells(const std::vector<std::pair<std::vector<double>, std::vector<double>>>& Cells) {
  std::vector<const std::pair<std::vector<double>, std::vector<double>>*> Usable;
  bool Resamplable = true;
  double LogSum = 0;
  for (const auto& Cell : Cells) {
    if (!HasRatio(Cell.first, Cell.second))
      continue;
    Usable.push_back(&Cell);
    Resamplable = Resamplable && CanResample(Cell.first, Cell.second);
    // Averaging the logs gives the geometric mean: ratios 0.8 and 1.25 have logs summing to 0, so
    // the mean is 1.
    LogSum += std::log(*Median(Cell.second) / *Median(Cell.first));
  }
  if (Usable.empty())
    return std::nullopt;
  RatioEstimate Estimate;
  Estimate.Ratio = std::exp(LogSum / static_cast<double>(Usable.size()));
  // A single usable cell with fewer than two values on a side removes the interval for the whole
  // mean.
  if (!Resamplable)
    return Estimate;
  std::mt19937_64 Random(Seed);
  std::vector<double> Means(Resamples);
  for (double& Mean : Means) {
    double Sum = 0;
    // Each draw resamples every usable cell once, in order, from the one shared generator.
    for (const auto* Cell : Usable)
      Sum += std::log(ResampledRatio(Cell->first, Cell->second, Random));
    Mean = std::exp(Sum / static_cast<double>(Usable.size()));
  }
  Estimate.Confidence = Percentiles(Means);
  return Estimate;
}
