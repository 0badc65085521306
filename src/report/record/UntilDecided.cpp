/*
 * Writes the per-round lines of record --until-decided. LookAfterRound reads the whole recording
 * back from its directory and compares each later program with the first through JudgeSides, under
 * the plan's stopping rule and, when asked, its noise profile. It folds each comparison's
 * Stopping->Decided into *AllDecided. LookLine turns one comparison into a line that says one of
 * four things: no shared cell, not judged yet, decided, or still waiting and for what.
 */
#include "report/record/UntilDecided.h"

#include "report/judge/SidesJudged.h"
#include "report/read/RecordingRead.h"
#include "report/read/Sample.h"
#include "report/views/RatioText.h"
#include "report/views/Tables.h"

#include <cmath>

namespace {

// What a look said and, when undecided, what it waits for.
std::string LookLine(const Comparison& Look, const Deciding& Plan, std::size_t Round) {
  // The question that decides: the one named before recording, or the overall ratio.
  const Judgement& First = FirstJudgement(Look);
  // No ratio means no cell is held by every compared run, so nothing more can be said.
  const std::optional<Ratio> Shown = RatioOf(First);
  if (!Shown)
    return "no cell is held by every run compared";
  std::string Line =
      (Look.Question ? QuestionWords(*Look.Question) + " " : std::string()) + RatioText(*Shown);
  // The first look is the first index from 1 whose LookLevels entry is nonzero: with levels {…, 0,
  // 0.01, …} at indices 1 and 2, the line says "after round 2".
  if (!Look.Possible || !First.Bounds) {
    const std::vector<double> Levels = LookLevels(Plan.Rule.MaxRounds);
    std::size_t First = 1;
    while (First < Levels.size() && Levels[First] == 0)
      ++First;
    return Line + ", not judged yet: the first look is after round " + std::to_string(First);
  }
  // The level is shown as its complement: an OverallLevel of 0.05 prints "at 95 %".
  Line += " " + BoundsText(*Shown) + FormatNumber(" at %.3g %%", 100 * (1 - Look.OverallLevel));
  // For a decided look, a precision rule with no verdict comes first, then a plain verdict when
  // there is no fail threshold, and otherwise the gate's regression answer.
  if (Look.Stopping && Look.Stopping->Decided) {
    if (!HasVerdict(First.Said) && Plan.Rule.Precision)
      return Line +
             FormatNumber(", undecided: decided, its interval within %g %%", *Plan.Rule.Precision);
    if (!Plan.Rule.FailAbove)
      return Line + ", " + VerdictText(First.Said) + ": decided";
    std::string Why;
    return Line +
           (Gate(Look, *Plan.Rule.FailAbove, &Why) == GateResult::Regression
                ? FormatNumber(": decided, slower by more than %g %%", *Plan.Rule.FailAbove)
                : FormatNumber(": decided, not slower by more than %g %%", *Plan.Rule.FailAbove));
  }
  // Decided alone, but some worker count or row is not yet.
  const std::vector<std::string> Places = UndecidedPlaces(Look, Plan.Rule);
  const std::string Until = ", or round " + std::to_string(Plan.Rule.MaxRounds) +
                            (Round >= Plan.Rule.MaxRounds ? " (reached)" : "");
  // Places are listed only when the first judgement alone would decide; otherwise the line says
  // what the interval itself must do first.
  if (FirstDecides(Look, Plan.Rule) && !Places.empty()) {
    std::string Listed;
    for (std::size_t Place = 0; Place < Places.size(); ++Place)
      Listed += (Place == 0 ? "" : ", ") + Places[Place];
    return Line + (HasVerdict(First.Said) ? ", " + std::string(VerdictText(First.Said)) : "") +
           ", not decided: waiting for " + Listed + Until;
  }
  // FailAbove takes precedence over Precision: FailAbove 5 waits for the interval to lie wholly
  // above or below 1.050.
  const std::string Waits =
      Plan.Rule.FailAbove
          ? FormatNumber("to lie wholly above or below %.3f", 1 + *Plan.Rule.FailAbove / 100)
      : Plan.Rule.Precision
          ? FormatNumber("to leave out 1 or lie within %g %% of its ratio", *Plan.Rule.Precision)
          : std::string("to leave out 1");
  return Line + ", not decided: waiting for the interval " + Waits +
         (Places.empty()
              ? ""
              : ", then every worker count" + std::string(Plan.Rule.EveryRow ? " and row" : "")) +
         Until;
}

} // namespace

bool LookAfterRound(const std::string& Directory, const Deciding& Plan, std::size_t Round,
                    std::vector<std::string>* Lines, bool* AllDecided, std::string* Why) {
  std::vector<Sample> Programs;
  // Fewer than two programs leaves nothing to compare, so it fails like an unreadable recording.
  if (!ReadPrograms(Directory, &Programs) || Programs.size() < 2) {
    *Why = "the recording so far cannot be read back";
    return false;
  }
  *AllDecided = true;
  // Program 0 is the baseline; each later program gets one line naming both folders.
  for (std::size_t Program = 1; Program < Programs.size(); ++Program) {
    // Judged as every view will judge the recording.
    const Comparison Look = JudgeSides(Programs[0], Programs[Program], Plan.Rule,
                                       Plan.WithProfile ? &Plan.Profile : nullptr);
    *AllDecided = *AllDecided && Look.Stopping && Look.Stopping->Decided;
    Lines->push_back("round " + std::to_string(Round) + ": " + Programs[Program].ProgramFolder +
                     " / " + Programs[0].ProgramFolder + ": " + LookLine(Look, Plan, Round));
  }
  return true;
}
