// The pieces of a comparison every view writes the same way: a ratio, its
// interval, a cell's milliseconds, what the runs are too few for, and where
// the sides came from.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the overall ratio is, in a few words: the geometric mean of its
// cells' ratios, or a weighted one where a noise profile weighs them.
std::string OverallWeights(const Comparison& Result);
// The cells of a row, or of a worker count over the rows, by CellIndex.
std::vector<std::size_t> RowCells(std::size_t Row);
std::vector<std::size_t> WorkerCells(int NumThread);
// The geometric mean of the milliseconds (a side's Means, by cell) of those
// of Cells compared, each alike: B's over A's is their ratio.
std::string PooledMilliseconds(const std::vector<std::optional<double>>& Means,
                               const Comparison& Result, const std::vector<std::size_t>& Cells);
// "0.985"
std::string RatioText(const Ratio& Shown);
// "[0.911, 1.095]", "[too wide]" past x/÷ 4 about its middle, or "-"
// without an interval.
std::string BoundsText(const Ratio& Shown);
// A cell's milliseconds, or "-".
std::string Milliseconds(const std::optional<double>& Mean);
// How sure each kind of interval is, each on its own: "the overall ratio's at
// 96 %, each worker count's and row's at 99.2 %, ...".
std::string IntervalLevels(const Comparison& Result);
// For a recording that stops when decided, the look shown: "recorded until
// decided, at most 10 runs of each program: decided at the look after round
// 6, ..."; empty otherwise.
std::string StoppingNote(const Comparison& Result);
// How the verdicts are reached and what the intervals mean, as one paragraph.
std::string Method(const Comparison& Result);
// The answer in one sentence naming both programs, its verdict first:
// "lockbench-mcs took longer than lockbench: 1.246x [1.095, 1.431] overall;
// at 7 and 8 workers 1.76x and 2.49x, undecided at 1 to 6.", or "undecided:
// the runs cannot tell B from A (B/A 0.964 [0.818, 1.177])."; empty without
// an overall interval to give.
std::string Conclusion(const Sample& A, const Sample& B, const Comparison& Result);
// What a newcomer needs to read a comparison, in a few sentences: what B/A
// is, what a verdict promises (nothing of the kind for sides recorded
// apart), what undecided means.
std::string HowToRead(const Comparison& Result, bool RecordedApart);
// A side's program as a reader knows it: the file record ran, or the sample.
std::string ProgramName(const Sample& Side);
// Both sides' programs, each with its side's letter when the names alone are
// the same: "A (lockbench)", "B (lockbench)".
std::pair<std::string, std::string> SideNames(const Sample& A, const Sample& B);
// What the table of a figure judged beside elapsed time shows, with its
// overall ratio and verdict.
std::string FigureIntroduction(const Comparison& Judged);
// Where record kept Source for some runs of A and B but not all, so that
// none of its figures is compared: which runs lack it and why, as one
// sentence; empty when it was compared, or kept for none.
std::string NotCompared(const Sample& A, const Sample& B, const FigureSource& Source);
// Text wrapped at Width columns, each line ended.
std::string Wrapped(const std::string& Text, std::size_t Width);
// What the runs are too few for, with what to add; empty when enough.
std::string RunsWanted(const Comparison& Result);
// The runs read but not compared, one line each; empty when none.
std::string RunsLeftOut(const Comparison& Result);
// Empty when A and B were recorded together, taking turns; otherwise that
// their difference holds the machine's drift between the recordings, with
// when each side was recorded.
std::string DriftNote(const Sample& A, const Sample& B);
// The same in a few words for the sentence people quote: "machine and
// program: recorded 13.9 hours apart"; empty when recorded together.
std::string DriftWords(const Sample& A, const Sample& B);
