// How fairly each cell's workers shared the lock, from the finish times
// record observed (run-N.finish): a lock that lets its holder take it again
// lets some finish early, and the rest of the measurement has fewer
// contending. A cell with one worker shares nothing and has neither figure.
#include "report/figures/Figure.h"

namespace {

// A run counts as observed once its finish row holds any cell. Single cells may still lack
// figures, and CellFairness sorts those out.
bool Observed(const Sample& Runs, std::size_t Run) {
  return Run < Runs.Finish.size() && !Runs.Finish[Run].empty();
}

// Both figures below point at this one source, Sample::FinishMissing paired with Observed, so they
// share one missing-runs note.
const FigureSource FinishFile = {
    "Workers' finish times", "not observed",
    "the workers' finish times are not compared: they are compared only where record observed "
    "them for every run, and these runs lack them: ",
    &Sample::FinishMissing, Observed};

// Written as !(Contending > 0) so that a zero, negative or NaN Contending gives null. A run or
// cell index past what was recorded also gives null, and the cell then has no value.
const Fairness* CellFairness(const Sample& Runs, std::size_t Run, std::size_t Cell) {
  if (Run >= Runs.Finish.size() || Cell >= Runs.Finish[Run].size() ||
      !(Runs.Finish[Run][Cell].Contending > 0))
    return nullptr;
  return &Runs.Finish[Run][Cell];
}

// Gated on Contending by CellFairness, yet it returns FullContention.
std::optional<double> FirstEnd(const Sample& Runs, std::size_t Run, std::size_t Cell) {
  const Fairness* Seen = CellFairness(Runs, Run, Cell);
  return Seen ? std::optional<double>(Seen->FullContention) : std::nullopt;
}

// Returns the cell's Contending value itself, the same field CellFairness gates on.
std::optional<double> MeanEnd(const Sample& Runs, std::size_t Run, std::size_t Cell) {
  const Fairness* Seen = CellFairness(Runs, Run, Cell);
  return Seen ? std::optional<double>(Seen->Contending) : std::nullopt;
}

} // namespace

const Figure FullContentionFigure = {
    "Full contention",
    "full contention",
    "full_contention",
    "%.4f",
    "full_contention",
    false,
    &FinishFile,
    FirstEnd,
    "\nFull contention: the first worker's finish over the measurement's time, the median over "
    "the runs\nrecord observed (1: every worker contended to the end; 1/N: they finished one "
    "after another;\n- with one worker, who shares the lock with nobody).\n\n",
    FirstEnd,
    "%.3f",
    "B's full contention over A's (the first worker's finish over the measurement's time: 1 when "
    "every worker contended to the end), from the finish times record observed",
    nullptr,
    nullptr};

// For 8 workers, (N+1)/(2N) is 9/16 = 0.5625, the floor quoted in the text.
const Figure ContendingShareFigure = {
    "Contending share",
    "the contending share",
    "contending_share",
    "%.4f",
    "contending_share",
    false,
    &FinishFile,
    MeanEnd,
    "\nContending share: the workers' mean share of the measurement spent contending, their "
    "ends' sum\nover N times its time, the median over the runs (1: all contended to the end; "
    "(N+1)/(2N), 0.5625\nwith 8 workers: they finished one after another, the least when all "
    "make the same passes).\n\n",
    MeanEnd,
    "%.3f",
    "B's contending share over A's (the workers' mean share of the measurement spent "
    "contending: 1 when all contended to the end), from the finish times record observed",
    nullptr,
    nullptr};
