// A run watched as it goes: its progress shown, its report read through the
// file record made as each line arrives, with the run's processor time at
// that moment, and the user's stop requests passed on.
#pragma once

#include "report/files/Files.h"
#include "report/process/LockbenchRun.h"
#include "report/recording/CpuFile.h"

#include <cstdint>
#include <string>

// Where the recording stands, for the progress shown.
struct Progress {
  bool Terminal = false;
  long Total = 0; // runs in all
  long Done = 0;
  double Spent = 0;
  std::size_t Shown = 0;
};

// The run's processor time as each line of its report arrives: read the
// moment a write wakes record, so that the difference between two lines is
// the measurement between them and the driver's few calls around it.
struct CpuWatch {
  CpuReadings Readings;
  std::uint64_t Offset = 0; // of the report read so far
  std::string Pending;      // the start of a line not yet ended
  double Last = 0;          // the last reading, 0 at the run's start
  bool TooLong = false;     // the report passed what any report holds
};

// A progress line rewritten in place; empty Text clears it.
void ShowProgress(const std::string& Text, std::size_t* Shown);

// Waits for a started run, passing the user's stop requests on, and ends a
// run whose report grows past any report's size. False when the run cannot
// be watched.
bool WatchRun(LockbenchRun* Child, const std::string& Label, const std::string& Path,
              NewFile* Output, Progress* Seen, RunEnd* End, CpuWatch* Cpu);
