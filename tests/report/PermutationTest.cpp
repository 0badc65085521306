// The max-T family over whole runs, and the comparison's verdicts built on it.
#include "report/stats/Permutation.h"
#include "report/stats/Comparison.h"

#include "common/Schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

// One question from its scores, A's first.
Question Scores(const std::vector<double>& Values) {
  Question Asked;
  Asked.Scores = Values;
  return Asked;
}

// Wholly apart sides: only the observed labelling and, for equal sides, its
// mirror reach the observed largest statistic. With 70 labellings of 4 and 4
// the 5 % tail holds 3 of them, so a verdict; with 20 of 3 and 3 it holds one,
// and the mirror alone fills it: no verdict is possible.
TEST(Permutation, VerdictOnlyWhereTheTailCanHoldTheObserved) {
  const FamilyResult Four =
      TestFamily({Scores({4.00, 4.01, 4.02, 4.03, 5.00, 5.01, 5.02, 5.03})}, 4, 4, 0.05);
  ASSERT_TRUE(Four.Reachable);
  EXPECT_TRUE(Four.Answers[0].Differs);
  EXPECT_GT(Four.Answers[0].Statistic, 0);
  EXPECT_NEAR(Four.Answers[0].Estimate, 1.0, 1e-12);

  const FamilyResult Three = TestFamily({Scores({4.0, 4.1, 4.2, 5.0, 5.1, 5.2})}, 3, 3, 0.05);
  EXPECT_FALSE(Three.Reachable);
  EXPECT_FALSE(Three.Answers[0].Differs);
  EXPECT_FALSE(Three.Answers[0].Bounds);

  EXPECT_EQ(RunsNeeded(0.05), 4u);
  EXPECT_TRUE(CanReach(3, 5, 0.05));  // 56 labellings, no mirror: 2 in the tail
  EXPECT_FALSE(CanReach(2, 4, 0.05)); // 15 labellings: none in the tail
  EXPECT_FALSE(CanReach(0, 9, 0.05));
  EXPECT_TRUE(CanReach(12, 12, 0.05)); // sampled labellings
}

// Interleaved sides differ in nothing: 1 3 5 7 against 2 4 6 8.
TEST(Permutation, InterleavedSidesGetNoVerdict) {
  const FamilyResult Result =
      TestFamily({Scores({4.01, 4.03, 4.05, 4.07, 4.02, 4.04, 4.06, 4.08})}, 4, 4, 0.05);
  ASSERT_TRUE(Result.Reachable);
  EXPECT_FALSE(Result.Answers[0].Differs);
  ASSERT_TRUE(Result.Answers[0].Bounds);
  EXPECT_LT(Result.Answers[0].Bounds->Low, 0);
  EXPECT_GT(Result.Answers[0].Bounds->High, 0);
}

// A clear question and a question of pure noise judged together: the clear
// one keeps its verdict, the noise gets none, and each interval is exactly
// where the family's test, B's scores of that question shifted, stops
// rejecting: a hair inside either end is kept, a hair outside rejected.
TEST(Permutation, IntervalIsTheTestInverted) {
  const std::vector<Question> Family = {
      Scores({4.00, 4.01, 4.02, 4.01, 4.03, 4.50, 4.52, 4.51, 4.53, 4.50}),
      Scores({3.0, 3.4, 2.8, 3.1, 3.3, 3.2, 2.9, 3.35, 3.05, 3.0})};
  const FamilyResult Result = TestFamily(Family, 5, 5, 0.05);
  ASSERT_TRUE(Result.Reachable);
  EXPECT_TRUE(Result.Answers[0].Differs);
  EXPECT_FALSE(Result.Answers[1].Differs);
  for (std::size_t Index = 0; Index < Family.size(); ++Index) {
    const Answer& Said = Result.Answers[Index];
    ASSERT_TRUE(Said.Bounds);
    EXPECT_EQ(Said.Differs, Said.Bounds->Low > 0 || Said.Bounds->High < 0);
    const double Hair = Said.StdError * 0.01;
    const auto RejectedAt = [&](double Shift) {
      std::vector<Question> Shifted = Family;
      for (std::size_t Run = 5; Run < 10; ++Run)
        Shifted[Index].Scores[Run] -= Shift;
      return TestFamily(Shifted, 5, 5, 0.05).Answers[Index].Differs;
    };
    EXPECT_FALSE(RejectedAt(Said.Bounds->High - Hair)) << Index;
    EXPECT_TRUE(RejectedAt(Said.Bounds->High + Hair)) << Index;
    EXPECT_FALSE(RejectedAt(Said.Bounds->Low + Hair)) << Index;
    EXPECT_TRUE(RejectedAt(Said.Bounds->Low - Hair)) << Index;
  }
}

// A test is exact only with the observed labelling among those it counts.
// Scores of one program, every labelling of them taken in turn as the
// observed one: a verdict comes in at most Level of them. With 4 + 4 runs
// (70 labellings, 3 within 5 %: the observed one and its mirror tie, so 2
// at most) and 3 + 5 (56, 2 within 5 %, no mirror) a critical value taken
// without the observed labelling lets more through; 5 + 5's mirror pairs hide it.
TEST(Permutation, ExactOverEveryLabelling) {
  const std::vector<double> Values = {4.03, 4.11, 3.97, 4.20, 4.06, 3.91, 4.15, 4.02};
  for (const std::size_t SizeA : {std::size_t{4}, std::size_t{3}}) {
    std::vector<bool> OnA(Values.size(), false);
    std::fill(OnA.begin(), OnA.begin() + static_cast<std::ptrdiff_t>(SizeA), true);
    std::sort(OnA.begin(), OnA.end());
    std::size_t Labellings = 0, Verdicts = 0;
    do {
      std::vector<double> Ordered;
      for (std::size_t Run = 0; Run < Values.size(); ++Run)
        if (OnA[Run])
          Ordered.push_back(Values[Run]);
      for (std::size_t Run = 0; Run < Values.size(); ++Run)
        if (!OnA[Run])
          Ordered.push_back(Values[Run]);
      ++Labellings;
      Verdicts +=
          TestFamily({Scores(Ordered)}, SizeA, Values.size() - SizeA, 0.05).Answers[0].Differs;
    } while (std::next_permutation(OnA.begin(), OnA.end()));
    EXPECT_LE(static_cast<double>(Verdicts), 0.05 * static_cast<double>(Labellings))
        << SizeA << " + " << Values.size() - SizeA << ": " << Verdicts << " of " << Labellings;
    EXPECT_GT(Verdicts, 0u) << "the test never speaks: it would hide nothing";
  }
}

// Twelve runs a side have 2.7 million labellings: a fixed random set of them
// stands in, the same on every call.
TEST(Permutation, ManyRunsUseAFixedRandomSet) {
  std::vector<double> Values;
  for (int Run = 0; Run < 24; ++Run)
    Values.push_back(4 + 0.01 * ((Run * 7) % 11) + (Run >= 12 && Run % 2 ? 0.02 : 0));
  const FamilyResult First = TestFamily({Scores(Values)}, 12, 12, 0.05);
  const FamilyResult Second = TestFamily({Scores(Values)}, 12, 12, 0.05);
  ASSERT_TRUE(First.Reachable);
  EXPECT_GT(First.Critical, 0);
  EXPECT_EQ(First.Critical, Second.Critical);
  EXPECT_EQ(First.Answers[0].Statistic, Second.Answers[0].Statistic);
}

// Samples of Runs complete runs whose cell (Row, NumThread) in run Run takes
// Elapsed(Row, NumThread, Run) milliseconds.
Sample Made(int Runs, const std::function<double(int, int, int)>& Elapsed, int FirstRun = 0) {
  Sample Result;
  for (int Run = FirstRun; Run < FirstRun + Runs; ++Run) {
    Report Parsed;
    Parsed.Complete = true;
    for (int Row = 0; Row < ScheduleRows; ++Row) {
      ReportRow Line{ScheduleBufferSizes[Row], SchedulePassCounts[Row], {}};
      for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
        Line.Elapsed.push_back(
            static_cast<std::uint32_t>(std::lround(Elapsed(Row, NumThread, Run))));
      Parsed.Rows.push_back(Line);
    }
    Result.Runs.push_back(Parsed);
    Result.RunNames.push_back("run-" + std::to_string(Run + 1) + ".txt");
  }
  return Result;
}

// Every cell steady to within 1 %, each run a little different.
double Steady(int Row, int NumThread, int Run) {
  return 1000 * (Row + 1) + 100 * NumThread + 5 * ((Run * 7 + Row * 3 + NumThread) % 5);
}

std::function<double(int, int, int)> Times(double Factor) {
  return [Factor](int Row, int NumThread, int Run) { return Factor * Steady(Row, NumThread, Run); };
}

// Five runs a side, B's other runs than A's.
Comparison FiveAgainstFive(const std::function<double(int, int, int)>& A,
                           const std::function<double(int, int, int)>& B) {
  return CompareSamples(Made(5, A), Made(5, B, 5));
}

bool Spoke(const Judgement& Judged) {
  return Judged.Said == Verdict::Faster || Judged.Said == Verdict::Slower;
}

// A lock faster at short holds and slower at long ones: row 2 is 1.5 times
// slower and row 6 takes 0.67 of the time, the rest alike. Their mean is near
// 1, yet those rows and their cells get verdicts at 5 runs a side, and
// nothing else does.
TEST(Verdicts, RowsAndCellsSpeakWhereTheyDiffer) {
  const auto Mixed = [](int Row, int NumThread, int Run) {
    return Steady(Row, NumThread, Run) * (Row == 2 ? 1.5 : Row == 6 ? 0.67 : 1);
  };
  const Comparison Result = FiveAgainstFive(Times(1), Mixed);
  ASSERT_TRUE(Result.Possible);
  for (int Row = 0; Row < ScheduleRows; ++Row) {
    const Verdict Expected = Row == 2   ? Verdict::Slower
                             : Row == 6 ? Verdict::Faster
                                        : Verdict::NoClearDifference;
    EXPECT_EQ(Result.Rows[Row].Said, Expected) << "row " << Row;
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
      EXPECT_EQ(Result.Cells[CellIndex(Row, NumThread)].Said, Expected)
          << "row " << Row << ", " << NumThread << " threads";
  }
}

// Every interval printed holds the ratio printed beside it, and leaves out 1
// exactly where a verdict is given.
TEST(Verdicts, IntervalsHoldTheirRatioAndMatchTheVerdict) {
  const auto Mixed = [](int Row, int NumThread, int Run) {
    return Steady(Row, NumThread, Run) * (Row == 2 ? 1.5 : 1) * (NumThread == 8 ? 1.03 : 1);
  };
  for (const Comparison& Result :
       {FiveAgainstFive(Times(1), Mixed), FiveAgainstFive(Times(1), Times(1.01))}) {
    std::vector<Judgement> All = Result.Cells;
    All.insert(All.end(), Result.Rows.begin(), Result.Rows.end());
    All.insert(All.end(), Result.Workers.begin(), Result.Workers.end());
    All.push_back(Result.Overall);
    for (const Judgement& Judged : All) {
      const std::optional<Ratio> Shown = RatioOf(Judged);
      ASSERT_TRUE(Shown && Shown->Bounds);
      EXPECT_LE(Shown->Bounds->Low, Shown->Value);
      EXPECT_GE(Shown->Bounds->High, Shown->Value);
      const bool LeavesOutOne = Shown->Bounds->Low > 1 || Shown->Bounds->High < 1;
      EXPECT_EQ(Spoke(Judged), LeavesOutOne) << Shown->Value;
    }
  }
}

// Cells with 5 or more workers 1.5 times slower, every cell with noise of
// its own (the contended ones four times the others'), as a lock that
// collapses under contention: exactly the worker counts 5 to 8 speak. Every
// ratio above a cell is the plain geometric mean of its cells' ratios,
// whatever their noise, so the overall one is 1.5^(1/2) within rounding,
// not pulled toward 1 by the noise the difference makes.
TEST(Verdicts, WorkerCountsSpeakWhereTheyDiffer) {
  std::mt19937_64 Random(11);
  std::normal_distribution<double> Noise(0, 0.01);
  std::vector<double> Factor(10 * ScheduleCells);
  for (std::size_t Index = 0; Index < Factor.size(); ++Index)
    Factor[Index] = std::exp(Noise(Random) * (Index % MaxThreads >= 4 ? 4 : 1));
  const auto Contended = [&Factor](double Slower) {
    return [&Factor, Slower](int Row, int NumThread, int Run) {
      return 10 * Steady(Row, NumThread, 0) *
             Factor[static_cast<std::size_t>(Run) * ScheduleCells + CellIndex(Row, NumThread)] *
             (NumThread >= 5 ? Slower : 1);
    };
  };
  const Comparison Result = FiveAgainstFive(Contended(1), Contended(1.5));
  ASSERT_TRUE(Result.Possible);
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    EXPECT_EQ(Result.Workers[static_cast<std::size_t>(NumThread - 1)].Said,
              NumThread >= 5 ? Verdict::Slower : Verdict::NoClearDifference)
        << NumThread << " workers";
  EXPECT_EQ(Result.Overall.Said, Verdict::Slower);
  double Sum = 0;
  for (std::size_t Cell = 0; Cell < ScheduleCells; ++Cell)
    Sum += std::log(*Result.MeanB[Cell] / *Result.MeanA[Cell]);
  EXPECT_NEAR(Result.Overall.Estimate, Sum / ScheduleCells, 1e-12);
  EXPECT_NEAR(RatioOf(Result.Overall)->Value, std::sqrt(1.5), 0.01);
  EXPECT_NEAR(RatioOf(Result.Workers[7])->Value, 1.5, 0.02);
}

// A uniform change is read as itself: x1.25 everywhere reads 1.25 overall,
// in every row and at every worker count, each interval holding it.
TEST(Verdicts, UniformChangeReadsAsItself) {
  const Comparison Result = FiveAgainstFive(Times(1), Times(1.25));
  std::vector<Judgement> Pooled = Result.Rows;
  Pooled.insert(Pooled.end(), Result.Workers.begin(), Result.Workers.end());
  Pooled.push_back(Result.Overall);
  for (const Judgement& Judged : Pooled) {
    const std::optional<Ratio> Shown = RatioOf(Judged);
    ASSERT_TRUE(Shown && Shown->Bounds);
    EXPECT_NEAR(Shown->Value, 1.25, 0.001);
    EXPECT_LT(Shown->Bounds->Low, 1.25);
    EXPECT_GT(Shown->Bounds->High, 1.25);
    EXPECT_EQ(Judged.Said, Verdict::Slower);
  }
}

// A run slower in one cell is slower in all: 72 cells that move together
// are one piece of evidence, not 72. Runs alternate between a fast and a slow
// machine state, interleaved between the sides: nothing may speak.
TEST(Verdicts, RunsAreTheUnitNotCells) {
  const auto Drifting = [](int Row, int NumThread, int Run) {
    return Steady(Row, NumThread, 0) * (1 + 0.01 * Run);
  };
  Sample A, B;
  const Sample All = Made(10, Drifting);
  for (std::size_t Run = 0; Run < 10; ++Run)
    (Run % 2 ? B : A).Runs.push_back(All.Runs[Run]);
  const Comparison Result = CompareSamples(A, B);
  EXPECT_EQ(Result.Overall.Said, Verdict::NoClearDifference);
  for (const Judgement& Cell : Result.Cells)
    EXPECT_FALSE(Spoke(Cell));
}

// The cell's logs over both sides' runs, A's first.
Question CellQuestion(const Sample& A, const Sample& B, std::size_t Cell) {
  Question Asked;
  for (const Sample* Side : {&A, &B})
    for (const RunLogs& Run : SampleLogs(*Side))
      Asked.Scores.push_back(Run[Cell]);
  return Asked;
}

// Row 0 four times slower, every other cell pure noise of the same program
// (a partial null). A global test first and then each cell alone at 5 %
// controls the error only where nothing differs: here the global test always
// passes on to the cells, and the equal rows get false verdicts most of the
// time. The family gives them at most about one time in twenty.
TEST(Verdicts, FalseVerdictsStayRareWhereOneRowDiffers) {
  std::mt19937_64 Random(7);
  std::normal_distribution<double> Noise(0, 0.05);
  constexpr int Trials = 200;
  int FamilyFalse = 0, GlobalThenEachFalse = 0;
  for (int Trial = 0; Trial < Trials; ++Trial) {
    std::vector<double> Factor(10 * ScheduleCells);
    for (double& Value : Factor)
      Value = std::exp(Noise(Random));
    const auto Noisy = [&Factor](double Slower) {
      return [&Factor, Slower](int Row, int NumThread, int Run) {
        return Steady(Row, NumThread, 0) * Factor[Run * ScheduleCells + CellIndex(Row, NumThread)] *
               (Row == 0 ? Slower : 1);
      };
    };
    const Sample A = Made(5, Noisy(1)), B = Made(5, Noisy(4), 5);
    const Comparison Result = CompareSamples(A, B);
    std::vector<Question> Cells;
    for (std::size_t Cell = 0; Cell < ScheduleCells; ++Cell)
      Cells.push_back(CellQuestion(A, B, Cell));
    const FamilyResult Global = TestFamily(Cells, 5, 5, 0.05);
    bool GlobalDiffers = false;
    for (const Answer& Said : Global.Answers)
      GlobalDiffers = GlobalDiffers || Said.Differs;
    bool False = false, EachFalse = false;
    for (int Row = 1; Row < ScheduleRows; ++Row) {
      False = False || Spoke(Result.Rows[Row]);
      for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
        const std::size_t Cell = CellIndex(Row, NumThread);
        False = False || Spoke(Result.Cells[Cell]);
        EachFalse = EachFalse || TestFamily({Cells[Cell]}, 5, 5, 0.05).Answers[0].Differs;
      }
    }
    FamilyFalse += False;
    GlobalThenEachFalse += GlobalDiffers && EachFalse;
  }
  EXPECT_LE(FamilyFalse, Trials * 0.08);
  EXPECT_GE(GlobalThenEachFalse, Trials / 2);
}

struct GateCase {
  const char* Name;
  double BFactor;
  double Percent;
  int CutRuns; // of B's five, cut after their first row
  GateResult Expected;
};

const GateCase GateCases[] = {
    {"SlowerThanAllowed", 1.2, 10, 0, GateResult::Regression},
    {"SlowerWithinAllowance", 1.2, 30, 0, GateResult::Pass},
    {"Unchanged", 1, 0, 0, GateResult::Pass},
    // Judged on B's whole runs, the cut one named.
    {"OneRunCutLeftOut", 1.2, 10, 1, GateResult::Regression},
    // A regression beyond the first row could hide in the cells the cut
    // runs lack: never a pass.
    {"EveryRunCut", 1, 0, 5, GateResult::CannotJudge},
};

class Gating : public testing::TestWithParam<GateCase> {};

TEST_P(Gating, JudgesOrSaysWhyNot) {
  const GateCase& Case = GetParam();
  Sample B = Made(5, Times(Case.BFactor), 5);
  for (int Run = 0; Run < Case.CutRuns; ++Run) {
    B.Runs[Run].Rows.resize(1);
    B.Runs[Run].Complete = false;
  }
  const Comparison Result = CompareSamples(Made(5, Times(1)), B);
  std::string Why;
  EXPECT_EQ(Gate(Result, Case.Percent, &Why), Case.Expected) << Why;
  if (Case.CutRuns > 0 && Case.CutRuns < 5) {
    ASSERT_EQ(Result.LeftOut.size(), static_cast<std::size_t>(Case.CutRuns));
    EXPECT_EQ(Result.LeftOut[0], "B: run-6.txt: cut short, so not compared");
    EXPECT_EQ(Result.RunsB, 5u - Case.CutRuns);
  }
}

INSTANTIATE_TEST_SUITE_P(Verdicts, Gating, testing::ValuesIn(GateCases),
                         [](const testing::TestParamInfo<GateCase>& Info) {
                           return Info.param.Name;
                         });

// One run a side has no spread but the difference itself: weighing cells by
// it would pull every row and the overall ratio toward 1. They are the plain
// geometric means of the cells' ratios.
TEST(Verdicts, OneRunASideWeighsCellsAlike) {
  const auto OneCellFourTimes = [](int Row, int NumThread, int Run) {
    return Steady(Row, NumThread, Run) * (Row == 0 && NumThread == 1 ? 4 : 1);
  };
  const Comparison Result = CompareSamples(Made(1, Times(1)), Made(1, OneCellFourTimes));
  ASSERT_TRUE(RatioOf(Result.Overall));
  EXPECT_NEAR(RatioOf(Result.Overall)->Value, std::pow(4.0, 1.0 / ScheduleCells), 1e-9);
  EXPECT_NEAR(RatioOf(Result.Rows[0])->Value, std::pow(4.0, 1.0 / MaxThreads), 1e-9);
}

// Processor time for every cell of every run of Runs: Factor times its
// elapsed time, in seconds.
Sample WithCpu(Sample Runs, double Factor) {
  for (const Report& Run : Runs.Runs) {
    std::vector<double> Cpu;
    for (const ReportRow& Row : Run.Rows)
      for (std::uint32_t Elapsed : Row.Elapsed)
        Cpu.push_back(Factor * Elapsed / 1000);
    Runs.Cpu.push_back(Cpu);
    Runs.CpuMissing.emplace_back();
  }
  return Runs;
}

// The whole output keeps one 5 %: processor time has no level until elapsed
// time's overall ratio has a verdict, then a quarter of its 4 %, taken out of
// what its worker counts and rows would get; its cells keep theirs.
TEST(Verdicts, OtherFiguresShareElapsedTimesPassedLevel) {
  const struct {
    const char* Name;
    double ElapsedB, CpuB;
    double CpuOverall, Detail, Cell;
    Verdict CpuSaid;
  } Cases[] = {
      // Twice the processor time and the same elapsed time: not judged.
      {"elapsed alike", 1, 2, 0, PooledLevel, CellLevel, Verdict::NotJudged},
      {"elapsed slower", 1.5, 2, 0.8 * 0.01, PooledLevel + 0.5 * OverallLevel,
       CellLevel + 0.25 * OverallLevel + PooledLevel + 0.5 * OverallLevel, Verdict::Slower},
  };
  for (const auto& Case : Cases) {
    const Comparison Result = CompareSamples(WithCpu(Made(5, Times(1)), 1),
                                             WithCpu(Made(5, Times(Case.ElapsedB), 5), Case.CpuB));
    const Comparison* Cpu = JudgedFigure(Result, ProcessorTimeFigure);
    ASSERT_TRUE(Cpu) << Case.Name;
    EXPECT_NEAR(Cpu->OverallLevel, Case.CpuOverall, 1e-12) << Case.Name;
    EXPECT_EQ(Cpu->Overall.Said, Case.CpuSaid) << Case.Name;
    EXPECT_NEAR(Result.DetailLevel, Case.Detail, 1e-12) << Case.Name;
    EXPECT_NEAR(Result.CellLevel, Case.Cell, 1e-12) << Case.Name;
  }
  // Without processor time, elapsed time keeps three quarters for its worker
  // counts and rows.
  const Comparison Alone = CompareSamples(Made(5, Times(1)), Made(5, Times(1.5), 5));
  EXPECT_NEAR(Alone.DetailLevel, PooledLevel + 0.75 * OverallLevel, 1e-12);
}

// The uncontended column 10 % slower, four runs a side: among
// the worker counts and rows at 0.8 % it cannot be judged (the smallest p is
// 2 of 70 labellings); named before the runs, it takes the overall ratio's
// 4 % and is found, and the overall ratio is judged at the worker counts' and
// rows' level instead.
TEST(Verdicts, AQuestionNamedInAdvanceTakesTheFirstLevel) {
  // Two workers as much faster, so that the overall ratio stays at 1 and
  // passes nothing on.
  const auto OneWorkerSlower = [](int Row, int NumThread, int Run) {
    return (NumThread == 1 ? 1.1 : NumThread == 2 ? 1 / 1.1 : 1.0) * Steady(Row, NumThread, Run);
  };
  const Comparison Unnamed = CompareSamples(Made(4, Times(1)), Made(4, OneWorkerSlower, 4));
  EXPECT_FALSE(Spoke(Unnamed.Workers[0]));
  Judging How;
  How.Question = NamedQuestion{false, 0};
  const Comparison Named = CompareSamples(Made(4, Times(1)), Made(4, OneWorkerSlower, 4), How);
  EXPECT_EQ(Named.Workers[0].Said, Verdict::Slower);
  EXPECT_EQ(&FirstJudgement(Named), &Named.Workers[0]);
  // The overall ratio now answers at the worker counts' and rows' level:
  // undecided at 0.8 % plus what the named question's verdict passes on.
  EXPECT_NEAR(Named.DetailLevel, PooledLevel + PassedToPooled * OverallLevel, 1e-12);
  // A row named alike.
  const auto RowSlower = [](int Row, int NumThread, int Run) {
    return (Row == 2 ? 1.1 : 1.0) * Steady(Row, NumThread, Run);
  };
  How.Question = NamedQuestion{true, 2};
  EXPECT_EQ(CompareSamples(Made(4, Times(1)), Made(4, RowSlower, 4), How).Rows[2].Said,
            Verdict::Slower);
}

TEST(Verdicts, QuestionsAreReadAsWrittenAndNothingElse) {
  const struct {
    const char* Text;
    bool Read;
    const char* Words;
  } Cases[] = {{"workers=1", true, "1 worker"},  {"workers=8", true, "8 workers"},
               {"row=256", true, "the 256 row"}, {"row=65536", true, "the 65536 row"},
               {"workers=0", false, ""},         {"workers=9", false, ""},
               {"row=300", false, ""},           {"workers=", false, ""},
               {"workers=+1", false, ""},        {"rows=256", false, ""},
               {"workers=1 ", false, ""},        {"row=99999999999", false, ""}};
  for (const auto& Case : Cases) {
    NamedQuestion Named;
    EXPECT_EQ(ParseQuestion(Case.Text, &Named), Case.Read) << Case.Text;
    if (Case.Read) {
      EXPECT_EQ(QuestionText(Named), Case.Text);
      EXPECT_EQ(QuestionWords(Named), Case.Words);
    }
  }
}

TEST(Verdicts, TooFewRunsCannotJudge) {
  const Comparison Three = CompareSamples(Made(3, Times(1)), Made(3, Times(2), 3));
  EXPECT_FALSE(Three.Possible);
  EXPECT_EQ(Three.Overall.Said, Verdict::NotJudged);
  std::string Why;
  EXPECT_EQ(Gate(Three, 0, &Why), GateResult::CannotJudge);
  EXPECT_EQ(Why, "the sides have 3 and 3 runs compared; a verdict needs 4 a side");
}

} // namespace
