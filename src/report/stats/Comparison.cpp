#include "report/stats/Comparison.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The runs of a side that are compared: the whole ones, unless a side has
// none, and then every run, so that cut reports still show what they share.
std::vector<std::size_t> RunsCompared(const Sample& Side, bool WholeOnly) {
  std::vector<std::size_t> Runs;
  for (std::size_t Run = 0; Run < Side.Runs.size(); ++Run)
    if (!WholeOnly || Side.Runs[Run].Complete)
      Runs.push_back(Run);
  return Runs;
}

bool HasWholeRun(const Sample& Side) {
  return std::any_of(Side.Runs.begin(), Side.Runs.end(),
                     [](const Report& Run) { return Run.Complete; });
}

// Elapsed is the difference of two clock readings each truncated to whole
// milliseconds: its rounding has variance 1/6 ms^2, in logs 1/(6 ms^2).
double RoundingVariance(double MeanLog) {
  const double Milliseconds = std::exp(MeanLog);
  return 1 / (6 * Milliseconds * Milliseconds);
}

// The cells every compared run holds, each with its weight and its rounding
// variance. Alike, every cell weighs the same; otherwise one over its
// variance in the noise profile (or, where the profile lacks the cell, over
// all runs compared, labels unseen).
struct CellWeights {
  std::vector<std::size_t> Cells;
  std::vector<double> Weights, Floors;
};

CellWeights WeighCells(const std::vector<const RunLogs*>& Runs, bool Alike,
                       const NoiseProfile* Profile) {
  CellWeights Result;
  const double Count = static_cast<double>(Runs.size());
  for (std::size_t Cell = 0; Cell < ScheduleCells; ++Cell) {
    double Sum = 0;
    bool Held = true;
    for (const RunLogs* Run : Runs) {
      Held = Held && std::isfinite((*Run)[Cell]);
      Sum += (*Run)[Cell];
    }
    if (!Held)
      continue;
    const double Mean = Sum / Count;
    double Squares = 0;
    for (const RunLogs* Run : Runs)
      Squares += ((*Run)[Cell] - Mean) * ((*Run)[Cell] - Mean);
    const double Floor = RoundingVariance(Mean);
    Result.Cells.push_back(Cell);
    Result.Floors.push_back(Floor);
    // A cell the profile lacks is weighed by the runs, labels unseen, as without one.
    const double Profiled = Profile != nullptr && Cell < Profile->Variances.size()
                                ? Profile->Variances[Cell]
                                : std::nan("");
    const double Variance = std::isfinite(Profiled) ? Profiled
                            : Count > 1             ? Squares / (Count - 1)
                                                    : 0;
    Result.Weights.push_back(Alike ? 1 : 1 / (Variance + Floor));
  }
  return Result;
}

// The question of a set of cells (given by their places in Weighed): each
// run's weighted mean of their logs.
Question Ask(const std::vector<const RunLogs*>& Runs, const CellWeights& Weighed,
             const std::vector<std::size_t>& Places) {
  double Total = 0;
  for (std::size_t Place : Places)
    Total += Weighed.Weights[Place];
  Question Asked;
  for (std::size_t Place : Places) {
    const double Share = Weighed.Weights[Place] / Total;
    Asked.Floor += Share * Share * Weighed.Floors[Place];
  }
  for (const RunLogs* Run : Runs) {
    double Score = 0;
    for (std::size_t Place : Places)
      Score += Weighed.Weights[Place] / Total * (*Run)[Weighed.Cells[Place]];
    Asked.Scores.push_back(Score);
  }
  return Asked;
}

Judgement Judged(const Answer& Said, bool Reachable) {
  Judgement Result;
  Result.Tested = true;
  Result.Estimate = Said.Estimate;
  Result.Bounds = Said.Bounds;
  if (Reachable)
    Result.Said = !Said.Differs        ? Verdict::NoClearDifference
                  : Said.Statistic > 0 ? Verdict::Slower
                                       : Verdict::Faster;
  return Result;
}

void NoteLeftOut(const Sample& Side, const char* Label, Comparison* Result) {
  for (std::size_t Run = 0; Run < Side.Runs.size(); ++Run)
    if (!Side.Runs[Run].Complete)
      Result->LeftOut.push_back(std::string(Label) + ": " +
                                (Run < Side.RunNames.size() ? Side.RunNames[Run] : "a run") +
                                ": cut short, so not compared");
}

} // namespace

bool HasVerdict(Verdict Said) {
  return Said == Verdict::Slower || Said == Verdict::Faster;
}

const char* VerdictText(Verdict Said) {
  switch (Said) {
  case Verdict::Faster:
    return "faster";
  case Verdict::Slower:
    return "slower";
  case Verdict::NoClearDifference:
    return "undecided";
  case Verdict::NotJudged:
    break;
  }
  return "-";
}

const char* VerdictText(Verdict Said, const Figure* Of) {
  if (Of == nullptr || Of->Time)
    return VerdictText(Said);
  return Said == Verdict::Slower ? "higher" : Said == Verdict::Faster ? "lower" : VerdictText(Said);
}

std::vector<RunLogs> SampleLogs(const Sample& Runs) {
  std::vector<RunLogs> Result;
  for (const Report& Run : Runs.Runs) {
    RunLogs Logs(ScheduleCells, std::nan(""));
    for (std::size_t Row = 0; Row < Run.Rows.size() && Row < ScheduleRows; ++Row)
      for (std::size_t Cell = 0; Cell < Run.Rows[Row].Elapsed.size() && Cell < MaxThreads; ++Cell)
        if (Run.Rows[Row].Elapsed[Cell] > 0)
          Logs[Row * MaxThreads + Cell] = std::log(Run.Rows[Row].Elapsed[Cell]);
    Result.push_back(std::move(Logs));
  }
  return Result;
}

std::vector<RunLogs> FigureLogs(const Sample& Runs, const Figure& Of) {
  std::vector<RunLogs> Result;
  for (std::size_t Run = 0; Run < Runs.Runs.size(); ++Run) {
    RunLogs Logs(ScheduleCells, std::nan(""));
    for (std::size_t Cell = 0; Cell < ScheduleCells; ++Cell)
      if (const std::optional<double> Value = Of.Value(Runs, Run, Cell); Value && *Value > 0)
        Logs[Cell] = std::log(*Value);
    Result.push_back(std::move(Logs));
  }
  return Result;
}

const Comparison* JudgedFigure(const Comparison& Result, const Figure& Of) {
  for (const std::shared_ptr<const Comparison>& Judged : Result.Others)
    if (Judged->Of == &Of)
      return Judged.get();
  return nullptr;
}

namespace {

std::vector<RunLogs> LogsOf(const Sample& Runs, const Figure* Of) {
  return Of == nullptr ? SampleLogs(Runs) : FigureLogs(Runs, *Of);
}

// The questions asked of the runs: the overall ratio; each worker count and
// row that holds a cell, together; each cell, together. Where each answer
// goes in the result.
struct Families {
  Question Overall; // the first question: the overall ratio, or the one named
  std::vector<Question> Pooled, Cells;
  Judgement* OverallAsked = nullptr;
  std::vector<Judgement*> PooledAsked, CellsAsked;
};

Families AskFamilies(const std::vector<const RunLogs*>& Runs, const CellWeights& Weighed,
                     const std::optional<NamedQuestion>& Named, Comparison* Result) {
  Families Asked;
  std::vector<std::size_t> RowPlaces[ScheduleRows], WorkerPlaces[MaxThreads],
      Every(Weighed.Cells.size());
  std::iota(Every.begin(), Every.end(), 0);
  for (std::size_t Place = 0; Place < Weighed.Cells.size(); ++Place) {
    Asked.Cells.push_back(Ask(Runs, Weighed, {Place}));
    Asked.CellsAsked.push_back(&Result->Cells[Weighed.Cells[Place]]);
    RowPlaces[Weighed.Cells[Place] / MaxThreads].push_back(Place);
    WorkerPlaces[Weighed.Cells[Place] % MaxThreads].push_back(Place);
  }
  Asked.Overall = Ask(Runs, Weighed, Every);
  Asked.OverallAsked = &Result->Overall;
  // A question named in advance takes the overall ratio's place, which
  // joins the worker counts and rows.
  const auto Place = [&](bool Row, std::size_t Index, const std::vector<std::size_t>& Cells,
                         Judgement* Into) {
    if (Cells.empty())
      return;
    if (Named && Named->Row == Row && Named->Index == Index) {
      Asked.Pooled.push_back(Asked.Overall);
      Asked.PooledAsked.push_back(Asked.OverallAsked);
      Asked.Overall = Ask(Runs, Weighed, Cells);
      Asked.OverallAsked = Into;
      return;
    }
    Asked.Pooled.push_back(Ask(Runs, Weighed, Cells));
    Asked.PooledAsked.push_back(Into);
  };
  for (std::size_t Workers = 0; Workers < MaxThreads; ++Workers)
    Place(false, Workers, WorkerPlaces[Workers], &Result->Workers[Workers]);
  for (std::size_t Row = 0; Row < ScheduleRows; ++Row)
    Place(true, Row, RowPlaces[Row], &Result->Rows[Row]);
  return Asked;
}

// The three families tested in turn, each level passed on as its verdicts
// allow.
// WithOthers: whether other figures take their share of the overall level,
// out of the worker counts' and rows'.
void JudgeFamilies(const Families& Asked, const Judging& How, bool WithOthers, Comparison* Result) {
  const FamilyResult Overall =
      TestFamily({Asked.Overall}, Result->RunsA, Result->RunsB, How.OverallLevel);
  *Asked.OverallAsked = Judged(Overall.Answers[0], Overall.Reachable);
  // Once the overall ratio has a verdict, its level passes on, most of it to
  // the worker counts and rows; once every one of them has one, theirs passes
  // on to the cells (a graphical procedure: the chance of any false verdict
  // stays within the sum of the levels, whichever ratios really differ).
  const double Passed = Overall.Answers[0].Differs ? How.OverallLevel : 0;
  Result->DetailLevel =
      How.PooledLevel + (PassedToPooled - (WithOthers ? PassedToOthers : 0)) * Passed;
  Result->DetailPossible = CanReach(Result->RunsA, Result->RunsB, Result->DetailLevel);
  const FamilyResult Pooled = TestFamily(Asked.Pooled, Result->RunsA, Result->RunsB,
                                         Result->DetailLevel, How.DetailIntervals);
  bool EveryPooled = Pooled.Reachable;
  for (std::size_t Index = 0; Index < Asked.PooledAsked.size(); ++Index) {
    *Asked.PooledAsked[Index] = Judged(Pooled.Answers[Index], Pooled.Reachable);
    EveryPooled = EveryPooled && Pooled.Answers[Index].Differs;
  }
  Result->CellLevel =
      How.CellLevel + (1 - PassedToPooled) * Passed + (EveryPooled ? Result->DetailLevel : 0);
  Result->CellsPossible = CanReach(Result->RunsA, Result->RunsB, Result->CellLevel);
  const FamilyResult Cells =
      TestFamily(Asked.Cells, Result->RunsA, Result->RunsB, Result->CellLevel, How.DetailIntervals);
  for (std::size_t Index = 0; Index < Asked.CellsAsked.size(); ++Index)
    *Asked.CellsAsked[Index] = Judged(Cells.Answers[Index], Cells.Reachable);
}

// The runs compared, A's then B's, of LogsA and LogsB: whole runs only where
// each side has one, the others noted as left out.
std::vector<const RunLogs*> SelectRuns(const Sample& A, const Sample& B,
                                       const std::vector<RunLogs>& LogsA,
                                       const std::vector<RunLogs>& LogsB, Comparison* Result) {
  Result->Whole = HasWholeRun(A) && HasWholeRun(B);
  if (Result->Whole) {
    NoteLeftOut(A, "A", Result);
    NoteLeftOut(B, "B", Result);
  }
  std::vector<const RunLogs*> Runs;
  for (std::size_t Run : RunsCompared(A, Result->Whole))
    Runs.push_back(&LogsA[Run]);
  Result->RunsA = Runs.size();
  for (std::size_t Run : RunsCompared(B, Result->Whole))
    Runs.push_back(&LogsB[Run]);
  Result->RunsB = Runs.size() - Result->RunsA;
  return Runs;
}

} // namespace

Comparison CompareSamples(const Sample& A, const Sample& B, const Judging& How) {
  Comparison Result;
  Result.Of = How.Of;
  Result.OverallLevel = How.OverallLevel;
  const bool Elapsed = How.Of == nullptr;
  if (Elapsed)
    Result.Question = How.Question;
  if (How.Profile != nullptr && Elapsed)
    Result.Profile = How.Profile->Name.empty() ? "a noise profile" : How.Profile->Name;
  const std::vector<RunLogs> LogsA = LogsOf(A, How.Of), LogsB = LogsOf(B, How.Of);
  for (std::size_t Cell = 0; Cell < ScheduleCells; ++Cell) {
    Result.MeanA.push_back(CellGeometricMean(LogsA, Cell));
    Result.MeanB.push_back(CellGeometricMean(LogsB, Cell));
  }
  Result.Rows.resize(ScheduleRows);
  Result.Workers.resize(MaxThreads);
  Result.Cells.resize(ScheduleCells);
  const std::vector<const RunLogs*> Runs = SelectRuns(A, B, LogsA, LogsB, &Result);
  Result.Possible = CanReach(Result.RunsA, Result.RunsB, How.OverallLevel);
  // A profile is of elapsed time: processor time weighs its cells by its own runs.
  const NoiseProfile* Profile = Elapsed ? How.Profile : nullptr;
  // Every cell has the same say unless a noise profile is named: a ratio
  // that means the same on every machine, and one a real difference cannot
  // weigh down by making its own cells look unsteady.
  const CellWeights Weighed = WeighCells(Runs, Profile == nullptr, Profile);
  // The other figures beside elapsed time, none with a profile of elapsed time.
  std::vector<const Figure*> Others;
  for (const Figure* Declared : FigureTable())
    if (Elapsed && HeldByEveryRun(A, *Declared->From) && HeldByEveryRun(B, *Declared->From))
      Others.push_back(Declared);
  if (Result.RunsA > 0 && Result.RunsB > 0 && !Weighed.Cells.empty())
    JudgeFamilies(AskFamilies(Runs, Weighed, Elapsed ? How.Question : std::nullopt, &Result), How,
                  !Others.empty(), &Result);
  // Each one's part of what elapsed time's first verdict passes on.
  const double Share = HasVerdict(FirstJudgement(Result).Said) && !Others.empty()
                           ? PassedToOthers * How.OverallLevel / static_cast<double>(Others.size())
                           : 0;
  for (const Figure* Of : Others)
    Result.Others.push_back(std::make_shared<const Comparison>(CompareSamples(
        A, B,
        {OtherOverallShare * Share, nullptr, Of, How.DetailIntervals, OtherPooledShare * Share,
         (1 - OtherOverallShare - OtherPooledShare) * Share})));
  return Result;
}

const Judgement& FirstJudgement(const Comparison& Result) {
  if (!Result.Question)
    return Result.Overall;
  const std::vector<Judgement>& Family = Result.Question->Row ? Result.Rows : Result.Workers;
  return Result.Question->Index < Family.size() ? Family[Result.Question->Index] : Result.Overall;
}

bool ParseQuestion(const std::string& Text, NamedQuestion* Named) {
  const auto Number = [](const std::string& Digits, long* Value) {
    if (Digits.empty() || Digits.size() > 6 ||
        Digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    *Value = std::stol(Digits);
    return true;
  };
  long Value = 0;
  if (Text.rfind("workers=", 0) == 0 && Number(Text.substr(8), &Value) && Value >= 1 &&
      Value <= MaxThreads) {
    *Named = {false, static_cast<std::size_t>(Value - 1)};
    return true;
  }
  if (Text.rfind("row=", 0) == 0 && Number(Text.substr(4), &Value))
    for (std::size_t Row = 0; Row < ScheduleRows; ++Row)
      if (ScheduleBufferSizes[Row] == Value) {
        *Named = {true, Row};
        return true;
      }
  return false;
}

std::string QuestionText(const NamedQuestion& Named) {
  return Named.Row ? "row=" + std::to_string(ScheduleBufferSizes[Named.Index])
                   : "workers=" + std::to_string(Named.Index + 1);
}

std::string QuestionWords(const NamedQuestion& Named) {
  return Named.Row          ? "the " + std::to_string(ScheduleBufferSizes[Named.Index]) + " row"
         : Named.Index == 0 ? std::string("1 worker")
                            : std::to_string(Named.Index + 1) + " workers";
}

GateResult Gate(const Comparison& Result, double Percent, std::string* Why) {
  if (!Result.Overall.Tested) {
    *Why = "no cell is held by every run compared";
    return GateResult::CannotJudge;
  }
  if (!Result.Whole) {
    *Why = "a side has no whole run, and the cells its runs lack could hold the regression";
    return GateResult::CannotJudge;
  }
  if (!Result.Possible || !Result.Overall.Bounds) {
    *Why = "the sides have " + std::to_string(Result.RunsA) + " and " +
           std::to_string(Result.RunsB) + " runs compared; a verdict needs " +
           std::to_string(RunsNeeded(Result.OverallLevel)) + " a side";
    return GateResult::CannotJudge;
  }
  // The verdict, not the bound alone: at 0 % the two agree even where the
  // observed labelling ties the critical value.
  return Result.Overall.Said == Verdict::Slower &&
                 Result.Overall.Bounds->Low > std::log1p(Percent / 100)
             ? GateResult::Regression
             : GateResult::Pass;
}

std::optional<Ratio> RatioOf(const Judgement& Judged) {
  if (!Judged.Tested)
    return std::nullopt;
  Ratio Result;
  Result.Value = std::exp(Judged.Estimate);
  if (Judged.Bounds)
    Result.Bounds = Interval{std::exp(Judged.Bounds->Low), std::exp(Judged.Bounds->High)};
  return Result;
}

std::optional<double> CellGeometricMean(const std::vector<RunLogs>& Runs, std::size_t Cell) {
  double Sum = 0, Count = 0;
  for (const RunLogs& Run : Runs)
    if (Cell < Run.size() && std::isfinite(Run[Cell])) {
      Sum += Run[Cell];
      ++Count;
    }
  if (Count == 0)
    return std::nullopt;
  return std::exp(Sum / Count);
}

bool SameSchedule(const Sample& A, const Sample& B, std::string* Why) {
  // Both programs' marks, where record noted them, decide; timings are the
  // guess for runs without.
  if (!A.Schedule.empty() && !B.Schedule.empty()) {
    if (A.Schedule == B.Schedule)
      return true;
    *Why = "A and B are not runs of the same schedule: record noted A's program's as " +
           A.Schedule + " and B's as " + B.Schedule;
    return false;
  }
  const std::optional<double> TimeA = UncontendedMedian(A.Runs.data(), A.Runs.size()),
                              TimeB = UncontendedMedian(B.Runs.data(), B.Runs.size());
  // A side without a measurement has nothing to mistake; its cells show as missing.
  if (!TimeA || !TimeB || !SchedulesApart(*TimeA, *TimeB))
    return true;
  *Why = "A and B are not runs of the same schedule: with one thread, where nothing contends "
         "for the lock, a row took " +
         std::to_string(std::lround(*TimeA)) + " ms in A and " +
         std::to_string(std::lround(*TimeB)) + " ms in B (medians), " +
         std::to_string(std::lround(ScheduleApart)) +
         " times apart or more; lockbench-trial's schedule is 125 times shorter than "
         "lockbench's own, a test build's shorter still";
  return false;
}
