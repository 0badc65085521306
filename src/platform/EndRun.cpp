#include "platform/EndRun.h"

#include "platform/Platform.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Only the first thread to fail goes on to end the process: another one
// waits, a few microseconds, to be ended with it. Spinning calls nothing that
// could fail in turn, and nothing that is unsafe from two threads at once.
void WaitUnlessFirst() {
  static std::atomic<bool> Ending{false};
  if (Ending.exchange(true))
    for (;;)
      Ending.load();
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
