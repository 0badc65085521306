// The verdicts of a comparison of two samples. Every ratio above a cell (a
// row's, a worker count's, the overall one) is the geometric mean of its
// cells' ratios, each cell with the same say, so that it means the same on
// every machine. The 5 % is split: 4 % for the overall ratio, tested alone;
// 0.8 % for the worker counts and rows, the questions a lock user asks first,
// judged together as one max-T family over whole runs; 0.2 % for the cells,
// another. Once the overall ratio has a verdict, 3/4 of its level passes to
// the worker counts and rows and 1/4 to the cells; once every worker count
// and row has one, theirs passes to the cells. So at most one comparison in
// twenty of a program with itself says anything at all about its elapsed
// time, a difference in one row or at one worker count is found there
// whatever the others do, and the overall verdict (the one a gate uses) does
// not pay for the 98 other questions.
#pragma once

#include "report/figures/Figure.h"
#include "report/read/Sample.h"
#include "report/stats/Permutation.h"

#include "common/Schedule.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

constexpr double VerdictLevel = 0.05;
constexpr double OverallLevel = 0.04; // of VerdictLevel: the overall ratio alone
constexpr double PooledLevel = 0.008; // the worker counts and rows together
constexpr double CellLevel = VerdictLevel - OverallLevel - PooledLevel; // the cells together
constexpr double PassedToPooled = 0.75;     // of the overall ratio's level, once it has a verdict
constexpr double DetailLevel = PooledLevel; // before an overall verdict
// The other figures (processor time, full contention, contending share) have
// no level of their own: once elapsed time's overall ratio has a verdict, this
// share of its level passes to them, shared equally, out of what would pass to
// the worker counts and rows, so that the whole output keeps one 5 %. Each
// figure spends its share as elapsed time spends 5 %: these fractions on its
// overall ratio, its worker counts and rows, and its cells.
constexpr double PassedToOthers = 0.25;
constexpr double OtherOverallShare = OverallLevel / VerdictLevel;
constexpr double OtherPooledShare = PooledLevel / VerdictLevel;

// One worker count or one row, named before recording as the question that
// matters most: it takes the level the overall ratio has otherwise, and the
// overall ratio is judged with the other worker counts and rows.
struct NamedQuestion {
  bool Row = false;      // a row (by its index) or a worker count
  std::size_t Index = 0; // the row's index, or the worker count less one
};

// "workers=N" (1 to 8) or "row=BUFFERSIZE" (a row of the schedule); false for
// anything else.
bool ParseQuestion(const std::string& Text, NamedQuestion* Named);
// As ParseQuestion reads it, and in words ("1 worker", "the 256 row").
std::string QuestionText(const NamedQuestion& Named);
std::string QuestionWords(const NamedQuestion& Named);

// NotJudged: too few runs for a verdict, or no cell held by both sides.
enum class Verdict { Faster, Slower, NoClearDifference, NotJudged };
const char* VerdictText(Verdict Said);
// Whether Said is a verdict, slower or faster, and not the want of one.
bool HasVerdict(Verdict Said);

// A verdict in the words of the figure judged (none: elapsed time): "slower"
// or "faster" of a time, "higher" or "lower" of another (B's over A's).
const char* VerdictText(Verdict Said, const Figure* Of);

struct Judgement {
  bool Tested = false; // some cell of it is held by every run compared
  double Estimate = 0; // log(B/A): the mean of its cells' (weighted by a profile, if named)
  // In log(B/A), the test inverted at the level its verdict is given: the
  // shifts of B it would not reject. A verdict exactly where it leaves out 0.
  std::optional<Interval> Bounds;
  Verdict Said = Verdict::NotJudged;
};

// One run's log milliseconds over every cell of the schedule (rows, then
// thread counts); NaN where it holds none, or 0 ms.
using RunLogs = std::vector<double>;

// A recording that stops when decided looks after every round; the look
// that decided (or the last one) is the comparison shown.
struct Look {
  std::size_t Round = 0;     // the runs a side judged at it
  std::size_t MaxRounds = 0; // the recording's cap
  std::size_t FirstLook = 0; // the round of the first look; none yet while Round is below it
  bool Decided = false;
  // Going on until every worker count (and every row) is decided as well:
  // then the worker counts', rows' and cells' levels are spent over the
  // looks too.
  bool EveryWorkerCount = false, EveryRow = false;
};

struct Comparison {
  const Figure* Of = nullptr; // the figure judged; none: elapsed time
  Judgement Overall;
  std::vector<Judgement> Rows;    // by row
  std::vector<Judgement> Workers; // by worker count less one
  std::vector<Judgement> Cells;   // by CellIndex
  // Each side's milliseconds by CellIndex: the geometric mean over its runs
  // read, whole or not; none where no run holds the cell.
  std::vector<std::optional<double>> MeanA, MeanB;
  std::size_t RunsA = 0, RunsB = 0; // the runs compared
  bool Possible = false;            // they are enough for the overall verdict
  bool DetailPossible = false;      // and for the rows' and cells'
  double OverallLevel = 0;          // the overall ratio's share of the 5 %
  double DetailLevel = 0;           // the worker counts' and rows' share
  double CellLevel = 0;             // the cells' share
  bool CellsPossible = false;       // the runs are enough for the cells' verdicts
  // What was judged, as the gate and every view must say it: the noise
  // profile that weighed the cells, if any (its name), and below, the runs
  // read but not compared.
  std::string Profile;
  std::optional<Look> Stopping;          // the look shown, in a recording that stops when decided
  std::optional<NamedQuestion> Question; // the question named in advance, if any
  // The same runs' other figures, each judged alike where record kept its
  // source for every run of both sides, in the order declared; MeanA and
  // MeanB hold the figure's values.
  std::vector<std::shared_ptr<const Comparison>> Others;
  bool Whole = false; // every run compared is a whole run
  // Runs read but not compared, as "A: run-2.txt: why".
  std::vector<std::string> LeftOut;
};

// Where the cell of Row with NumThread workers is in a run's logs.
constexpr std::size_t CellIndex(std::size_t Row, int NumThread) {
  return Row * MaxThreads + static_cast<std::size_t>(NumThread - 1);
}
constexpr std::size_t ScheduleCells = ScheduleRows * MaxThreads;

// Each run's logs over every cell of the schedule.
std::vector<RunLogs> SampleLogs(const Sample& Runs);
// Each run's values of Of over every cell, as logs; NaN where it has none
// above 0.
std::vector<RunLogs> FigureLogs(const Sample& Runs, const Figure& Of);

// The judgement of Of beside elapsed time in Result; null when it was not judged.
const Comparison* JudgedFigure(const Comparison& Result, const Figure& Of);

// A machine's noise per cell, from a recording of one build there: the
// variance of each cell's log milliseconds over its runs (NaN where it lacks
// the cell). Weights taken from it are fixed before the runs compared are
// seen, so they never move with the labels, and a uniform change cannot
// flatten them.
struct NoiseProfile {
  std::vector<double> Variances; // by CellIndex
  std::size_t Runs = 0;
  std::string Name; // as shown
};

// How a comparison is judged: the overall ratio's level (a look of a
// recording that stops when decided spends a share of it) and where the
// cells' weights come from.
struct Judging {
  double OverallLevel = ::OverallLevel;
  const NoiseProfile* Profile = nullptr;
  const Figure* Of = nullptr; // none: elapsed time
  // The worker counts', rows' and cells' intervals, which only a comparison
  // shown needs: a look that only asks whether it decides goes without.
  bool DetailIntervals = true;
  // The worker counts' and rows' level, and the cells', before any is passed on.
  double PooledLevel = ::PooledLevel;
  double CellLevel = ::CellLevel;
  std::optional<NamedQuestion> Question = std::nullopt;
};

// The judgement that takes the first level: the named question's, or the
// overall ratio's.
const Judgement& FirstJudgement(const Comparison& Result);

// Runs cut short are compared only when a side has no whole run; a cell is
// compared only where every run compared holds it.
Comparison CompareSamples(const Sample& A, const Sample& B, const Judging& How = {});

enum class GateResult { Pass, Regression, CannotJudge };

// Is B slower than A by more than Percent %: does the overall interval lie
// wholly above 1 + Percent / 100? Why holds the reason when it cannot judge,
// as when a side has no whole run: the cells its runs lack could hold the
// regression.
GateResult Gate(const Comparison& Result, double Percent, std::string* Why);

// A ratio B/A with its interval, for display.
struct Ratio {
  double Value = 0;
  std::optional<Interval> Bounds;
};
// None when nothing of it was compared.
std::optional<Ratio> RatioOf(const Judgement& Judged);

// The geometric mean of Cell's milliseconds over the runs that hold it.
std::optional<double> CellGeometricMean(const std::vector<RunLogs>& Runs, std::size_t Cell);

// Whether A and B can be runs of one schedule: by their programs' marks where
// record noted both; else, as a report does not name its schedule, by sides
// whose medians are far apart (lockbench-trial's or a test build's against
// lockbench's own). Comparing them would print ratios of nothing. When they
// cannot be, Why says so.
bool SameSchedule(const Sample& A, const Sample& B, std::string* Why);
