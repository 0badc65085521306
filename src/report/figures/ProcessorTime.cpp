// Processor time per measurement, from the run-N.cpu record keeps: how busy
// the lock kept the processors, which elapsed time alone cannot tell.
#include "report/figures/Figure.h"

#include "common/Schedule.h"

#include <cmath>

namespace {

bool Taken(const Sample& Runs, std::size_t Run) {
  return Run < Runs.Cpu.size() && !Runs.Cpu[Run].empty();
}

const FigureSource CpuFile = {
    "Processor time", "not taken",
    "processor time is not compared: it is compared only where record took it for every run, "
    "and these runs lack it: ",
    &Sample::CpuMissing, Taken};

std::optional<double> Milliseconds(const Sample& Runs, std::size_t Run, std::size_t Cell) {
  if (Run >= Runs.Cpu.size() || Cell >= Runs.Cpu[Run].size() || !std::isfinite(Runs.Cpu[Run][Cell]))
    return std::nullopt;
  return Runs.Cpu[Run][Cell] * 1000;
}

// Over elapsed time: a lock whose waiters sleep keeps about one processor
// busy however many wait; one that spins keeps them all.
std::optional<double> ProcessorsBusy(const Sample& Runs, std::size_t Run, std::size_t Cell) {
  const std::optional<double> Used = Milliseconds(Runs, Run, Cell);
  const std::size_t Row = Cell / MaxThreads, Place = Cell % MaxThreads;
  const std::vector<ReportRow>& Held = Runs.Runs[Run].Rows;
  if (!Used || Row >= Held.size() || Place >= Held[Row].Elapsed.size() ||
      Held[Row].Elapsed[Place] == 0)
    return std::nullopt;
  return *Used / Held[Row].Elapsed[Place];
}

} // namespace

const Figure ProcessorTimeFigure = {
    "Processor time",
    "processor time",
    "cpu_ms",
    "%.3f",
    nullptr,
    true,
    &CpuFile,
    Milliseconds,
    "\nProcessors kept busy: processor time over elapsed time, the median over the runs record "
    "took it for\n(user and system, every thread; about 1 where waiters sleep, up to the thread "
    "count where they spin).\n\n",
    ProcessorsBusy,
    "%.2f",
    "B's processor time over A's, as record took it of each measurement (user and system, every "
    "thread)",
    "cpu B/A",
    "cpu B/A: the ratio of the processor time record took of each measurement (user and system, "
    "every thread), judged once elapsed time has an overall verdict, with a share of its level; "
    "s and f mark its verdicts, slower (B kept processors busy longer) and faster."};
