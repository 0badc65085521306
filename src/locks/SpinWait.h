// How the spin locks written here (ticket, test-and-test-and-set, MCS, CLH)
// wait: the processor's pause hint on each of PausesBeforeYield spins, then
// the time slice yielded, and again, so that with more workers than
// processors a descheduled holder or next in line gets to run. The locks
// share it so that they differ only in how they hand the lock over. (The
// POSIX spin lock of lockbench-spin is glibc's own and never yields.)
#pragma once

#include "platform/Platform.h"

constexpr int PausesBeforeYield = 128;

// Returns once Ready() is true; it is checked before each pause or yield.
template <typename Condition> inline void SpinUntil(Condition Ready) {
  for (int Pauses = 0; !Ready();) {
    if (Pauses < PausesBeforeYield) {
      PauseInSpin();
      ++Pauses;
    } else {
      YieldTimeSlice();
      Pauses = 0;
    }
  }
}
