// How a run ended, as its line in runs.txt says: judged once nothing it
// started is left, from the report read through the file record made, and
// how busy the machine was before and while it ran.
#pragma once

#include "report/files/Files.h"
#include "report/machine/MachineShare.h"
#include "report/process/LockbenchRun.h"

#include <string>

// How a run ended, as its line in runs.txt begins, and whether it is good.
struct RunOutcome {
  bool Good = false;
  bool Interrupted = false;
  std::string Ended;  // "exit status 1", "ended by signal 9"
  std::string Report; // "complete report", "not a report (...)"
  std::string Digest; // the report's SHA-256, when it could be read
  std::string Bytes;  // the report as judged
};

RunOutcome JudgeRun(const RunEnd& End, NewFile* Output, bool TooLong);

// A share as a percentage, "12.3 %".
std::string Percent(double Share);

// How busy the run's processors were with others before and while it ran,
// and whether that marks it disturbed.
std::string QuietNote(const RunShare& Before, const RunShare& During, int Processors);
