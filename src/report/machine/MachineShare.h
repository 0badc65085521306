// How quiet the machine was during a run: the share of the run's processors'
// time that went to anything but the run itself.
#pragma once

#include "report/machine/Machine.h"

struct RunShare {
  bool Known = false;
  double Others = 0; // of the processors' time over the run: other processes
  double Steal = 0;  // and other guests of the hypervisor
  bool StealKnown = false;
  // The run's own processor time exceeded what the processors were busy for:
  // the system's accounting and the run's disagree, and Others means nothing.
  bool Mismatch = false;
};

// Between Before and After, Elapsed seconds apart, while a run used OwnCpuTime
// seconds: what other processes and guests took.
RunShare ShareOfOthers(const MachineTime& Before, const MachineTime& After, double OwnCpuTime,
                       double Elapsed);

// Above this share of others, or of steal, a run is disturbed.
constexpr double DisturbedShare = 0.05;

bool Disturbed(const RunShare& Share);
