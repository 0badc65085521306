/*
 * Applies the quiet-machine rule through the watch's looks, clock and stop check alone, returning
 * how the wait ended, the last look and the seconds waited.
 */
#include "report/record/QuietWait.h"

QuietWait WaitForQuietMachine(long Seconds, const QuietWatch& Watch) {
  QuietWait Result;
  if (Seconds == 0)
    return Result;
  Result.Last = Watch.Look();
  if (!Result.Last.Known || !Disturbed(Result.Last))
    return Result;
  Watch.Waiting(Result.Last);
  for (;;) {
    Result.Waited = Watch.Elapsed();
    if (Result.Waited >= static_cast<double>(Seconds)) {
      Result.End = QuietEnd::StillBusy;
      return Result;
    }
    if (Watch.Stopped()) {
      Result.End = QuietEnd::Interrupted;
      return Result;
    }
    const RunShare Now = Watch.Look();
    // A look that cannot tell neither ends the wait nor replaces the last known share.
    if (Now.Known)
      Result.Last = Now;
    if (Now.Known && !Disturbed(Now)) {
      Result.Waited = Watch.Elapsed();
      Result.End = QuietEnd::Quiet;
      return Result;
    }
  }
}
