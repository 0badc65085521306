#include "report/stats/Permutation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>

namespace {

constexpr std::size_t RandomLabellings = 19999;
constexpr std::uint64_t Seed = 0x6c6f636b62656e63; // fixed: output depends on input only

struct Scores {
  std::vector<double> A, B;
  bool Shared = false; // some cell is held by runs of both sides
};

// A cell's weight: one over its variance over all runs, plus the variance that
// whole milliseconds add (a 1 ms cell cannot be steadier than its rounding).
double Weight(const std::vector<double>& Logs) {
  const double Count = static_cast<double>(Logs.size());
  const double Mean = std::accumulate(Logs.begin(), Logs.end(), 0.0) / Count;
  double Squares = 0;
  for (double Log : Logs)
    Squares += (Log - Mean) * (Log - Mean);
  const double Milliseconds = std::exp(Mean);
  return 1 / (Squares / (Count - 1) + 1 / (12 * Milliseconds * Milliseconds) + 1e-12);
}

// Each run's weighted mean of its cells' logs about the cell's mean over all
// runs. Only cells held by two runs or more count, and only runs holding one.
Scores ScoreRuns(const std::vector<RunLogs>& A, const std::vector<RunLogs>& B, double Shift) {
  std::vector<const RunLogs*> Runs;
  for (const RunLogs& Run : A)
    Runs.push_back(&Run);
  for (const RunLogs& Run : B)
    Runs.push_back(&Run);
  const auto Value = [&](std::size_t Run, std::size_t Cell) -> double {
    const RunLogs& Logs = *Runs[Run];
    if (Cell >= Logs.size())
      return std::nan("");
    return Run < A.size() ? Logs[Cell] : Logs[Cell] - Shift;
  };
  std::size_t Cells = 0;
  for (const RunLogs* Run : Runs)
    Cells = std::max(Cells, Run->size());

  std::vector<double> Sums(Runs.size(), 0), Weights(Runs.size(), 0);
  std::vector<double> Held;
  Scores Result;
  for (std::size_t Cell = 0; Cell < Cells; ++Cell) {
    Held.clear();
    bool InA = false, InB = false;
    for (std::size_t Run = 0; Run < Runs.size(); ++Run)
      if (std::isfinite(Value(Run, Cell))) {
        Held.push_back(Value(Run, Cell));
        (Run < A.size() ? InA : InB) = true;
      }
    if (Held.size() < 2)
      continue;
    Result.Shared = Result.Shared || (InA && InB);
    const double Mean = std::accumulate(Held.begin(), Held.end(), 0.0) / Held.size();
    const double CellWeight = Weight(Held);
    for (std::size_t Run = 0; Run < Runs.size(); ++Run)
      if (std::isfinite(Value(Run, Cell))) {
        Sums[Run] += CellWeight * (Value(Run, Cell) - Mean);
        Weights[Run] += CellWeight;
      }
  }
  for (std::size_t Run = 0; Run < Runs.size(); ++Run)
    if (Weights[Run] > 0)
      (Run < A.size() ? Result.A : Result.B).push_back(Sums[Run] / Weights[Run]);
  return Result;
}

double Labellings(std::size_t SizeA, std::size_t SizeB) {
  double Count = 1;
  for (std::size_t Drawn = 1; Drawn <= SizeB; ++Drawn)
    Count = Count * static_cast<double>(SizeA + Drawn) / static_cast<double>(Drawn);
  return std::round(Count);
}

// Calls Visit with the sum of the scores that each labelling puts on side B:
// every labelling, or a fixed random set of them when they are too many.
template <typename Visitor>
void ForEachLabelling(const std::vector<double>& All, std::size_t SizeB, Visitor Visit) {
  const std::size_t Total = All.size();
  if (Labellings(Total - SizeB, SizeB) <= EnumerationLimit) {
    std::vector<std::size_t> Chosen(SizeB);
    std::iota(Chosen.begin(), Chosen.end(), 0);
    for (;;) {
      double Sum = 0;
      for (std::size_t Index : Chosen)
        Sum += All[Index];
      Visit(Sum);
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
  // Picks by remainder rather than through a library distribution, whose
  // results the C++ library may choose: the same labellings on every platform.
  std::mt19937_64 Random(Seed);
  std::vector<std::size_t> Order(Total);
  for (std::size_t Draw = 0; Draw < RandomLabellings; ++Draw) {
    std::iota(Order.begin(), Order.end(), 0);
    double Sum = 0;
    for (std::size_t Place = 0; Place < SizeB; ++Place) {
      std::swap(Order[Place], Order[Place + Random() % (Total - Place)]);
      Sum += All[Order[Place]];
    }
    Visit(Sum);
  }
}

} // namespace

double SmallestP(std::size_t SizeA, std::size_t SizeB) {
  const double Count = Labellings(SizeA, SizeB);
  return Count <= EnumerationLimit ? 1 / Count : 1.0 / (RandomLabellings + 1);
}

std::optional<ShiftTest> TestShift(const std::vector<RunLogs>& A, const std::vector<RunLogs>& B,
                                   double Shift) {
  const Scores Scored = ScoreRuns(A, B, Shift);
  if (!Scored.Shared)
    return std::nullopt;
  const double SizeA = static_cast<double>(Scored.A.size());
  const double SizeB = static_cast<double>(Scored.B.size());
  const double SumA = std::accumulate(Scored.A.begin(), Scored.A.end(), 0.0);
  const double SumB = std::accumulate(Scored.B.begin(), Scored.B.end(), 0.0);

  ShiftTest Result;
  Result.RunsA = Scored.A.size();
  Result.RunsB = Scored.B.size();
  Result.Estimate = SumB / SizeB - SumA / SizeA + Shift;
  Result.SmallestP = SmallestP(Result.RunsA, Result.RunsB);

  // The difference of the means grows with the sum on side B, so the sums
  // are compared; labellings that tie with the observed one count against it.
  std::vector<double> All = Scored.A;
  All.insert(All.end(), Scored.B.begin(), Scored.B.end());
  double Magnitude = 0;
  for (double Score : All)
    Magnitude += std::fabs(Score);
  const double Tolerance = 1e-9 * (Magnitude + 1e-300);
  double AtLeast = 0, AtMost = 0, Seen = 0;
  ForEachLabelling(All, Scored.B.size(), [&](double Sum) {
    AtLeast += Sum >= SumB - Tolerance;
    AtMost += Sum <= SumB + Tolerance;
    ++Seen;
  });
  const bool Enumerated = Labellings(Result.RunsA, Result.RunsB) <= EnumerationLimit;
  // A random set of labellings counts the observed one once more, which keeps
  // the test exact (Phipson and Smyth, 2010).
  Result.PSlower = Enumerated ? AtLeast / Seen : (AtLeast + 1) / (Seen + 1);
  Result.PFaster = Enumerated ? AtMost / Seen : (AtMost + 1) / (Seen + 1);
  return Result;
}

std::optional<Interval> ShiftInterval(const std::vector<RunLogs>& A, const std::vector<RunLogs>& B,
                                      double Level) {
  const std::optional<ShiftTest> Observed = TestShift(A, B);
  if (!Observed || Observed->SmallestP > Level / 2)
    return std::nullopt;
  // A bound is where a one-sided test at Level / 2 starts to reject; it lies
  // on the far side of the estimate, found by widening steps, then halving.
  const auto Bound = [&](double Direction) {
    const auto Accepted = [&](double Shift) {
      const std::optional<ShiftTest> Test = TestShift(A, B, Shift);
      return Test && (Direction < 0 ? Test->PSlower : Test->PFaster) > Level / 2;
    };
    double Inside = Observed->Estimate, Step = 0.01, Outside = Inside + Direction * Step;
    while (Accepted(Outside) && Step < 64) {
      Inside = Outside;
      Step *= 2;
      Outside = Inside + Direction * Step;
    }
    for (int Halving = 0; Halving < 60 && std::fabs(Outside - Inside) > 1e-7; ++Halving) {
      const double Middle = (Inside + Outside) / 2;
      (Accepted(Middle) ? Inside : Outside) = Middle;
    }
    return Inside;
  };
  return Interval{Bound(-1), Bound(+1)};
}

std::vector<bool> Holm(const std::vector<double>& TwoSided, double Level) {
  std::vector<std::size_t> Order(TwoSided.size());
  std::iota(Order.begin(), Order.end(), 0);
  std::stable_sort(Order.begin(), Order.end(), [&](std::size_t Left, std::size_t Right) {
    return TwoSided[Left] < TwoSided[Right];
  });
  std::vector<bool> Significant(TwoSided.size(), false);
  for (std::size_t Step = 0; Step < Order.size(); ++Step) {
    if (TwoSided[Order[Step]] > Level / static_cast<double>(Order.size() - Step))
      break;
    Significant[Order[Step]] = true;
  }
  return Significant;
}
