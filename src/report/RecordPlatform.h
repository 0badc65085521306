// What recording runs of lockbench needs from the system: starting and
// watching lockbench, the machine's CPU time, the machine's facts, and the
// user's request to stop. One implementation file per platform.
#pragma once

#include "report/MachineShare.h"

#include <string>
#include <utility>
#include <vector>

// The lockbench beside this program.
std::string DefaultLockbench();

// Whether Path can be started; if not, why.
bool CanRun(const std::string& Path, std::string* Reason);

// The machine's facts, in this order: date, cpu, logical_cpus,
// physical_cores, memory, os, kernel, libc, virtualisation, governor. An
// empty value is a fact not known here.
std::vector<std::pair<std::string, std::string>> PlatformMachineFacts();

// Busy and stolen time so far of the processors this process, and so the run
// it starts, may use (its affinity, which a cgroup cpuset narrows); where the
// system cannot tell them apart, of all processors.
MachineTime ReadMachineTime();

// What limits the run's processors: "cpus_allowed" (the affinity) and
// "cpu_quota" (a cgroup's CPU bandwidth limit), as facts for machine.txt.
std::vector<std::pair<std::string, std::string>> PlatformRunLimits();

bool StandardErrorIsTerminal();

// From now on an interrupt (Ctrl-C, SIGINT, SIGTERM) sets a flag instead of
// ending this process.
void CatchStopRequests();
bool StopRequested();

// A run of lockbench, its standard output going to a file.
struct LockbenchRun;

// Starts Program with standard input empty and standard output in
// OutputPath (created or emptied). Null on failure, with the reason.
LockbenchRun* StartLockbench(const std::string& Program, const std::string& OutputPath,
                             std::string* Reason);

struct RunEnd {
  bool Finished = false;    // false: still running
  bool Normal = true;       // false: ended by a signal (POSIX)
  unsigned long Status = 0; // the exit status, or the signal's number
  double OwnCpuTime = 0;    // seconds of processor time the run used
};

// Whether the run has ended, without waiting. False when that cannot be
// learnt, with the reason. After a finished run the LockbenchRun is freed.
bool PollLockbench(LockbenchRun* Run, RunEnd* End, std::string* Reason);

// Passes the user's stop request on to the run.
void StopLockbench(LockbenchRun* Run);
