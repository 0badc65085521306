#include "platform/EndRun.h"

#include "platform/Platform.h"

#include <atomic>
#include <cstdio>
#include <cstring>

[[noreturn]] void EndRunOnPlatformFailure(const char* Operation, const char* Reason) {
  static std::atomic<bool> Ending{false};
  if (Ending.exchange(true)) {
    // Another thread is already ending the process: wait, a few microseconds,
    // to be ended with it. Spinning calls nothing that could fail in turn.
    for (;;)
      Ending.load();
  }
  std::fflush(stdout);
  std::fprintf(stderr, "lockbench: %s failed: %s\n", Operation, Reason);
  std::fflush(stderr);
  EndProcess(1);
}

[[noreturn]] void EndRunOnSystemError(const char* Operation, int Error) {
  EndRunOnPlatformFailure(Operation, std::strerror(Error));
}
