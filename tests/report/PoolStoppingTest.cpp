// A recording that stops when decided, on real noise: runs of one unchanged
// build, dealt in random order into the rounds of two "programs" as a
// recording would see them, B's runs scaled by a known factor. Unscaled, any
// verdict at the look that stops (or at the cap) is false; scaled, how often
// the recording finds B slower, and after how many rounds. The README quotes
// the lines this prints. Orderings are drawn at random (fixed seed), so a
// rate is good to about a percentage point.
#include "report/read/Sample.h"
#include "report/stats/NoiseProfile.h"
#include "report/stats/Sequential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr std::size_t Orderings = 1000;

Sample ReadPool(const char* Directory) {
  Sample Read;
  if (!ReadSample({Directory}, &Read))
    Read.Runs.clear();
  return Read;
}

bool Spoke(const Judgement& Judged) {
  return Judged.Said == Verdict::Slower || Judged.Said == Verdict::Faster;
}

bool AnyVerdict(const Comparison& Result) {
  if (Spoke(Result.Overall))
    return true;
  for (const std::vector<Judgement>* Family : {&Result.Rows, &Result.Workers, &Result.Cells})
    for (const Judgement& Judged : *Family)
      if (Spoke(Judged))
        return true;
  return false;
}

void Add(Sample* Side, const Report& Run, std::size_t Round, double Factor) {
  Report Scaled = Run;
  for (ReportRow& Row : Scaled.Rows)
    for (std::uint32_t& Elapsed : Row.Elapsed)
      Elapsed = static_cast<std::uint32_t>(std::lround(Elapsed * Factor));
  Side->Runs.push_back(Scaled);
  Side->RunNames.push_back("run-" + std::to_string(Round) + ".txt");
  Side->RunPaths.push_back(Side->RunNames.back());
}

struct Stopped {
  double AnyVerdict = 0, Slower = 0, FixedSlower = 0;
  // With --fail-above 25: decided "not slower by more than 25 %", false when
  // B is 25 % slower or more.
  double PassedAt25 = 0;
  double MeanRuns = 0, P90Runs = 0; // of each program, at the look that stopped
};

// Orderings of the pool's runs, dealt A, B, A, B, ... round by round, up to
// the pool's half as the cap.
Stopped Simulate(const Sample& Pool, double Factor, const NoiseProfile* Profile) {
  const std::size_t Cap = Pool.Runs.size() / 2;
  std::vector<std::size_t> Order(Pool.Runs.size());
  for (std::size_t Index = 0; Index < Order.size(); ++Index)
    Order[Index] = Index;
  std::mt19937_64 Random(20261213);
  Stopped Seen;
  std::vector<double> Runs;
  for (std::size_t Trial = 0; Trial < Orderings; ++Trial) {
    for (std::size_t Place = Order.size(); Place > 1; --Place)
      std::swap(Order[Place - 1], Order[Random() % Place]);
    Sample A, B;
    for (std::size_t Round = 1; Round <= Cap; ++Round) {
      Add(&A, Pool.Runs[Order[2 * Round - 2]], Round, 1);
      Add(&B, Pool.Runs[Order[2 * Round - 1]], Round, Factor);
    }
    // Verdicts and the overall interval are all that is counted.
    const Comparison Result =
        CompareInRounds(A, B, StoppingRule{Cap, std::nullopt, std::nullopt}, Profile, false);
    Seen.AnyVerdict += AnyVerdict(Result);
    Seen.Slower += Result.Stopping->Decided && Result.Overall.Said == Verdict::Slower;
    Runs.push_back(static_cast<double>(Result.Stopping->Round));
    Seen.FixedSlower +=
        CompareSamples(A, B, {OverallLevel, Profile, nullptr, false}).Overall.Said ==
        Verdict::Slower;
    if (Factor >= 1.25) {
      const Comparison Gated =
          CompareInRounds(A, B, StoppingRule{Cap, 25.0, std::nullopt}, Profile, false);
      Seen.PassedAt25 += Gated.Stopping->Decided && Gated.Overall.Bounds &&
                         Gated.Overall.Bounds->High < std::log1p(0.25);
    }
  }
  for (double* Share : {&Seen.AnyVerdict, &Seen.Slower, &Seen.FixedSlower, &Seen.PassedAt25})
    *Share /= Orderings;
  std::sort(Runs.begin(), Runs.end());
  for (double Count : Runs)
    Seen.MeanRuns += Count / Orderings;
  Seen.P90Runs = Runs[static_cast<std::size_t>(0.9 * Orderings) - 1];
  return Seen;
}

struct PoolCase {
  const char* Name;
  const char* Directory;
  const char* Profile; // a separate recording of the same machine, or null
};

class PoolStopping : public testing::TestWithParam<PoolCase> {};

TEST_P(PoolStopping, ErrorPowerAndRunsToADecision) {
  const Sample Pool = ReadPool(GetParam().Directory);
  ASSERT_GE(Pool.Runs.size(), 10u);
  NoiseProfile Profile;
  std::string Why;
  const bool Profiled =
      GetParam().Profile != nullptr && MakeProfile(ReadPool(GetParam().Profile), &Profile, &Why);
  ASSERT_TRUE(GetParam().Profile == nullptr || Profiled) << Why;
  const std::size_t Cap = Pool.Runs.size() / 2;
  // The pool's own unshifted runs as a profile: what a profile made under
  // exactly the conditions of the runs compared could give at best.
  NoiseProfile Itself;
  ASSERT_TRUE(MakeProfile(Pool, &Itself, &Why)) << Why;
  const std::vector<const NoiseProfile*> Weighings = {nullptr, &Profile, &Itself};
  for (const NoiseProfile* Weights : Weighings) {
    if (Weights == &Profile && !Profiled)
      continue;
    const char* How = Weights == nullptr    ? "cells alike"
                      : Weights == &Profile ? "separate profile"
                                            : "the pool itself as profile (optimistic)";
    for (const double Factor : {1.0, 1.05, 1.10, 1.25}) {
      const Stopped Seen = Simulate(Pool, Factor, Weights);
      std::printf("%s, %s, until decided, at most %zu runs each: x%.2f: any verdict %.1f %%, "
                  "slower %.1f %% (fixed %zu+%zu: %.1f %%), runs each to stop: mean %.1f, "
                  "90th percentile %.0f",
                  GetParam().Name, How, Cap, Factor, Seen.AnyVerdict * 100, Seen.Slower * 100, Cap,
                  Cap, Seen.FixedSlower * 100, Seen.MeanRuns, Seen.P90Runs);
      if (Factor >= 1.25)
        std::printf("; --fail-above 25 passes it %.1f %%", Seen.PassedAt25 * 100);
      std::printf("\n");
      if (Factor == 1.0) {
        EXPECT_LE(Seen.AnyVerdict, 0.06) << How; // 5 %, give or take the orderings drawn
      } else if (Factor == 1.25) {
        EXPECT_GE(Seen.Slower, 0.5) << How;
      }
      // A pass is a false one here: the overall 4 %, spent over the looks,
      // bounds it (two-sided; about half of it in fact), give or take the
      // orderings drawn.
      if (Factor >= 1.25) {
        EXPECT_LE(Seen.PassedAt25, 0.05) << How;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pools, PoolStopping,
                         testing::Values(PoolCase{"EPYC pool", LOCKBENCH_POOL_DIRECTORY, nullptr},
                                         PoolCase{"Xeon pool", LOCKBENCH_XEON_POOL_DIRECTORY,
                                                  LOCKBENCH_XEON_PROFILE_DIRECTORY}),
                         [](const testing::TestParamInfo<PoolCase>& Info) {
                           std::string Name = Info.param.Name;
                           Name.erase(std::remove(Name.begin(), Name.end(), ' '), Name.end());
                           return Name;
                         });

} // namespace
