// The wait before a recording's first run for a machine busy with other work
// to quiet down: the rule alone, with the looks at the machine, the clock and
// stop requests given, so that it is the same with real ones and stand-ins.
#pragma once

#include "report/machine/MachineShare.h"

#include <functional>

struct QuietWatch {
  std::function<RunShare()> Look;               // the share others took in the last look
  std::function<double()> Elapsed;              // seconds since the wait began
  std::function<bool()> Stopped;                // a stop was asked for
  std::function<void(const RunShare&)> Waiting; // told once, when the wait begins
};

enum class QuietEnd { AtOnce, Quiet, StillBusy, Interrupted };

struct QuietWait {
  QuietEnd End = QuietEnd::AtOnce;
  RunShare Last;     // what the last look saw
  double Waited = 0; // seconds by Elapsed when it ended
};

// With Seconds 0, nothing is looked at. Otherwise a first look that finds the
// machine quiet (or cannot tell) starts at once; one that finds it busy
// begins a wait of at most Seconds, which ends at the first quiet look.
QuietWait WaitForQuietMachine(long Seconds, const QuietWatch& Watch);
