#include "report/stats/Sequential.h"

#include "report/recording/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The run's number in its recording, from its file's name; 0 when not a run-<n>.txt.
unsigned long NumberOf(const std::string& Name) {
  const std::size_t Slash = Name.find_last_of("/\\");
  const std::string File = Slash == std::string::npos ? Name : Name.substr(Slash + 1);
  unsigned long Number = 0;
  return RunNumber(File, &Number) ? Number : 0;
}

// Side's runs of the first Rounds rounds; the later ones named in *After.
Sample FirstRounds(const Sample& Side, std::size_t Rounds, const char* Label,
                   std::vector<std::string>* After) {
  Sample Kept = WithoutRuns(Side);
  for (std::size_t Run = 0; Run < Side.Runs.size(); ++Run) {
    if (NumberOf(Side.RunNames[Run]) > Rounds) {
      After->push_back(std::string(Label) + ": " + Side.RunNames[Run] +
                       ": after the look shown, so not compared");
      continue;
    }
    KeepRun(Side, Run, &Kept);
  }
  return Kept;
}

// The last round held by both sides.
std::size_t RoundsHeld(const Sample& A, const Sample& B) {
  unsigned long Last[2] = {0, 0};
  const Sample* Sides[2] = {&A, &B};
  for (int Side = 0; Side < 2; ++Side)
    for (const std::string& Name : Sides[Side]->RunNames)
      Last[Side] = std::max(Last[Side], NumberOf(Name));
  return std::min(Last[0], Last[1]);
}

// The round of the first look, or 0 when there is none.
std::size_t FirstLook(const std::vector<double>& Levels) {
  for (std::size_t Round = 1; Round < Levels.size(); ++Round)
    if (Levels[Round] > 0)
      return Round;
  return 0;
}

} // namespace

std::vector<double> LookLevels(std::size_t MaxRounds) {
  std::vector<double> Levels(MaxRounds + 1, 0.0);
  const std::size_t First = RunsNeeded(OverallLevel);
  if (MaxRounds < First)
    return Levels;
  const double Share = OverallLevel / static_cast<double>(MaxRounds - First + 1);
  double Carried = 0;
  for (std::size_t Round = First; Round <= MaxRounds; ++Round) {
    Carried += Share;
    if (CanReach(Round, Round, Carried) || Round == MaxRounds) {
      Levels[Round] = Carried;
      Carried = 0;
    }
  }
  return Levels;
}

namespace {

// Stopping when the interval is narrow adds no verdict: each look's test
// keeps its share of the level whatever stops the recording.
bool WithinPrecision(const Judgement& Judged, const StoppingRule& Rule) {
  return Rule.Precision && Judged.Bounds &&
         Judged.Bounds->High - Judged.Estimate <= std::log1p(*Rule.Precision / 100) &&
         Judged.Estimate - Judged.Bounds->Low <= std::log1p(*Rule.Precision / 100);
}

} // namespace

bool FirstDecides(const Comparison& Look, const StoppingRule& Rule) {
  const Judgement& First = FirstJudgement(Look);
  if (WithinPrecision(First, Rule))
    return true;
  if (!Rule.FailAbove)
    return HasVerdict(First.Said);
  const double Limit = std::log1p(*Rule.FailAbove / 100);
  std::string Why;
  return Gate(Look, *Rule.FailAbove, &Why) == GateResult::Regression ||
         Look.Overall.Bounds->High < Limit;
}

// Every worker count (and row) the runs hold has a verdict or is as narrow
// as asked; one they do not hold has nothing to wait for.
std::vector<std::string> UndecidedPlaces(const Comparison& Look, const StoppingRule& Rule) {
  std::vector<std::string> Places;
  const auto Wait = [&](const Judgement& Judged) {
    return Judged.Tested && !HasVerdict(Judged.Said) && !WithinPrecision(Judged, Rule);
  };
  if (Rule.EveryWorkerCount)
    for (std::size_t Index = 0; Index < Look.Workers.size(); ++Index)
      if (Wait(Look.Workers[Index]))
        Places.push_back(QuestionWords({false, Index}));
  if (Rule.EveryRow)
    for (std::size_t Index = 0; Index < Look.Rows.size(); ++Index)
      if (Wait(Look.Rows[Index]))
        Places.push_back(QuestionWords({true, Index}));
  return Places;
}

bool Decides(const Comparison& Look, const StoppingRule& Rule) {
  if (!Look.Possible || !FirstJudgement(Look).Bounds || !Look.Whole)
    return false;
  return FirstDecides(Look, Rule) && UndecidedPlaces(Look, Rule).empty();
}

bool ParseEvery(const std::string& Text, StoppingRule* Rule) {
  if (Text != "workers" && Text != "workers,rows")
    return false;
  Rule->EveryWorkerCount = true;
  Rule->EveryRow = Text == "workers,rows";
  return true;
}

std::string EveryText(const StoppingRule& Rule) {
  return !Rule.EveryWorkerCount ? "" : Rule.EveryRow ? "workers,rows" : "workers";
}

Comparison CompareInRounds(const Sample& A, const Sample& B, const StoppingRule& Rule,
                           const NoiseProfile* Profile, bool DetailIntervals) {
  const std::vector<double> Levels = LookLevels(Rule.MaxRounds);
  const std::size_t Held = std::min(RoundsHeld(A, B), Rule.MaxRounds);
  // Before the first look, the comparison is shown at the first look's level,
  // which says how many runs it waits for.
  double Shown = 0;
  for (std::size_t Round = 1; Round < Levels.size() && Shown == 0; ++Round)
    Shown = Levels[Round];
  // The whole 5 % is a look's share of it where the worker counts decide
  // too; else their 1 % is spent once, at the look shown.
  const bool Every = Rule.EveryWorkerCount || Rule.EveryRow;
  const auto JudgedAt = [&](double Level, bool Intervals) {
    const double Share = Every ? Level / OverallLevel : 1;
    return Judging{
        Level, Profile, nullptr, Intervals, PooledLevel * Share, CellLevel * Share, Rule.Question};
  };
  const auto Stopped = [&](Comparison* Shown, std::size_t Round, bool Decided) {
    Shown->Stopping = ::Look{Round,   Rule.MaxRounds,        FirstLook(Levels),
                             Decided, Rule.EveryWorkerCount, Rule.EveryRow};
  };
  // A worker count decided by its interval's width needs its interval.
  const bool LookIntervals = Every && Rule.Precision;
  std::size_t Round = 1;
  for (; Round <= Held; ++Round) {
    if (Levels[Round] == 0)
      continue;
    Shown = Levels[Round];
    std::vector<std::string> After;
    // Whether a look decides needs no interval but the ones it waits for;
    // the look shown is judged again whole.
    Comparison Look =
        CompareSamples(FirstRounds(A, Round, "A", &After), FirstRounds(B, Round, "B", &After),
                       JudgedAt(Levels[Round], LookIntervals));
    if (Decides(Look, Rule) || Round == Held) {
      After.clear();
      Look = CompareSamples(FirstRounds(A, Round, "A", &After), FirstRounds(B, Round, "B", &After),
                            JudgedAt(Levels[Round], DetailIntervals || LookIntervals));
      Look.LeftOut.insert(Look.LeftOut.end(), After.begin(), After.end());
      Stopped(&Look, Round, Decides(Look, Rule));
      return Look;
    }
  }
  std::vector<std::string> After;
  Comparison Last =
      CompareSamples(FirstRounds(A, Held, "A", &After), FirstRounds(B, Held, "B", &After),
                     JudgedAt(Shown, DetailIntervals));
  Last.LeftOut.insert(Last.LeftOut.end(), After.begin(), After.end());
  Stopped(&Last, Held, false);
  return Last;
}
