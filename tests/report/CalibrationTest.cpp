// The comparison's verdicts on real noise: ten full runs of one unchanged
// build, recorded back to back on the project's 2-core machine, split every
// way into two sides of five. Compared as they are, the two sides come from the
// same program: any verdict is a false one. With one side's cells scaled, the
// slowdown is known: the overall verdict should see it.
#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t Side = 5;

const Sample& Pool() {
  static const Sample Runs = [] {
    Sample Read;
    if (!ReadSample({LOCKBENCH_POOL_DIRECTORY}, &Read))
      Read.Runs.clear();
    return Read;
  }();
  return Runs;
}

Sample Scaled(Sample Runs, double Factor) {
  for (Report& Run : Runs.Runs)
    for (ReportRow& Row : Run.Rows)
      for (std::uint32_t& Elapsed : Row.Elapsed)
        Elapsed = static_cast<std::uint32_t>(std::lround(Elapsed * Factor));
  return Runs;
}

// Every way of choosing Side of the pool's runs for side A; the rest are B.
std::vector<std::vector<bool>> Splits(std::size_t Runs) {
  std::vector<std::vector<bool>> Result;
  for (unsigned Mask = 0; Mask < (1u << Runs); ++Mask) {
    std::vector<bool> InA(Runs);
    std::size_t Count = 0;
    for (std::size_t Run = 0; Run < Runs; ++Run)
      Count += InA[Run] = (Mask >> Run) & 1u;
    if (Count == Side)
      Result.push_back(InA);
  }
  return Result;
}

struct Shares {
  double AnyVerdict = 0; // overall, a row or a cell says faster or slower
  double OverallSlower = 0;
  double GateFails = 0;  // --fail-above 0 exits 1
  double GateCannot = 0; // --fail-above 0 cannot judge
};

Shares Measure(double Factor) {
  const std::vector<std::vector<bool>> All = Splits(Pool().Runs.size());
  Shares Seen;
  for (const std::vector<bool>& InA : All) {
    Sample A, B;
    for (std::size_t Run = 0; Run < InA.size(); ++Run)
      (InA[Run] ? A : B).Runs.push_back(Pool().Runs[Run]);
    B = Scaled(B, Factor);
    const Comparison Result = CompareSamples(A, B);
    const auto Spoke = [](const Judgement& Said) {
      return Said.Said == Verdict::Slower || Said.Said == Verdict::Faster;
    };
    bool Any = Spoke(Result.Overall);
    for (const Judgement& Row : Result.Rows)
      Any = Any || Spoke(Row);
    for (const Judgement& Cell : Result.Cells)
      Any = Any || Spoke(Cell);
    Seen.AnyVerdict += Any;
    Seen.OverallSlower += Result.Overall.Said == Verdict::Slower;
    std::string Why;
    const GateResult Gated = Gate(A, B, 0, &Why);
    Seen.GateFails += Gated == GateResult::Regression;
    Seen.GateCannot += Gated == GateResult::CannotJudge;
  }
  const double Count = static_cast<double>(All.size());
  return {Seen.AnyVerdict / Count, Seen.OverallSlower / Count, Seen.GateFails / Count,
          Seen.GateCannot / Count};
}

TEST(Calibration, PoolIsTenCompleteRuns) {
  ASSERT_EQ(Pool().Runs.size(), 10u);
  for (const Report& Run : Pool().Runs)
    EXPECT_TRUE(Run.Complete);
}

// A program compared with itself: at most one comparison in twenty says
// anything, and the gate passes as often.
TEST(Calibration, SameBuildGetsAVerdictAtMostOnceInTwenty) {
  ASSERT_EQ(Pool().Runs.size(), 10u);
  const Shares Same = Measure(1.0);
  std::printf("same build, %zu+%zu runs: any verdict in %.1f %% of comparisons, "
              "--fail-above 0 fails %.1f %%\n",
              Side, Side, Same.AnyVerdict * 100, Same.GateFails * 100);
  EXPECT_LE(Same.AnyVerdict, 0.05);
  EXPECT_LE(Same.GateFails, 0.05);
  EXPECT_EQ(Same.GateCannot, 0);
}

// Every cell of side B slower by 5 % and by 10 %: the overall test sees it as
// often as this machine's noise allows, and the gate at 0 % agrees with it.
// Whole runs here differ by a common factor with a standard deviation of about
// 9 %, which no weighting of cells removes (a uniformly slower program and a
// uniformly slower run look alike): the shares are those the README states.
TEST(Calibration, KnownSlowdownsAreSeen) {
  ASSERT_EQ(Pool().Runs.size(), 10u);
  struct Expected {
    double Factor;
    double Power;
  };
  for (const Expected Case : {Expected{1.05, 0.08}, Expected{1.10, 0.22}, Expected{1.25, 0.9}}) {
    const Shares Slower = Measure(Case.Factor);
    std::printf("every cell x%.2f, %zu+%zu runs: overall slower in %.1f %% of comparisons, "
                "--fail-above 0 fails %.1f %%\n",
                Case.Factor, Side, Side, Slower.OverallSlower * 100, Slower.GateFails * 100);
    EXPECT_GE(Slower.OverallSlower, Case.Power) << "x" << Case.Factor;
    EXPECT_EQ(Slower.GateFails, Slower.OverallSlower) << "x" << Case.Factor;
  }
}

// Not a check: how often the overall test sees a uniform slowdown of each
// size with 4 and 5 runs a side, on the same pool (every way of drawing the
// two sides from its ten runs). The README quotes this table.
TEST(Calibration, PowerBySlowdownAndRuns) {
  ASSERT_EQ(Pool().Runs.size(), 10u);
  const std::vector<RunLogs> Logs = SampleLogs(Pool());
  const double Factors[] = {1.03, 1.05, 1.08, 1.10, 1.15, 1.20, 1.25, 1.30};
  std::printf("overall 'slower' in %% of comparisons, by runs a side and slowdown of every cell:\n"
              "runs a side");
  for (double Factor : Factors)
    std::printf("  x%.2f", Factor);
  std::printf("\n");
  for (std::size_t Size : {4u, 5u}) {
    std::vector<double> Seen(std::size(Factors), 0);
    double Comparisons = 0;
    for (unsigned Mask = 0; Mask < (1u << 10); ++Mask) {
      std::vector<std::size_t> A, Rest;
      for (std::size_t Run = 0; Run < 10; ++Run)
        ((Mask >> Run) & 1u ? A : Rest).push_back(Run);
      if (A.size() != Size)
        continue;
      // Side B: every choice of Size runs among the rest.
      for (unsigned Pick = 0; Pick < (1u << Rest.size()); ++Pick) {
        std::vector<std::size_t> B;
        for (std::size_t Index = 0; Index < Rest.size(); ++Index)
          if ((Pick >> Index) & 1u)
            B.push_back(Rest[Index]);
        if (B.size() != Size)
          continue;
        ++Comparisons;
        for (std::size_t Factor = 0; Factor < std::size(Factors); ++Factor) {
          std::vector<RunLogs> SideA, SideB;
          for (std::size_t Run : A)
            SideA.push_back(Logs[Run]);
          for (std::size_t Run : B) {
            SideB.push_back(Logs[Run]);
            for (double& Log : SideB.back())
              Log += std::log(Factors[Factor]);
          }
          const std::optional<ShiftTest> Test = TestShift(SideA, SideB);
          Seen[Factor] += Test && Test->PSlower <= VerdictLevel / 2;
        }
      }
    }
    std::printf("%11zu", Size);
    for (double Count : Seen)
      std::printf("  %5.1f", Count / Comparisons * 100);
    std::printf("\n");
  }
}

} // namespace
