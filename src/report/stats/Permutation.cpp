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

namespace {

// A labelling as the intervals need it: the runs it puts on side B, and how
// many of them are B's in the observed labelling.
struct Labelling {
  std::vector<std::size_t> OnB;
  std::size_t TrulyB = 0;
};

// One question's sums under every labelling, so that B's runs can be shifted
// by any amount without visiting the runs again: a shift D of the observed
// B's scores moves a labelling's B-side sum by -D x TrulyB and its squares by
// -2D x (the sum over its truly-B runs) + D^2 x TrulyB.
struct ShiftableSums {
  std::vector<double> Sum, Squares, SumOfTrulyB;
  double Total = 0, TotalSquares = 0, TotalOfB = 0;
};

ShiftableSums SumsOf(const std::vector<double>& Scores, const std::vector<Labelling>& Labellings,
                     std::size_t SizeA) {
  ShiftableSums Made;
  for (std::size_t Run = 0; Run < Scores.size(); ++Run) {
    Made.Total += Scores[Run];
    Made.TotalSquares += Scores[Run] * Scores[Run];
    if (Run >= SizeA)
      Made.TotalOfB += Scores[Run];
  }
  for (const Labelling& Each : Labellings) {
    double Sum = 0, Squares = 0, OfB = 0;
    for (std::size_t Run : Each.OnB) {
      Sum += Scores[Run];
      Squares += Scores[Run] * Scores[Run];
      if (Run >= SizeA)
        OfB += Scores[Run];
    }
    Made.Sum.push_back(Sum);
    Made.Squares.push_back(Squares);
    Made.SumOfTrulyB.push_back(OfB);
  }
  return Made;
}

// Is the shift D of one question rejected: do at most Tail labellings reach
// the observed statistic with the larger of their own statistic (B shifted
// by D) and the family's other questions' largest (Others)? At D = 0 this is
// the family's own test, so an interval of the D not rejected agrees with
// the verdict; at the true shift the question's scores are exchangeable, so
// the interval holds it at least 1 - Level of the time.
// The statistics of one question, B shifted by D, under every labelling: the
// larger of its own and the family's other questions' largest (Others).
// First the observed labelling's own.
struct ShiftedTest {
  const ShiftableSums& Shiftable;
  const std::vector<Labelling>& Labellings;
  const std::vector<double>& Others;
  std::size_t Observed;
  double SizeA, SizeB, Floor;
  std::size_t Tail;

  double Statistic(std::size_t Index, double D) const {
    double StdError = 0;
    const double Moved = static_cast<double>(Labellings[Index].TrulyB);
    const Sums OnB{Shiftable.Sum[Index] - D * Moved,
                   Shiftable.Squares[Index] - 2 * D * Shiftable.SumOfTrulyB[Index] + D * D * Moved};
    const Sums OnA{Shiftable.Total - D * SizeB - OnB.Sum, Shiftable.TotalSquares -
                                                              2 * D * Shiftable.TotalOfB +
                                                              D * D * SizeB - OnB.Squares};
    return std::fabs(Studentised(OnA, OnB, SizeA, SizeB, Floor, &StdError));
  }

  // Is the shift D rejected: do at most Tail labellings reach the observed
  // statistic? At D = 0 this is the family's own test, so an interval of the
  // D not rejected agrees with the verdict; at the true shift the question's
  // scores are exchangeable, so the interval holds it at least 1 - Level of
  // the time. Counting stops once the tail is overrun.
  bool Rejected(double D) const {
    const double Reached = Statistic(Observed, D) * (1 - 1e-9);
    std::size_t Count = 0;
    for (std::size_t Index = 0; Index < Labellings.size() && Count <= Tail; ++Index)
      Count += Others[Index] >= Reached || Statistic(Index, D) >= Reached;
    return Count <= Tail;
  }

  // The critical value at D: the largest statistic that Tail labellings exceed.
  double Critical(double D) const {
    std::vector<double> Largest(Labellings.size());
    for (std::size_t Index = 0; Index < Labellings.size(); ++Index)
      Largest[Index] = std::max(Others[Index], Statistic(Index, D));
    std::nth_element(Largest.begin(), Largest.begin() + static_cast<std::ptrdiff_t>(Tail),
                     Largest.end(), std::greater<double>());
    return Largest[Tail];
  }
};

// The edge of the shifts not rejected on one side of the estimate. The
// observed statistic grows with the shift as |Estimate - D| / StdError while
// the critical value barely moves, so the edge is where the two meet, found
// by iterating D = Estimate +- Critical(D) x StdError and checked a hair to
// either side; failing that, by doubling a step until a shift is rejected,
// then halving the gap. None when no shift is ever rejected.
std::optional<double> Edge(const ShiftedTest& Test, double Estimate, double StdError,
                           double Critical, double Direction) {
  const double Hair = std::max(StdError, 1e-12) * 1e-4;
  double D = Estimate + Direction * Critical * StdError;
  for (int Round = 0; Round < 8; ++Round) {
    const double Next = Estimate + Direction * Test.Critical(D) * StdError;
    const bool Settled = std::fabs(Next - D) < Hair / 8;
    D = Next;
    if (Settled)
      break;
  }
  if (!Test.Rejected(D - Direction * Hair) && Test.Rejected(D + Direction * Hair))
    return D - Direction * Hair;
  const double Step = std::max(StdError * std::max(Critical, 1.0), 1e-12);
  double Held = Estimate, Out = Estimate + Direction * Step, Reach = Step;
  for (int Doublings = 0; !Test.Rejected(Out); ++Doublings) {
    if (Doublings > 60)
      return std::nullopt;
    Held = Out;
    Reach *= 2;
    Out = Estimate + Direction * Reach;
  }
  while (std::fabs(Out - Held) > Hair) {
    const double Middle = (Held + Out) / 2;
    (Test.Rejected(Middle) ? Out : Held) = Middle;
  }
  return Held;
}

} // namespace

namespace {

// Scores by run, each question's about its mean over all runs, so that sums
// of squares lose nothing to cancellation: run by run (all questions of a
// run together, as the labellings read them), question by question, and
// each question's sums over all runs.
struct CentredScores {
  std::vector<double> ByRun;
  std::vector<std::vector<double>> ByQuestion;
  std::vector<Sums> All;
};

CentredScores Centre(const std::vector<Question>& Questions, std::size_t Total) {
  const std::size_t Count = Questions.size();
  CentredScores Centred{std::vector<double>(Total * Count),
                        std::vector<std::vector<double>>(Count, std::vector<double>(Total)),
                        std::vector<Sums>(Count)};
  for (std::size_t Index = 0; Index < Count; ++Index) {
    const std::vector<double>& Scores = Questions[Index].Scores;
    const double Mean = std::accumulate(Scores.begin(), Scores.end(), 0.0) / Total;
    for (std::size_t Run = 0; Run < Total; ++Run) {
      const double Value = Scores[Run] - Mean;
      Centred.ByRun[Run * Count + Index] = Value;
      Centred.ByQuestion[Index][Run] = Value;
      Centred.All[Index].Sum += Value;
      Centred.All[Index].Squares += Value * Value;
    }
  }
  return Centred;
}

// Each labelling's two largest absolute statistics over the family, and
// which question has the largest; the observed labelling's place among them.
struct Maxima {
  std::vector<Labelling> Seen;
  std::vector<double> Largest, Second;
  std::vector<std::size_t> LargestOf;
  std::size_t Observed = 0;
};

// Goes through every labelling; the observed one's statistics are the
// answers' on the way.
Maxima EveryLabelling(const std::vector<Question>& Questions, const CentredScores& Centred,
                      std::size_t SizeA, std::size_t SizeB, std::vector<Answer>* Answers) {
  const std::size_t Count = Questions.size();
  const double SizeOfA = static_cast<double>(SizeA), SizeOfB = static_cast<double>(SizeB);
  std::vector<Sums> OnB(Count);
  double StdError = 0;
  Maxima Found;
  ForEachLabelling(
      SizeA + SizeB, SizeB, [&](const std::vector<std::size_t>& Chosen, bool IsObserved) {
        std::fill(OnB.begin(), OnB.end(), Sums{});
        Labelling This{Chosen, 0};
        for (std::size_t Run : Chosen) {
          This.TrulyB += Run >= SizeA;
          const double* Values = &Centred.ByRun[Run * Count];
          for (std::size_t Index = 0; Index < Count; ++Index) {
            OnB[Index].Sum += Values[Index];
            OnB[Index].Squares += Values[Index] * Values[Index];
          }
        }
        double Most = 0, Next = 0;
        std::size_t Where = 0;
        for (std::size_t Index = 0; Index < Count; ++Index) {
          const Sums OnA{Centred.All[Index].Sum - OnB[Index].Sum,
                         Centred.All[Index].Squares - OnB[Index].Squares};
          const double Statistic =
              Studentised(OnA, OnB[Index], SizeOfA, SizeOfB, Questions[Index].Floor, &StdError);
          const double Size = std::fabs(Statistic);
          if (Size > Most) {
            Next = Most;
            Most = Size;
            Where = Index;
          } else if (Size > Next) {
            Next = Size;
          }
          if (IsObserved) {
            Answer& Said = (*Answers)[Index];
            Said.Statistic = Statistic;
            Said.StdError = StdError;
            Said.Estimate = OnB[Index].Sum / SizeOfB - OnA.Sum / SizeOfA;
          }
        }
        if (IsObserved)
          Found.Observed = Found.Seen.size();
        Found.Seen.push_back(std::move(This));
        Found.Largest.push_back(Most);
        Found.Second.push_back(Next);
        Found.LargestOf.push_back(Where);
      });
  return Found;
}

// Said's interval, the shifts of B its test does not reject.
void Invert(const ShiftedTest& Test, double Critical, Answer* Said) {
  const std::optional<double> Low = Edge(Test, Said->Estimate, Said->StdError, Critical, -1),
                              High = Edge(Test, Said->Estimate, Said->StdError, Critical, 1);
  if (!Low || !High)
    return;
  // An interval is the shifts not rejected: it leaves out 0 exactly when
  // the question has a verdict.
  Said->Bounds = Interval{Said->Differs ? *Low : std::min(*Low, 0.0),
                          Said->Differs ? *High : std::max(*High, 0.0)};
  // Only where the shifts not rejected are not one stretch can a verdict's
  // interval reach past 0: it is cut there, so the two never disagree.
  if (Said->Differs && Said->Bounds->Low <= 0 && Said->Bounds->High >= 0)
    (Said->Estimate > 0 ? Said->Bounds->Low : Said->Bounds->High) =
        std::copysign(1e-12, Said->Estimate);
}

} // namespace

FamilyResult TestFamily(const std::vector<Question>& Questions, std::size_t SizeA,
                        std::size_t SizeB, double Level, bool Intervals) {
  const std::size_t Count = Questions.size();
  FamilyResult Result;
  Result.Answers.resize(Count);
  if (Count == 0 || SizeA == 0 || SizeB == 0)
    return Result;
  const CentredScores Centred = Centre(Questions, SizeA + SizeB);
  const Maxima Found = EveryLabelling(Questions, Centred, SizeA, SizeB, &Result.Answers);
  Result.Reachable = CanReach(SizeA, SizeB, Level);
  if (!Result.Reachable)
    return Result;
  // A question differs when at most Level of the labellings reach its
  // statistic with their largest (ties, whatever the last bits of their
  // sums, count against it).
  const std::size_t Tail =
      static_cast<std::size_t>(std::floor(Level * static_cast<double>(Found.Seen.size()) + 1e-9));
  std::vector<double> Sorted = Found.Largest;
  std::nth_element(Sorted.begin(), Sorted.begin() + static_cast<std::ptrdiff_t>(Tail), Sorted.end(),
                   std::greater<double>());
  Result.Critical = Sorted[Tail];
  std::vector<double> Others(Found.Seen.size());
  for (std::size_t Index = 0; Index < Count; ++Index) {
    Answer& Said = Result.Answers[Index];
    for (std::size_t Each = 0; Each < Found.Seen.size(); ++Each)
      Others[Each] = Found.LargestOf[Each] == Index ? Found.Second[Each] : Found.Largest[Each];
    const ShiftableSums Shiftable = SumsOf(Centred.ByQuestion[Index], Found.Seen, SizeA);
    const ShiftedTest Test{Shiftable,
                           Found.Seen,
                           Others,
                           Found.Observed,
                           static_cast<double>(SizeA),
                           static_cast<double>(SizeB),
                           Questions[Index].Floor,
                           Tail};
    Said.Differs = Test.Rejected(0);
    if (Intervals)
      Invert(Test, Result.Critical, &Said);
  }
  return Result;
}
