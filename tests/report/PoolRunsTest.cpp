// The comparison on real noise: ten full runs of one unchanged build, recorded
// back to back on the project's 2-core machine, split every way into two sides
// of five. Compared as they are, the sides come from one program, so any
// verdict is false. Over all splits of one pool an exact test rejects at its
// level whatever the data, so that rate shows the statistic leaks no labels;
// it says nothing of drift between recordings made at different times. With
// one row or every cell of side B scaled, the change is known, and the rates
// are what the family finds of it on this machine's noise.
#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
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

// Scales B's cells of Row (every row when Row is negative).
Sample Scaled(Sample Runs, double Factor, int Row) {
  for (Report& Run : Runs.Runs)
    for (std::size_t Index = 0; Index < Run.Rows.size(); ++Index)
      if (Row < 0 || Index == static_cast<std::size_t>(Row))
        for (std::uint32_t& Elapsed : Run.Rows[Index].Elapsed)
          Elapsed = static_cast<std::uint32_t>(std::lround(Elapsed * Factor));
  return Runs;
}

bool Spoke(const Judgement& Judged) {
  return Judged.Said == Verdict::Slower || Judged.Said == Verdict::Faster;
}

struct Shares {
  double FalseVerdict = 0; // a row or cell outside the scaled one speaks (or anything, unscaled)
  double OverallSlower = 0;
  double RowSlower = 0;      // the scaled row says slower
  double RowCellsSlower = 0; // of the scaled row's cells, on average
  double GateFails = 0;      // --fail-above 0 exits 1
  double GateCannot = 0;     // --fail-above 0 cannot judge
};

// Every split of the pool into A and B, B's cells of Row scaled by Factor.
Shares Measure(double Factor, int Row) {
  const std::size_t Runs = Pool().Runs.size();
  Shares Seen;
  double Splits = 0;
  for (unsigned Mask = 0; Mask < (1u << Runs); ++Mask) {
    Sample A, B;
    for (std::size_t Run = 0; Run < Runs; ++Run)
      ((Mask >> Run) & 1u ? A : B).Runs.push_back(Pool().Runs[Run]);
    if (A.Runs.size() != Side)
      continue;
    ++Splits;
    // Verdicts and the overall interval are all that is counted.
    const Comparison Result =
        CompareSamples(A, Scaled(B, Factor, Row), {OverallLevel, nullptr, nullptr, false});
    // Every worker count holds a cell of every row, so only an unchanged B
    // makes their verdicts false.
    bool False = Factor == 1 && Spoke(Result.Overall);
    for (const Judgement& Workers : Result.Workers)
      False = False || (Factor == 1 && Spoke(Workers));
    for (int Index = 0; Index < ScheduleRows; ++Index) {
      const bool Scaled = Factor != 1 && (Row < 0 || Index == Row);
      for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
        const Judgement& Cell = Result.Cells[CellIndex(Index, NumThread)];
        False = False || (!Scaled && Spoke(Cell));
        if (Index == Row)
          Seen.RowCellsSlower += (Cell.Said == Verdict::Slower) / double(MaxThreads);
      }
      False = False || (!Scaled && Spoke(Result.Rows[Index]));
    }
    Seen.FalseVerdict += False;
    Seen.OverallSlower += Result.Overall.Said == Verdict::Slower;
    if (Row >= 0)
      Seen.RowSlower += Result.Rows[Row].Said == Verdict::Slower;
    std::string Why;
    const GateResult Gated = Gate(Result, 0, &Why);
    Seen.GateFails += Gated == GateResult::Regression;
    Seen.GateCannot += Gated == GateResult::CannotJudge;
  }
  for (double* Share : {&Seen.FalseVerdict, &Seen.OverallSlower, &Seen.RowSlower,
                        &Seen.RowCellsSlower, &Seen.GateFails, &Seen.GateCannot})
    *Share /= Splits;
  return Seen;
}

TEST(PoolRuns, PoolIsTenCompleteRuns) {
  ASSERT_EQ(Pool().Runs.size(), 10u);
  for (const Report& Run : Pool().Runs)
    EXPECT_TRUE(Run.Complete);
}

// A program compared with itself: at most one split in twenty says anything
// anywhere, and the gate passes as often.
TEST(PoolRuns, NoLabelLeaks) {
  ASSERT_EQ(Pool().Runs.size(), 10u);
  const Shares Same = Measure(1.0, -1);
  std::printf("same build, %zu+%zu runs: any verdict in %.1f %% of splits, "
              "--fail-above 0 fails %.1f %%\n",
              Side, Side, Same.FalseVerdict * 100, Same.GateFails * 100);
  EXPECT_LE(Same.FalseVerdict, 0.05);
  EXPECT_LE(Same.GateFails, 0.05);
  EXPECT_EQ(Same.GateCannot, 0);
}

// One row of B slower, the rest as recorded: the other rows and their cells
// stay quiet (a verdict there is false), and the slower row is found as often
// as this machine's noise allows. The README quotes these lines.
TEST(PoolRuns, OneRowSlower) {
  ASSERT_EQ(Pool().Runs.size(), 10u);
  constexpr int Row = 4; // 4096
  struct Expected {
    double Factor, RowPower;
  };
  for (const Expected Case :
       {Expected{1.10, 0}, Expected{1.25, 0}, Expected{1.5, 0.02}, Expected{2.0, 0.15}}) {
    const Shares Seen = Measure(Case.Factor, Row);
    std::printf("row %d x%.2f, %zu+%zu runs: row slower in %.1f %% of splits, its cells in "
                "%.1f %%; a verdict elsewhere in %.1f %%; overall slower in %.1f %%\n",
                ScheduleBufferSizes[Row], Case.Factor, Side, Side, Seen.RowSlower * 100,
                Seen.RowCellsSlower * 100, Seen.FalseVerdict * 100, Seen.OverallSlower * 100);
    EXPECT_LE(Seen.FalseVerdict, 0.05) << "x" << Case.Factor;
    EXPECT_GE(Seen.RowSlower, Case.RowPower) << "x" << Case.Factor;
  }
}

// Every cell of B slower: the overall verdict sees it as often as this
// machine's noise allows, and the gate at 0 % agrees with it. Whole runs here
// differ by a common factor with a standard deviation of about 9 %, which no
// weighting of cells removes: a uniformly slower program and a uniformly
// slower run look alike.
TEST(PoolRuns, EveryCellSlower) {
  ASSERT_EQ(Pool().Runs.size(), 10u);
  struct Expected {
    double Factor, Power;
  };
  for (const Expected Case : {Expected{1.05, 0.03}, Expected{1.10, 0.15}, Expected{1.25, 0.95}}) {
    const Shares Seen = Measure(Case.Factor, -1);
    std::printf("every cell x%.2f, %zu+%zu runs: overall slower in %.1f %% of splits, "
                "--fail-above 0 fails %.1f %%\n",
                Case.Factor, Side, Side, Seen.OverallSlower * 100, Seen.GateFails * 100);
    EXPECT_GE(Seen.OverallSlower, Case.Power) << "x" << Case.Factor;
    EXPECT_EQ(Seen.GateFails, Seen.OverallSlower) << "x" << Case.Factor;
  }
}

// Ten runs of one build with processor time, finish times and the workers'
// resource usage: every figure
// of the output shares one 5 %. Compared with itself, split every way, some
// verdict appears anywhere in the output (any figure, any line) at most once
// in 20 splits. Were each figure given its own 5 %, as before, it would be
// about one in seven.
TEST(PoolRuns, EveryFigureSharesOneLevel) {
  Sample Pool;
  ASSERT_TRUE(ReadSample({LOCKBENCH_EVERY_FIGURE_POOL_DIRECTORY}, &Pool));
  ASSERT_EQ(Pool.Runs.size(), 10u);
  const auto Any = [](const Comparison& Result) {
    bool Said = Spoke(Result.Overall);
    for (const std::vector<Judgement>* Family : {&Result.Rows, &Result.Workers, &Result.Cells})
      for (const Judgement& Judged : *Family)
        Said = Said || Spoke(Judged);
    return Said;
  };
  double Splits = 0, WithVerdict = 0, Judged = 0;
  for (unsigned Mask = 0; Mask < (1u << Pool.Runs.size()); ++Mask) {
    Sample Sides[2];
    for (std::size_t Run = 0; Run < Pool.Runs.size(); ++Run) {
      KeepRun(Pool, Run, &Sides[(Mask >> Run) & 1u]);
    }
    if (Sides[1].Runs.size() != Side)
      continue;
    ++Splits;
    const Comparison Result =
        CompareSamples(Sides[0], Sides[1], {OverallLevel, nullptr, nullptr, false});
    ASSERT_EQ(Result.Others.size(), FigureTable().size());
    bool Said = Any(Result);
    for (const std::shared_ptr<const Comparison>& Other : Result.Others) {
      Said = Said || Any(*Other);
      Judged += Other->OverallLevel > 0;
    }
    WithVerdict += Said;
  }
  std::printf("every figure, %zu+%zu runs: some verdict anywhere in %.1f %% of %.0f splits; the "
              "other figures judged in %.1f %% of them\n",
              Side, Side, 100 * WithVerdict / Splits, Splits,
              100 * Judged / (static_cast<double>(FigureTable().size()) * Splits));
  EXPECT_LE(WithVerdict / Splits, VerdictLevel);
}

} // namespace
