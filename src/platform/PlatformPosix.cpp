// POSIX threads behind the platform interface.
#include "Platform.h"

#include "platform/EndRun.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool StartThread(ThreadRoutine Routine, void* Argument, PlatformThread* Thread) {
  return pthread_create(Thread, nullptr, Routine, Argument) == 0;
}

void JoinThreads(PlatformThread* Threads, int Count) {
  for (int Index = 0; Index < Count; ++Index)
    if (const int Error = pthread_join(Threads[Index], nullptr))
      EndRunOnSystemError("pthread_join", Error);
}

void SleepUntilEnded() {
  // pause only ever returns for a signal handled, which lockbench has none of.
  for (;;)
    pause();
}

void YieldTimeSlice() {
  if (sched_yield() != 0)
    EndRunOnSystemError("sched_yield", errno);
}

void PauseInSpin() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

std::uint32_t ReadMilliseconds() {
  timespec Now;
  if (clock_gettime(CLOCK_MONOTONIC, &Now) != 0)
    EndRunOnSystemError("clock_gettime", errno);
  // Computed in 32 bits on purpose: the clock counts modulo 2^32, like a
  // 32-bit tick counter, and callers take unsigned differences, which stay
  // right across the wrap. 32-bit arithmetic is also the cheaper.
  return static_cast<std::uint32_t>(Now.tv_sec) * 1000u +
         static_cast<std::uint32_t>(Now.tv_nsec) / 1000000u;
}

bool OutputReaderGone(int Error) {
  return Error == EPIPE;
}

void EndProcess(int Status) {
  std::_Exit(Status);
}
