// A recording that stops when decided: how the overall level is spent over
// its looks, what a look decides, and the noise profile's checks.
#include "report/stats/Sequential.h"
#include "report/judge/SidesJudged.h"
#include "report/read/Sample.h"
#include "report/stats/NoiseProfile.h"
#include "report/views/RatioText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// Rounds runs of one program, run-1.txt on: every cell about Factor times
// its base, with a steady jitter of about 1 % from run to run (Offset shifts
// which jitter a run gets, so that two programs' runs are not copies).
Sample Rounds(int Count, double Factor, int Offset = 0) {
  Sample Result;
  for (int Run = 1; Run <= Count; ++Run) {
    Report Parsed;
    Parsed.Complete = true;
    for (int Row = 0; Row < ScheduleRows; ++Row) {
      ReportRow Line{ScheduleBufferSizes[Row], SchedulePassCounts[Row], {}};
      for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
        const double Jitter = 1 + 0.004 * ((Run * 7 + Offset * 3 + Row + NumThread) % 5 - 2);
        Line.Elapsed.push_back(static_cast<std::uint32_t>(
            std::lround(Factor * Jitter * (1000 * (Row + 1) + 100 * NumThread))));
      }
      Parsed.Rows.push_back(Line);
    }
    Result.Runs.push_back(Parsed);
    Result.RunNames.push_back("run-" + std::to_string(Run) + ".txt");
    Result.RunPaths.push_back("/nowhere/run-" + std::to_string(Run) + ".txt");
  }
  return Result;
}

struct SpendingCase {
  std::size_t MaxRounds;
  std::size_t FirstLook; // the first round with a look
};

class Spending : public testing::TestWithParam<SpendingCase> {};

// The shares add up to the overall level, whatever the cap; no look comes
// before the labellings can reach its share, and every look can.
TEST_P(Spending, SharesAddUpAndEveryLookCanDecide) {
  const SpendingCase Case = GetParam();
  const std::vector<double> Levels = LookLevels(Case.MaxRounds);
  ASSERT_EQ(Levels.size(), Case.MaxRounds + 1);
  EXPECT_NEAR(std::accumulate(Levels.begin(), Levels.end(), 0.0), OverallLevel, 1e-12);
  std::size_t First = 0;
  for (std::size_t Round = 1; Round <= Case.MaxRounds; ++Round) {
    if (Levels[Round] == 0)
      continue;
    First = First == 0 ? Round : First;
    EXPECT_TRUE(CanReach(Round, Round, Levels[Round])) << "round " << Round;
  }
  EXPECT_EQ(First, Case.FirstLook);
}

// With the cap at the fewest runs that can decide, there is one look with
// the whole 4 %: the recording is judged as a fixed one of that size.
INSTANTIATE_TEST_SUITE_P(Caps, Spending,
                         testing::Values(SpendingCase{4, 4}, SpendingCase{5, 5}, SpendingCase{6, 5},
                                         SpendingCase{10, 5}, SpendingCase{20, 6},
                                         SpendingCase{99, 7}));

TEST(Spending, TooFewRoundsHaveNoLook) {
  for (std::size_t Cap = 1; Cap < 4; ++Cap) {
    const std::vector<double> Levels = LookLevels(Cap);
    EXPECT_EQ(std::accumulate(Levels.begin(), Levels.end(), 0.0), 0) << Cap;
  }
}

// B half as slow again: plain at any look, but no look is made before round
// 5, and the one there decides; the runs after it are named, not compared.
TEST(Looks, ClearDifferenceStopsAtTheFirstLook) {
  const StoppingRule Rule{10, std::nullopt, std::nullopt};
  const Comparison Early = CompareInRounds(Rounds(4, 1), Rounds(4, 1.5, 1), Rule, nullptr);
  ASSERT_TRUE(Early.Stopping);
  EXPECT_FALSE(Early.Stopping->Decided);
  EXPECT_EQ(Early.Overall.Said, Verdict::NotJudged);
  // No look was made at round 4: the note says when the first comes, not
  // that round 4 was judged at a share it never had.
  EXPECT_EQ(StoppingNote(Early),
            "recorded until decided, at most 10 runs of each program: not judged yet after round "
            "4, the first look is after round 5, where the overall ratio will have 1.14 % of its "
            "4 %");

  const Comparison Result = CompareInRounds(Rounds(7, 1), Rounds(7, 1.5, 1), Rule, nullptr);
  ASSERT_TRUE(Result.Stopping);
  EXPECT_TRUE(Result.Stopping->Decided);
  EXPECT_EQ(Result.Stopping->Round, 5u);
  EXPECT_EQ(Result.RunsA, 5u);
  EXPECT_EQ(Result.Overall.Said, Verdict::Slower);
  EXPECT_DOUBLE_EQ(Result.OverallLevel, LookLevels(10)[5]);
  std::size_t After = 0;
  for (const std::string& Line : Result.LeftOut)
    After += Line.find("after the look shown") != std::string::npos;
  EXPECT_EQ(After, 4u); // run-6 and run-7 of each side
}

// One program against itself is never decided: the last round held is shown.
TEST(Looks, SameProgramRunsToTheRoundsHeld) {
  const Comparison Result = CompareInRounds(Rounds(8, 1), Rounds(8, 1, 2),
                                            StoppingRule{8, std::nullopt, std::nullopt}, nullptr);
  ASSERT_TRUE(Result.Stopping);
  EXPECT_FALSE(Result.Stopping->Decided);
  EXPECT_EQ(Result.Stopping->Round, 8u);
  EXPECT_EQ(Result.Overall.Said, Verdict::NoClearDifference);
}

// With a precision, a recording also stops once its interval is that narrow,
// verdict or not: a program against itself stops at the first look with a
// loose precision, and records to its cap with one tighter than its noise.
TEST(Looks, APrecisionStopsARecordingWithoutAVerdict) {
  const struct {
    double Percent;
    bool AtFirstLook;
  } Cases[] = {{5, true}, {0.01, false}};
  for (const auto& Case : Cases) {
    StoppingRule Rule{8, std::nullopt, std::nullopt};
    Rule.Precision = Case.Percent;
    const Comparison Result = CompareInRounds(Rounds(8, 1), Rounds(8, 1, 2), Rule, nullptr);
    ASSERT_TRUE(Result.Stopping);
    EXPECT_EQ(Result.Stopping->Decided, Case.AtFirstLook) << Case.Percent;
    EXPECT_EQ(Result.Stopping->Round, Case.AtFirstLook ? Result.Stopping->FirstLook : 8u);
    EXPECT_EQ(Result.Overall.Said, Verdict::NoClearDifference) << Case.Percent;
  }
}

// A recording that names one worker count goes on until that one is decided:
// here the uncontended column is slower and two workers as much faster, so
// the overall ratio stays undecided and alone would record to the cap.
TEST(Looks, ANamedQuestionDecidesTheRecording) {
  const auto Shifted = [](Sample Runs) {
    for (Report& Run : Runs.Runs)
      for (ReportRow& Row : Run.Rows) {
        Row.Elapsed[0] = static_cast<std::uint32_t>(std::lround(Row.Elapsed[0] * 1.1));
        Row.Elapsed[1] = static_cast<std::uint32_t>(std::lround(Row.Elapsed[1] / 1.1));
      }
    return Runs;
  };
  StoppingRule Rule{8, std::nullopt, std::nullopt};
  const Comparison Overall = CompareInRounds(Rounds(8, 1), Shifted(Rounds(8, 1, 1)), Rule, nullptr);
  ASSERT_TRUE(Overall.Stopping);
  EXPECT_FALSE(Overall.Stopping->Decided);
  Rule.Question = NamedQuestion{false, 0};
  const Comparison Named = CompareInRounds(Rounds(8, 1), Shifted(Rounds(8, 1, 1)), Rule, nullptr);
  ASSERT_TRUE(Named.Stopping);
  EXPECT_TRUE(Named.Stopping->Decided);
  EXPECT_EQ(Named.Stopping->Round, Named.Stopping->FirstLook);
  EXPECT_EQ(Named.Workers[0].Said, Verdict::Slower);
}

// Going on until every worker count is decided: B is 1.5 times slower with
// 2 or more workers and the same with one, so the overall ratio decides at
// the first look; the uncontended column never gets a verdict, and the
// recording goes to its cap, unless a precision decides it by its interval.
// Each look then spends its share of every level, not the overall ratio's
// alone.
TEST(Looks, EveryWorkerCountIsWaitedFor) {
  const auto Contended = [](Sample Runs) {
    for (Report& Run : Runs.Runs)
      for (ReportRow& Row : Run.Rows)
        for (std::size_t Place = 1; Place < Row.Elapsed.size(); ++Place)
          Row.Elapsed[Place] = static_cast<std::uint32_t>(std::lround(Row.Elapsed[Place] * 1.5));
    return Runs;
  };
  const Sample A = Rounds(8, 1), B = Contended(Rounds(8, 1, 2));
  const struct {
    const char* Name;
    bool Every, Rows;
    std::optional<double> Precision;
    bool AtFirstLook;
  } Cases[] = {
      {"the overall ratio alone", false, false, std::nullopt, true},
      {"every worker count", true, false, std::nullopt, false},
      {"every worker count and row", true, true, std::nullopt, false},
      {"every worker count, to 5 %", true, false, 5.0, true},
  };
  const std::vector<double> Levels = LookLevels(8);
  for (const auto& Case : Cases) {
    StoppingRule Rule{8, std::nullopt, std::nullopt};
    Rule.EveryWorkerCount = Case.Every;
    Rule.EveryRow = Case.Rows;
    Rule.Precision = Case.Precision;
    const Comparison Result = CompareInRounds(A, B, Rule, nullptr);
    ASSERT_TRUE(Result.Stopping) << Case.Name;
    EXPECT_EQ(Result.Stopping->Decided, Case.AtFirstLook) << Case.Name;
    const std::size_t Round = Case.AtFirstLook ? Result.Stopping->FirstLook : 8u;
    EXPECT_EQ(Result.Stopping->Round, Round) << Case.Name;
    EXPECT_EQ(Result.Overall.Said, Verdict::Slower) << Case.Name;
    EXPECT_NE(Result.Workers[0].Said, Verdict::Slower) << Case.Name;
    EXPECT_EQ(Result.Workers[7].Said, Verdict::Slower) << Case.Name;
    EXPECT_EQ(Result.Stopping->EveryWorkerCount, Case.Every) << Case.Name;
    // The worker counts' level: their own and what the overall verdict
    // passes on, all of it a look's share when they decide too.
    const double Share = Case.Every ? Levels[Round] / OverallLevel : 1;
    EXPECT_NEAR(Result.DetailLevel, Share * PooledLevel + PassedToPooled * Levels[Round], 1e-12)
        << Case.Name;
    const std::vector<std::string> Waiting = UndecidedPlaces(Result, Rule);
    if (Case.Every && !Case.AtFirstLook) {
      ASSERT_FALSE(Waiting.empty()) << Case.Name;
      EXPECT_EQ(Waiting[0], "1 worker") << Case.Name;
    } else {
      EXPECT_TRUE(Waiting.empty()) << Case.Name;
    }
    EXPECT_NE(StoppingNote(Result).find(Case.Every ? "recorded until every worker count"
                                                   : "recorded until decided,"),
              std::string::npos)
        << StoppingNote(Result);
  }
}

// With a gate's limit, a look decides either way: slower by more than the
// limit, or surely not; a change inside the limit's interval waits.
TEST(Looks, GateDecidesEitherWay) {
  struct Case {
    double Factor;
    double Percent;
    bool Decided;
    GateResult Gated;
  };
  for (const Case& Each :
       {Case{1.5, 10, true, GateResult::Regression}, Case{1.0, 10, true, GateResult::Pass},
        Case{1.1, 10, false, GateResult::Pass}}) {
    const Comparison Result = CompareInRounds(Rounds(6, 1), Rounds(6, Each.Factor, 1),
                                              StoppingRule{6, Each.Percent, std::nullopt}, nullptr);
    ASSERT_TRUE(Result.Stopping);
    EXPECT_EQ(Result.Stopping->Decided, Each.Decided) << Each.Factor;
    std::string Why;
    EXPECT_EQ(Gate(Result, Each.Percent, &Why), Each.Gated) << Each.Factor;
  }
}

// The rule is read from the recording's facts, and a malformed one refused.
TEST(Looks, RuleFromTheFacts) {
  Sample Side;
  StoppingRule Rule;
  std::string Why;
  ASSERT_TRUE(RuleOf(Side, &Rule, &Why));
  EXPECT_EQ(Rule.MaxRounds, 0u);
  Side.Machine = {{"until_decided_max_runs", "12"}, {"until_decided_fail_above", "2.5"}};
  ASSERT_TRUE(RuleOf(Side, &Rule, &Why));
  EXPECT_EQ(Rule.MaxRounds, 12u);
  EXPECT_EQ(Rule.FailAbove, 2.5);
  for (const char* Bad : {"0", "100", "ten", "-3", "5 runs", ""}) {
    Side.Machine = {{"until_decided_max_runs", Bad}};
    EXPECT_FALSE(RuleOf(Side, &Rule, &Why)) << Bad;
  }
  // The question named, the precision asked and the places waited for, kept
  // as record wrote them.
  Side.Machine = {{"until_decided_max_runs", "12"},
                  {"until_decided_question", "row=4096"},
                  {"until_decided_precision", "5"},
                  {"until_decided_every", "workers,rows"}};
  ASSERT_TRUE(RuleOf(Side, &Rule, &Why)) << Why;
  ASSERT_TRUE(Rule.Question);
  EXPECT_TRUE(Rule.Question->Row);
  EXPECT_EQ(Rule.Question->Index, 4u);
  EXPECT_EQ(Rule.Precision, 5);
  EXPECT_TRUE(Rule.EveryWorkerCount && Rule.EveryRow);
  for (const auto& [Key, Bad] :
       std::vector<std::pair<std::string, std::string>>{{"until_decided_question", "workers=9"},
                                                        {"until_decided_question", "all"},
                                                        {"until_decided_precision", "0"},
                                                        {"until_decided_every", "rows"},
                                                        {"until_decided_every", "all"},
                                                        {"until_decided_precision", "five"}}) {
    Side.Machine = {{"until_decided_max_runs", "12"}, {Key, Bad}};
    EXPECT_FALSE(RuleOf(Side, &Rule, &Why)) << Key << ": " << Bad;
  }
  // An empty value, or a second one, is no rule to guess at.
  const std::vector<std::pair<std::string, std::string>> Unclear[] = {
      {{"until_decided_max_runs", "10"}, {"until_decided_fail_above", ""}},
      {{"until_decided_max_runs", "10"}, {"until_decided_max_runs", "6"}},
      {{"until_decided_max_runs", "10"}, {"until_decided_max_runs", "10"}},
      {{"until_decided_max_runs", "10"},
       {"until_decided_profile", "/p"},
       {"until_decided_profile", "/q"}},
  };
  for (const auto& Facts : Unclear) {
    Side.Machine = Facts;
    EXPECT_FALSE(RuleOf(Side, &Rule, &Why)) << Facts.back().first;
    EXPECT_FALSE(Why.empty());
  }
}

// Two programs of a recording made until decided are judged in rounds;
// the same runs elsewhere, or of a fixed recording, as a whole.
TEST(Looks, OnlyARecordingUntilDecidedIsJudgedInRounds) {
  Sample A = Rounds(7, 1), B = Rounds(7, 1.5, 1);
  A.Recording = B.Recording = "/rec";
  A.ProgramFolder = "1-a";
  B.ProgramFolder = "2-b";
  // As every view reads it: the rule from A's facts, then the judgement.
  const auto Judge = [&A, &B] {
    StoppingRule Rule;
    std::string Why;
    EXPECT_TRUE(RuleOf(A, &Rule, &Why)) << Why;
    return JudgeSides(A, B, Rule, nullptr);
  };
  EXPECT_FALSE(Judge().Stopping);
  A.Machine = B.Machine = {{"until_decided_max_runs", "10"}};
  const Comparison InRounds = Judge();
  ASSERT_TRUE(InRounds.Stopping);
  EXPECT_EQ(InRounds.RunsA, 5u);
  B.Recording = "/elsewhere";
  EXPECT_FALSE(Judge().Stopping);
}

std::vector<std::pair<std::string, std::string>>
Machine(const std::string& Cpu, const std::string& Kernel, const std::string& Program) {
  return {{"cpu", Cpu},
          {"logical_cpus", "2"},
          {"cpus_allowed", "0,1"},
          {"kernel", Kernel},
          {"lockbench_sha256", Program}};
}

TEST(Profile, NeedsThreeWholeRuns) {
  NoiseProfile Made;
  std::string Why;
  EXPECT_FALSE(MakeProfile(Rounds(2, 1), &Made, &Why));
  EXPECT_NE(Why.find("3 whole runs"), std::string::npos) << Why;
  Sample Three = Rounds(3, 1);
  Three.Runs[2].Complete = false;
  EXPECT_FALSE(MakeProfile(Three, &Made, &Why));
  ASSERT_TRUE(MakeProfile(Rounds(4, 1), &Made, &Why)) << Why;
  EXPECT_EQ(Made.Runs, 4u);
  EXPECT_TRUE(std::isfinite(Made.Variances[CellIndex(0, 1)]));
}

// Another machine is refused; another kernel or build, or a side without
// facts, is warned about.
TEST(Profile, MachineIsChecked) {
  Sample Profile, Side;
  Profile.Name = "profile";
  Side.Name = "A";
  Profile.Machine = Machine("Xeon", "6.1", "aaa");
  Side.Machine = Machine("EPYC", "6.1", "aaa");
  EXPECT_NE(CheckProfile(Profile, {&Side}).Refusal.find("another machine: cpu"), std::string::npos);
  Side.Machine = Machine("Xeon", "6.1", "aaa");
  ProfileFit Fit = CheckProfile(Profile, {&Side});
  EXPECT_TRUE(Fit.Refusal.empty());
  EXPECT_TRUE(Fit.Warnings.empty());
  Side.Machine = Machine("Xeon", "6.2", "bbb");
  Fit = CheckProfile(Profile, {&Side});
  EXPECT_TRUE(Fit.Refusal.empty());
  ASSERT_EQ(Fit.Warnings.size(), 2u);
  EXPECT_NE(Fit.Warnings[0].find("kernel"), std::string::npos);
  EXPECT_NE(Fit.Warnings[1].find("program neither side ran"), std::string::npos);
  Side.Machine.clear();
  EXPECT_FALSE(CheckProfile(Profile, {&Side}).Warnings.empty());
  Profile.Machine.clear();
  EXPECT_FALSE(CheckProfile(Profile, {&Side}).Refusal.empty());
}

// Weights from a profile are the profile's: a cell it found noisy counts for
// little, however steady the runs compared are there.
TEST(Profile, WeightsComeFromTheProfile) {
  const Sample A = Rounds(5, 1), B = Rounds(5, 1, 1);
  Sample Shifted = B;
  // B's first cell much slower: with its own weights it moves the overall ratio.
  for (Report& Run : Shifted.Runs)
    Run.Rows[0].Elapsed[0] *= 3;
  NoiseProfile Profile;
  Profile.Variances.assign(ScheduleCells, 1e-4);
  Profile.Variances[CellIndex(0, 1)] = 1e6; // that cell: noise only
  const Comparison Own = CompareSamples(A, Shifted);
  const Comparison Profiled = CompareSamples(A, Shifted, {OverallLevel, &Profile});
  EXPECT_GT(std::fabs(Own.Overall.Estimate), 10 * std::fabs(Profiled.Overall.Estimate));
  EXPECT_FALSE(Profiled.Profile.empty());
}

} // namespace
