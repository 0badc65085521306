// A run of lockbench as record makes it: started with its report going to
// a file, watched as it writes, its processor time read, the user's stop
// request passed on, and ended with all it started. One implementation file
// per platform.
#pragma once

#include "report/files/Files.h"

#include <string>

// The lockbench beside this program.
std::string DefaultLockbench();

// Whether Path can be started; if not, why.
bool CanRun(const std::string& Path, std::string* Reason);

// From now on a stop request (Ctrl-C, SIGINT, SIGTERM, SIGHUP) is counted
// instead of ending this process. SIGINT and SIGHUP ignored when this process
// started stay ignored, as nohup and background jobs expect; SIGTERM is
// always caught, since it is how a service manager or a CI job asks a
// recording to stop and keep what it has.
void CatchStopRequests();
int StopRequests();

// A run of lockbench, its standard output going to a file.
struct LockbenchRun;

// The finish-time observer to load into runs of Program: the library's path,
// or empty, with why, where this platform or this program cannot have it.
std::string FinishObserverFor(const std::string& Program, std::string* Why);

// Starts Program with standard input empty and standard output into Output
// (made new by CreateNewFileIn; the caller closes it), in a process group of
// its own with the default response to signals, ended when this process ends
// however it ends (Linux; on Windows, its job); with the observer at
// Observer loaded into it, unless that is empty. Null on failure, with the
// reason.
LockbenchRun* StartLockbench(const std::string& Program, NewFile* Output,
                             const std::string& Observer, std::string* Reason);

struct RunEnd {
  bool Finished = false;    // false: still running
  bool Normal = true;       // false: ended by a signal (POSIX)
  unsigned long Status = 0; // the exit status, or the signal's number
  double OwnCpuTime = 0;    // seconds of processor time the run's own process used
  // Seconds the processes it started and waited for used, as far as the
  // system tells: no line's reading holds them.
  double ChildCpuTime = 0;
  // Processes it started were still there when it ended; they were ended
  // before anything of the run was judged.
  bool LeftBehind = false;
  // What the finish-time observer wrote as the run exited, or why nothing
  // could be read: only when the run was started with one.
  std::string Observed;
  std::string ObservedMissing;
};

// Whether the run has ended, without waiting. False when that cannot be
// learnt, with the reason. After a finished run the LockbenchRun is freed and
// whatever the run started is ended with it, so that nothing it left behind
// writes to its report once it has been judged.
bool PollLockbench(LockbenchRun* Run, RunEnd* End, std::string* Reason);

// Waits until Run may have written more of its report, or Milliseconds
// pass: on Linux woken by the write itself, so that what it used up to a line
// can be read the moment the line arrives; elsewhere after a few milliseconds.
void WaitForOutput(LockbenchRun* Run, int Milliseconds);

// The processor time Run has used so far, user and system, of all its
// threads, those that have ended included, in seconds. False, with why, when
// it cannot be read (the run has ended, or the system will not tell).
bool ReadRunCpu(LockbenchRun* Run, double* Seconds, std::string* Reason);

// Passes the user's stop request on to the run and all it started; ForGood
// ends them without a chance to finish.
void StopLockbench(LockbenchRun* Run, bool ForGood);

// Ends a run that can no longer be watched, and all it started, collects it
// and frees Run.
void AbandonLockbench(LockbenchRun* Run);
