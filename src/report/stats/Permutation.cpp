#include "report/stats/Permutation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>

namespace {

constexpr std::size_t RandomLabellings = 19999;
constexpr std::uint64_t Seed = 0x6c6f636b62656e63; // fixed: output depends on input only

double Labellings(std::size_t SizeA, std::size_t SizeB) {
  double Count = 1;
  for (std::size_t Drawn = 1; Drawn <= SizeB; ++Drawn)
    Count = Count * static_cast<double>(SizeA + Drawn) / static_cast<double>(Drawn);
  return std::round(Count);
}

// Calls Visit with the runs each labelling puts on side B, and whether it is
// the observed labelling (B the last SizeB runs): every labelling,
// or, when they are too many, the observed one and a fixed random set. Either
// way the observed labelling is among those visited, which keeps the test
// exact (Phipson and Smyth, 2010).
template <typename Visitor>
void ForEachLabelling(std::size_t Total, std::size_t SizeB, Visitor Visit) {
  std::vector<std::size_t> Chosen(SizeB);
  if (Labellings(Total - SizeB, SizeB) <= EnumerationLimit) {
    std::iota(Chosen.begin(), Chosen.end(), 0);
    for (;;) {
      Visit(Chosen, Chosen[0] == Total - SizeB);
      std::size_t Position = SizeB;
      while (Position > 0 && Chosen[Position - 1] == Total - SizeB + Position - 1)
        --Position;
      if (Position == 0)
        return;
      ++Chosen[Position - 1];
      for (std::size_t Next = Position; Next < SizeB; ++Next)
        Chosen[Next] = Chosen[Next - 1] + 1;
    }
  }
  std::iota(Chosen.begin(), Chosen.end(), Total - SizeB);
  Visit(Chosen, true);
  // Picks by remainder rather than through a library distribution, whose
  // results the C++ library may choose: the same labellings on every platform.
  std::mt19937_64 Random(Seed);
  std::vector<std::size_t> Order(Total);
  for (std::size_t Draw = 0; Draw < RandomLabellings; ++Draw) {
    std::iota(Order.begin(), Order.end(), 0);
    for (std::size_t Place = 0; Place < SizeB; ++Place)
      std::swap(Order[Place], Order[Place + Random() % (Total - Place)]);
    std::copy(Order.begin(), Order.begin() + static_cast<std::ptrdiff_t>(SizeB), Chosen.begin());
    Visit(Chosen, false);
  }
}

// Sums of one question's scores and of their squares on one side.
struct Sums {
  double Sum = 0, Squares = 0;
};

// The studentised difference B - A, with the pooled spread within the sides;
// a side of one run adds no spread of its own.
double Studentised(const Sums& A, const Sums& B, double SizeA, double SizeB, double Floor,
                   double* StdError) {
  const double MeanA = A.Sum / SizeA, MeanB = B.Sum / SizeB;
  const double Squares =
      std::max(0.0, A.Squares - A.Sum * MeanA) + std::max(0.0, B.Squares - B.Sum * MeanB);
  const double Freedom = SizeA + SizeB - 2;
  const double Spread = (Freedom > 0 ? Squares / Freedom : 0) + Floor + 1e-15;
  *StdError = std::sqrt(Spread * (1 / SizeA + 1 / SizeB));
  return (MeanB - MeanA) / *StdError;
}

} // namespace

bool CanReach(std::size_t SizeA, std::size_t SizeB, double Level) {
  if (SizeA == 0 || SizeB == 0)
    return false;
  const double Count = Labellings(SizeA, SizeB);
  if (Count > EnumerationLimit)
    return true;
  return std::floor(Level * Count + 1e-9) >= (SizeA == SizeB ? 2 : 1);
}

std::size_t RunsNeeded(double Level) {
  std::size_t Runs = 1;
  while (!CanReach(Runs, Runs, Level))
    ++Runs;
  return Runs;
}

FamilyResult TestFamily(const std::vector<Question>& Questions, std::size_t SizeA,
                        std::size_t SizeB, double Level) {
  const std::size_t Total = SizeA + SizeB, Count = Questions.size();
  FamilyResult Result;
  Result.Answers.resize(Count);
  if (Count == 0 || SizeA == 0 || SizeB == 0)
    return Result;
  // Scores by run, each question's about its mean over all runs, so that sums
  // of squares lose nothing to cancellation.
  std::vector<double> Centred(Total * Count);
  std::vector<Sums> All(Count);
  for (std::size_t Index = 0; Index < Count; ++Index) {
    const std::vector<double>& Scores = Questions[Index].Scores;
    const double Mean = std::accumulate(Scores.begin(), Scores.end(), 0.0) / Total;
    for (std::size_t Run = 0; Run < Total; ++Run) {
      const double Value = Scores[Run] - Mean;
      Centred[Run * Count + Index] = Value;
      All[Index].Sum += Value;
      All[Index].Squares += Value * Value;
    }
  }
  const double SizeOfA = static_cast<double>(SizeA), SizeOfB = static_cast<double>(SizeB);
  std::vector<Sums> OnB(Count);
  double StdError = 0;
  // Each labelling's largest absolute statistic over the family; the
  // observed labelling's own statistics on the way.
  std::vector<double> Largest;
  ForEachLabelling(Total, SizeB, [&](const std::vector<std::size_t>& Chosen, bool Observed) {
    std::fill(OnB.begin(), OnB.end(), Sums{});
    for (std::size_t Run : Chosen) {
      const double* Values = &Centred[Run * Count];
      for (std::size_t Index = 0; Index < Count; ++Index) {
        OnB[Index].Sum += Values[Index];
        OnB[Index].Squares += Values[Index] * Values[Index];
      }
    }
    double Most = 0;
    for (std::size_t Index = 0; Index < Count; ++Index) {
      const Sums OnA{All[Index].Sum - OnB[Index].Sum, All[Index].Squares - OnB[Index].Squares};
      const double Statistic =
          Studentised(OnA, OnB[Index], SizeOfA, SizeOfB, Questions[Index].Floor, &StdError);
      Most = std::max(Most, std::fabs(Statistic));
      if (Observed) {
        Answer& Said = Result.Answers[Index];
        Said.Statistic = Statistic;
        Said.StdError = StdError;
        Said.Estimate = OnB[Index].Sum / SizeOfB - OnA.Sum / SizeOfA;
      }
    }
    Largest.push_back(Most);
  });
  Result.Reachable = CanReach(SizeA, SizeB, Level);
  if (!Result.Reachable)
    return Result;
  // A question differs when fewer than Level of the labellings reach its
  // statistic with their largest: when it exceeds the (k+1)-th largest.
  const std::size_t Tail =
      static_cast<std::size_t>(std::floor(Level * static_cast<double>(Largest.size()) + 1e-9));
  std::nth_element(Largest.begin(), Largest.begin() + static_cast<std::ptrdiff_t>(Tail),
                   Largest.end(), std::greater<double>());
  Result.Critical = Largest[Tail];
  for (Answer& Said : Result.Answers) {
    const double Reach = Result.Critical * Said.StdError;
    Said.Bounds = Interval{Said.Estimate - Reach, Said.Estimate + Reach};
    // Labellings that tie with the observed one count against it, whatever
    // the last bits of their sums.
    Said.Differs = std::fabs(Said.Statistic) > Result.Critical * (1 + 1e-9);
  }
  return Result;
}
