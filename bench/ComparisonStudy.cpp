// How compare reads known changes on real noise: a pool of runs of one build,
// split every way into two equal sides; side B's cells scaled by a known
// factor where a scenario says. For each scenario, how often each answer is
// found, how often anything untouched gets a verdict (all of them false, on
// any figure: processor time and finish times are never scaled), and
// how often the intervals hold the true ratio. Prints a Markdown table.
// With --question Q, every comparison judges Q first, as a recording that
// named it before its runs would.
// Usage: lockbench-comparison-study POOL_DIRECTORY [--question Q] [SCENARIO...]
#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Scenario {
  const char* Name;
  // B's factor for the cell of Row with NumThread workers.
  std::function<double(std::size_t Row, int NumThread)> Factor;
};

const Scenario Scenarios[] = {
    {"same build", [](std::size_t, int) { return 1.0; }},
    {"x1.05 everywhere", [](std::size_t, int) { return 1.05; }},
    {"x1.10 everywhere", [](std::size_t, int) { return 1.10; }},
    {"x1.25 with 2+ workers", [](std::size_t, int N) { return N >= 2 ? 1.25 : 1.0; }},
    {"x1.5 with 5+ workers", [](std::size_t, int N) { return N >= 5 ? 1.5 : 1.0; }},
    {"x1.25 in row 4096", [](std::size_t Row, int) { return Row == 4 ? 1.25 : 1.0; }},
    {"x1.10 with 1 worker", [](std::size_t, int N) { return N == 1 ? 1.10 : 1.0; }},
    {"x1.25 everywhere", [](std::size_t, int) { return 1.25; }},
    {"x2 everywhere", [](std::size_t, int) { return 2.0; }},
};

Sample Scaled(Sample Runs, const Scenario& Case) {
  for (Report& Run : Runs.Runs)
    for (std::size_t Row = 0; Row < Run.Rows.size(); ++Row)
      for (std::size_t Cell = 0; Cell < Run.Rows[Row].Elapsed.size(); ++Cell) {
        std::uint32_t& Elapsed = Run.Rows[Row].Elapsed[Cell];
        Elapsed = static_cast<std::uint32_t>(
            std::lround(Elapsed * Case.Factor(Row, static_cast<int>(Cell) + 1)));
      }
  return Runs;
}

bool Spoke(const Judgement& Judged) {
  return Judged.Said == Verdict::Slower || Judged.Said == Verdict::Faster;
}

bool Holds(const Judgement& Judged, double TrueLog) {
  return Judged.Bounds && Judged.Bounds->Low <= TrueLog && TrueLog <= Judged.Bounds->High;
}

// The true log ratio of a set of cells: the mean of their factors' logs.
double TrueLog(const Scenario& Case, const std::vector<std::size_t>& Cells) {
  double Sum = 0;
  for (std::size_t Cell : Cells)
    Sum += std::log(Case.Factor(Cell / MaxThreads, static_cast<int>(Cell % MaxThreads) + 1));
  return Sum / static_cast<double>(Cells.size());
}

struct Tally {
  double Splits = 0;
  double OverallSlower = 0;
  double WorkersFound = 0, WorkersChanged = 0; // changed worker counts said slower
  double RowsFound = 0, RowsChanged = 0;       // changed rows said slower
  double AnyFalse = 0;                         // a split with a verdict on anything unchanged
  double OverallHeld = 0;
  double PooledHeld = 0, Pooled = 0;         // worker counts' and rows' intervals holding theirs
  double PooledAllHeld = 0, PooledShown = 0; // splits where every one printed held
  double CellsHeld = 0, Cells = 0;           // cells' intervals holding theirs
  double CellsAllHeld = 0, CellsShown = 0;   // splits where every one printed held
  double OverallLog = 0;                     // the estimate's mean, for its bias
};

void Judge(const Comparison& Result, const Scenario& Case, Tally* Seen) {
  bool False = false;
  std::vector<std::size_t> Every;
  // Whether every interval of a family printed in this split held: what a
  // claim that they hold "together" would promise.
  bool PooledAll = true, CellsAll = true, PooledAny = false, CellsAny = false;
  for (std::size_t Cell = 0; Cell < ScheduleCells; ++Cell) {
    Every.push_back(Cell);
    const bool Unchanged =
        Case.Factor(Cell / MaxThreads, static_cast<int>(Cell % MaxThreads) + 1) == 1.0;
    False = False || (Unchanged && Spoke(Result.Cells[Cell]));
    if (Result.Cells[Cell].Bounds) {
      const bool Held = Holds(Result.Cells[Cell], TrueLog(Case, {Cell}));
      ++Seen->Cells;
      Seen->CellsHeld += Held;
      CellsAll = CellsAll && Held;
      CellsAny = true;
    }
  }
  const auto Pooled = [&](const Judgement& Judged, const std::vector<std::size_t>& Cells,
                          double* Found, double* Changed) {
    const double Truth = TrueLog(Case, Cells);
    if (Truth == 0) {
      False = False || Spoke(Judged);
    } else {
      ++*Changed;
      *Found += Judged.Said == Verdict::Slower;
    }
    // Only the intervals printed: none where the runs are too few for them.
    if (Judged.Bounds) {
      const bool Held = Holds(Judged, Truth);
      ++Seen->Pooled;
      Seen->PooledHeld += Held;
      PooledAll = PooledAll && Held;
      PooledAny = true;
    }
  };
  for (std::size_t Row = 0; Row < ScheduleRows; ++Row) {
    std::vector<std::size_t> Cells;
    for (int N = 1; N <= MaxThreads; ++N)
      Cells.push_back(CellIndex(Row, N));
    Pooled(Result.Rows[Row], Cells, &Seen->RowsFound, &Seen->RowsChanged);
  }
  for (int N = 1; N <= MaxThreads; ++N) {
    std::vector<std::size_t> Cells;
    for (std::size_t Row = 0; Row < ScheduleRows; ++Row)
      Cells.push_back(CellIndex(Row, N));
    Pooled(Result.Workers[static_cast<std::size_t>(N - 1)], Cells, &Seen->WorkersFound,
           &Seen->WorkersChanged);
  }
  const double Truth = TrueLog(Case, Every);
  False = False || (Truth == 0 && Spoke(Result.Overall));
  // The other figures are never scaled: any verdict on them is false.
  for (const std::shared_ptr<const Comparison>& Other : Result.Others) {
    False = False || Spoke(Other->Overall);
    for (const std::vector<Judgement>* Family : {&Other->Rows, &Other->Workers, &Other->Cells})
      for (const Judgement& Judged : *Family)
        False = False || Spoke(Judged);
  }
  ++Seen->Splits;
  Seen->PooledShown += PooledAny;
  Seen->PooledAllHeld += PooledAny && PooledAll;
  Seen->CellsShown += CellsAny;
  Seen->CellsAllHeld += CellsAny && CellsAll;
  Seen->AnyFalse += False;
  Seen->OverallSlower += Result.Overall.Said == Verdict::Slower;
  Seen->OverallHeld += Holds(Result.Overall, Truth);
  Seen->OverallLog += Result.Overall.Estimate - Truth;
}

std::string Percent(double Share, double Of) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f %%", Of > 0 ? 100 * Share / Of : 0.0);
  return Text;
}

} // namespace

int main(int Count, char** Arguments) {
  if (Count < 2) {
    std::fprintf(stderr,
                 "usage: lockbench-comparison-study POOL_DIRECTORY [--question Q] [SCENARIO...]\n");
    return 2;
  }
  Sample Pool;
  if (!ReadSample({Arguments[1]}, &Pool) || Pool.Runs.size() < 8 || Pool.Runs.size() > 16) {
    std::fprintf(stderr, "lockbench-comparison-study: %s: not a pool of 8 to 16 runs\n",
                 Arguments[1]);
    return 1;
  }
  int First = 2; // the first scenario's argument
  Judging How;
  if (Count > 3 && std::strcmp(Arguments[2], "--question") == 0) {
    NamedQuestion Named;
    if (!ParseQuestion(Arguments[3], &Named)) {
      std::fprintf(stderr, "lockbench-comparison-study: --question workers=N or row=BUFFERSIZE\n");
      return 2;
    }
    How.Question = Named;
    First = 4;
    std::printf("Named question: %s, judged first.\n", QuestionText(Named).c_str());
  }
  const std::size_t Runs = Pool.Runs.size(), Side = Runs / 2;
  std::printf("Pool %s: %zu runs, every split into %zu + %zu.\n\n", Arguments[1], Runs, Side,
              Runs - Side);
  std::printf("| B's cells | overall slower | changed worker counts slower | changed rows "
              "slower | any false verdict | overall interval holds | worker-count and row "
              "intervals hold, each | all at once | cell intervals hold, each | all at once | "
              "overall bias |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const Scenario& Case : Scenarios) {
    bool Wanted = Count == First;
    for (int Index = First; Index < Count; ++Index)
      Wanted = Wanted || std::strcmp(Arguments[Index], Case.Name) == 0;
    if (!Wanted)
      continue;
    Tally Seen;
    for (unsigned Mask = 0; Mask < (1u << Runs); ++Mask) {
      if (std::bitset<32>(Mask).count() != Side)
        continue;
      Sample A, B;
      // With what record kept beside each run, so that every figure the
      // pool has is judged, and any verdict on one counted.
      for (std::size_t Run = 0; Run < Runs; ++Run)
        KeepRun(Pool, Run, (Mask >> Run) & 1u ? &A : &B);
      Judge(CompareSamples(A, Scaled(B, Case), How), Case, &Seen);
    }
    std::printf(
        "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %+.2f %% |\n", Case.Name,
        Percent(Seen.OverallSlower, Seen.Splits).c_str(),
        Seen.WorkersChanged > 0 ? Percent(Seen.WorkersFound, Seen.WorkersChanged).c_str() : "-",
        Seen.RowsChanged > 0 ? Percent(Seen.RowsFound, Seen.RowsChanged).c_str() : "-",
        Percent(Seen.AnyFalse, Seen.Splits).c_str(), Percent(Seen.OverallHeld, Seen.Splits).c_str(),
        Percent(Seen.PooledHeld, Seen.Pooled).c_str(),
        Percent(Seen.PooledAllHeld, Seen.PooledShown).c_str(),
        Percent(Seen.CellsHeld, Seen.Cells).c_str(),
        Percent(Seen.CellsAllHeld, Seen.CellsShown).c_str(),
        100 * (std::exp(Seen.OverallLog / Seen.Splits) - 1));
    std::fflush(stdout);
  }
  return 0;
}
