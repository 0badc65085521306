// Why a lock took the time it did: the workers' resource usage over each
// measurement, as record's observer read each worker's own at its end
// (run-N.finish). Sleeps are waits in the kernel, as a mutex's futex waits;
// hand-overs are the switches the kernel counts as involuntary, every yield
// that gave the processor to another worker as well as every preemption,
// which nothing a thread can read tells apart; the kernel share is the part
// of their processor time spent in system calls.
#include "report/figures/Figure.h"

#include "common/Schedule.h"

namespace {

const WorkerUsage* CellUsage(const Sample& Runs, std::size_t Run, std::size_t Cell) {
  if (Run >= Runs.Finish.size() || Cell >= Runs.Finish[Run].size() || !Runs.Finish[Run][Cell].Usage)
    return nullptr;
  return &*Runs.Finish[Run][Cell].Usage;
}

bool Observed(const Sample& Runs, std::size_t Run) {
  if (Run >= Runs.Finish.size())
    return false;
  for (const Fairness& Cell : Runs.Finish[Run])
    if (Cell.Usage)
      return true;
  return false;
}

const FigureSource UsageNotes = {
    "Workers' resource usage", "not observed",
    "the workers' resource usage is not compared: it is compared only where record observed "
    "it for every run, and these runs lack it: ",
    &Sample::UsageMissing, Observed};

std::optional<double> SleepsPerThousand(const Sample& Runs, std::size_t Run, std::size_t Cell) {
  const WorkerUsage* Used = CellUsage(Runs, Run, Cell);
  const std::size_t Row = Cell / MaxThreads, Workers = Cell % MaxThreads + 1;
  const std::vector<ReportRow>& Held = Runs.Runs[Run].Rows;
  if (Used == nullptr || Row >= Held.size() || Held[Row].PassCount <= 0)
    return std::nullopt;
  return 1000.0 * static_cast<double>(Used->Voluntary) /
         (static_cast<double>(Workers) * Held[Row].PassCount);
}

std::optional<double> HandOvers(const Sample& Runs, std::size_t Run, std::size_t Cell) {
  const WorkerUsage* Used = CellUsage(Runs, Run, Cell);
  return Used ? std::optional<double>(static_cast<double>(Used->Involuntary)) : std::nullopt;
}

std::optional<double> KernelShare(const Sample& Runs, std::size_t Run, std::size_t Cell) {
  const WorkerUsage* Used = CellUsage(Runs, Run, Cell);
  if (Used == nullptr || Used->UserMicros + Used->SystemMicros == 0)
    return std::nullopt;
  return static_cast<double>(Used->SystemMicros) /
         static_cast<double>(Used->UserMicros + Used->SystemMicros);
}

} // namespace

const Figure SleepsFigure = {
    "Sleeps per 1,000 passes",
    "sleeps per 1,000 passes",
    "sleeps_per_1000_passes",
    "%.3f",
    "sleeps_per_1000_passes",
    false,
    &UsageNotes,
    SleepsPerThousand,
    "\nSleeps per 1,000 passes: the workers' voluntary context switches (each a wait in the "
    "kernel, as a\nmutex's futex wait) per 1,000 of their passes, the median over the runs record "
    "observed (0: none slept).\n\n",
    SleepsPerThousand,
    "%.2f",
    "B's sleeps per 1,000 passes over A's (the workers' voluntary context switches: waits in the "
    "kernel), from the resource usage record observed",
    nullptr,
    nullptr};

const Figure HandOversFigure = {
    "Hand-overs per measurement",
    "hand-overs at the yield or by preemption",
    "handovers",
    "%.0f",
    "handovers",
    false,
    &UsageNotes,
    HandOvers,
    "\nHand-overs per measurement: the workers' involuntary context switches, summed, the median "
    "over "
    "the\nruns record observed: a yield that gave the processor to another runnable worker, or a "
    "preemption;\nLinux counts both alike, and this loop yields after every release, so with more "
    "workers than\nprocessors they are mostly the yield doing its job.\n\n",
    HandOvers,
    "%.0f",
    "B's hand-overs per measurement over A's (the workers' involuntary context switches: at the "
    "yield or by preemption), from the resource usage record observed",
    nullptr,
    nullptr};

const Figure KernelShareFigure = {
    "Kernel share",
    "the kernel share",
    "kernel_share",
    "%.4f",
    "kernel_share",
    false,
    &UsageNotes,
    KernelShare,
    "\nKernel share: the workers' system time over their user and system time, the median over "
    "the runs\nrecord observed (0: all of it in the program; waits and yields in the kernel "
    "raise it).\n\n",
    KernelShare,
    "%.3f",
    "B's kernel share over A's (the workers' system time over their processor time), from the "
    "resource usage record observed",
    nullptr,
    nullptr};
