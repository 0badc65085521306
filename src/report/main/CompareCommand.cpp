/*
 * Runs compare, and markdown or html with --compare. RunCompare turns the arguments into two
 * sides: one recording of programs taking turns, two files, or the -a and -b lists. It reports bad
 * combinations as usage errors, then either renders markdown or html itself or hands off to
 * Compare. Compare reads and checks the sides through ReadSides, judges them and writes the table.
 * It draws the heat map when a chart file is named. Under --fail-above it turns the gate's answer
 * into the Regression, CannotJudge or Success exit status.
 */
#include "report/main/Commands.h"

#include "report/basics/Printable.h"
#include "report/files/Files.h"
#include "report/judge/SidesJudged.h"
#include "report/read/RecordingRead.h"
#include "report/stats/Comparison.h"
#include "report/views/Chart.h"
#include "report/views/Markdown.h"
#include "report/views/RatioText.h"
#include "report/views/Views.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The two sides of a comparison, read and checked to be of one schedule.
// WithoutRuns, where given, is set when a side failed for want of any run;
// Count, to the number of programs in a recording named alone.
bool ReadSides(const std::vector<std::string>& SideA, const std::vector<std::string>& SideB,
               Sample* SampleA, Sample* SampleB, bool* WithoutRuns = nullptr,
               std::size_t* Count = nullptr) {
  Sample& A = *SampleA;
  Sample& B = *SampleB;
  // An empty SideB happens only when RunCompare was given one recording of programs, named by
  // SideA[0].
  if (SideB.empty()) {
    // One recording of programs taking turns: the first against the second.
    std::vector<Sample> Programs;
    if (!ReadPrograms(SideA[0], &Programs)) {
      if (WithoutRuns != nullptr)
        *WithoutRuns = !Programs.empty() && Programs.back().WithoutRuns;
      return false;
    }
    if (Programs.size() < 2) {
      std::fprintf(stderr, "lockbench-report: %s: one program only: nothing to compare with\n",
                   Printable(SideA[0]).c_str());
      return false;
    }
    // Count is set only for a recording read alone; otherwise it keeps the caller's value.
    if (Count != nullptr)
      *Count = Programs.size();
    A = std::move(Programs[0]);
    B = std::move(Programs[1]);
  } else if (!ReadSample(SideA, &A) || !ReadSample(SideB, &B)) {
    if (WithoutRuns != nullptr)
      *WithoutRuns = A.WithoutRuns || B.WithoutRuns;
    return false;
  }
  // Why holds the reason from whichever check failed. RunReadTwice returning true fails the pair,
  // and so does SameSchedule returning false.
  if (std::string Why; RunReadTwice({&A, &B}, &Why) || !SameSchedule(A, B, &Why)) {
    std::fprintf(stderr, "lockbench-report: compare: %s\n", Why.c_str());
    return false;
  }
  return true;
}

int Compare(const std::vector<std::string>& SideA, const std::vector<std::string>& SideB,
            const std::optional<double>& FailAbove, const std::string& Output,
            const std::string& Profile, bool Explain,
            const std::optional<NamedQuestion>& Question) {
  Sample A, B;
  Comparison Result;
  bool WithoutRuns = false;
  // Stays 2 for a pair of files, since ReadSides sets it only for one recording.
  std::size_t Programs = 2;
  if (!ReadSides(SideA, SideB, &A, &B, &WithoutRuns, &Programs)) {
    // A recording stopped before its first good run of a side: the gate's
    // "cannot judge", not bad input.
    if (!FailAbove || !WithoutRuns)
      return Failure;
    std::fprintf(stderr, "lockbench-report: compare --fail-above: cannot judge a regression: a "
                         "side has no run to judge\n");
    return CannotJudge;
  }
  // The gate's one answer would speak for the second program alone, and a
  // third that is slower would pass unseen.
  if (FailAbove && Programs > 2) {
    std::fprintf(stderr,
                 "lockbench-report: compare --fail-above: %s holds %zu programs, and the gate "
                 "judges one program against another: name the two, such as %s %s\n",
                 Printable(SideA[0]).c_str(), Programs, Printable(A.Name).c_str(),
                 Printable(B.Name).c_str());
    return Failure;
  }
  // Checked before judging, so a chart never replaces the file one side was read from.
  if (!Output.empty() && OutputIsAnInput(Output, {&A, &B}))
    return Failure;
  if (!JudgeRecorded(A, B, Profile, &Result, Question))
    return Failure;
  // The table is written even when the chart then fails: that failure is
  // still the exit status.
  const int Written = WriteOutput(FormatComparison(A, B, Result, FailAbove.has_value(), Explain));
  // If the table cannot be written, no chart is drawn and that status is returned.
  if (Written != Success)
    return Written;
  if (!Output.empty())
    if (const int Status =
            Draw(ComparisonHeatMapScript(Result, RowCount(A), RowCount(B), ChartTerminal(Output)),
                 Output);
        Status != Success)
      return Status;
  // Without the gate, success means only that the table and any chart were written.
  if (!FailAbove)
    return Success;
  // The inputs left out of the judgement and the drift note are printed only under the gate,
  // before its verdict.
  for (const std::string& Line : Result.LeftOut)
    std::fprintf(stderr, "lockbench-report: compare --fail-above: judged without %s\n",
                 Printable(Line).c_str());
  if (const std::string Drift = DriftNote(A, B); !Drift.empty())
    std::fprintf(stderr, "lockbench-report: compare --fail-above: %s\n", Printable(Drift).c_str());
  std::string Why;
  // The gate's three answers map to exit statuses 1, 3 and 0.
  switch (Gate(Result, *FailAbove, &Why)) {
  case GateResult::Regression:
    std::fprintf(stderr, "lockbench-report: B is slower than A by more than %g %%\n", *FailAbove);
    return Regression;
  case GateResult::CannotJudge:
    std::fprintf(stderr, "lockbench-report: compare --fail-above: cannot judge a regression: %s\n",
                 Why.c_str());
    return CannotJudge;
  case GateResult::Pass:
    break;
  }
  return Success;
}

} // namespace

// compare and markdown --compare: the two sides from the arguments, checked,
// then compared.
int RunCompare(const Command& Of, Options Given) {
  const std::string Name = Of.Name;
  auto& SideA = Given.SideA;
  auto& SideB = Given.SideB;
  // With no -a or -b, the positional files decide the sides.
  if (SideA.empty() && SideB.empty()) {
    // A single file counts as both sides only when it is a recording of several programs.
    if (Given.Files.size() == 1 && IsRecordingOfPrograms(Given.Files[0])) {
      SideA = {Given.Files[0]};
    } else if (Given.Files.size() == 1 && Given.Files[0] != "-" && !Exists(Given.Files[0])) {
      // A mistyped name is not a usage error about sides.
      std::fprintf(stderr, "lockbench-report: %s: %s\n", Printable(Given.Files[0]).c_str(),
                   std::strerror(ENOENT));
      return Failure;
    } else if (Given.Files.size() == 1) {
      return CommandUsageError(
          Name, Name + ": " + Printable(Given.Files[0]) +
                    " alone is one side: name a second report or recording to compare it "
                    "with (A B), or record two programs taking turns (record -o DIR "
                    "--lockbench A --lockbench B) and compare DIR");
    } else if (Given.Files.size() != 2) {
      return CommandUsageError(Name, Name + ": expected two reports or recordings, A and B, or one "
                                            "recording of several programs");
    } else {
      SideA = {Given.Files[0]};
      SideB = {Given.Files[1]};
    }
  } else if (!Given.Files.empty() || SideA.empty() || SideB.empty()) {
    // Mixing -a or -b with positional files, or giving only one of the two, is refused.
    return CommandUsageError(Name, Name + ": with -a and -b, every file is named by one of them");
  }
  // Standard input can be read only once, so "-" may name at most one report across both sides.
  if (std::count(SideA.begin(), SideA.end(), "-") + std::count(SideB.begin(), SideB.end(), "-") > 1)
    return CommandUsageError(Name, Name + ": standard input can be only one of the reports");
  // Markdown and html take neither --fail-above, --explain nor --question. They read the sides and
  // render, and html draws its own chart inline.
  if (Of.Makes == View::Markdown || Of.Makes == View::Html) {
    Sample A, B;
    if (!ReadSides(SideA, SideB, &A, &B))
      return Failure;
    if (Of.Makes == View::Html)
      return WriteHtml(&A, &B, Given.Output, Given.Profile);
    Comparison Result;
    if (!JudgeRecorded(A, B, Given.Profile, &Result))
      return Failure;
    return WriteOutput(MarkdownComparison(A, B, Result));
  }
  // The chart's format comes from the file's ending, so an ending with no terminal is a usage
  // error.
  if (!Given.Output.empty() && ChartTerminal(Given.Output).empty())
    return CommandUsageError(Name, "compare: the chart's file must end in .svg or .png");
  if (Given.FailAbove && Given.Question)
    return CommandUsageError(Name, "compare: --fail-above gates on the overall ratio: it does not "
                                   "go with --question");
  return Compare(SideA, SideB, Given.FailAbove, Given.Output, Given.Profile, Given.Explain,
                 Given.Question);
}
