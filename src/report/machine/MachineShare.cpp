#include "report/machine/MachineShare.h"

#include <algorithm>

namespace {

// The system counts busy time in ticks and the run's own time exactly: a small
// negative difference is rounding, a large one is accounting gone wrong.
constexpr double TickSlack = 0.02;

} // namespace

RunShare ShareOfOthers(const MachineTime& Before, const MachineTime& After, double OwnCpuTime,
                       double Elapsed) {
  RunShare Share;
  if (!Before.Known || !After.Known || Elapsed <= 0 || After.Processors <= 0 ||
      Before.Processors != After.Processors)
    return Share;
  const double Capacity = Elapsed * After.Processors;
  const double Others = (After.Busy - Before.Busy - OwnCpuTime) / Capacity;
  Share.Known = true;
  Share.Mismatch = Others < -TickSlack;
  // The clock's ticks and the run's own time are counted apart, so the share
  // can stray a little past either end; it is a share all the same.
  Share.Others = std::clamp(Others, 0.0, 1.0);
  Share.StealKnown = Before.StealKnown && After.StealKnown;
  if (Share.StealKnown)
    Share.Steal = std::clamp((After.Steal - Before.Steal) / Capacity, 0.0, 1.0);
  return Share;
}

bool Disturbed(const RunShare& Share) {
  return Share.Known && (Share.Others > DisturbedShare || Share.Steal > DisturbedShare);
}
