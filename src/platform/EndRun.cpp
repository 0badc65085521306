#include "platform/EndRun.h"

#include "platform/Platform.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Only the first thread to fail goes on to end the process: another one
// sleeps until it is ended with it, however long the first takes to write
// its message (standard error may be a full pipe), taking no processor and
// calling nothing that could fail in turn.
void WaitUnlessFirst() {
  static std::atomic<bool> Ending{false};
  if (Ending.exchange(true))
    SleepUntilEnded();
}

[[noreturn]] void EndRun(const char* Operation, const char* Reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "lockbench: %s failed: %s\n", Operation, Reason);
  std::fflush(stderr);
  EndProcess(1);
}

} // namespace

[[noreturn]] void EndRunOnPlatformFailure(const char* Operation, const char* Reason) {
  WaitUnlessFirst();
  EndRun(Operation, Reason);
}

[[noreturn]] void EndRunOnSystemError(const char* Operation, int Error) {
  // strerror may share one buffer between threads: called by the first only.
  WaitUnlessFirst();
  EndRun(Operation, std::strerror(Error));
}
