// Win32 threads behind the platform interface.
#include "Platform.h"

#include "platform/EndRun.h"
#include "platform/SystemErrorText.h"

#include <mmsystem.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Failed(const char* Operation, DWORD Error) {
  char Reason[320];
  SystemErrorText(Error, Reason, sizeof Reason);
  EndRunOnPlatformFailure(Operation, Reason);
}

} // namespace

bool StartThread(ThreadRoutine Routine, void* Argument, PlatformThread* Thread) {
  const HANDLE Handle = CreateThread(nullptr, 0, Routine, Argument, 0, nullptr);
  if (Handle == nullptr)
    return false;
  *Thread = Handle;
  return true;
}

void JoinThreads(PlatformThread* Threads, int Count) {
  const DWORD Result = WaitForMultipleObjects(static_cast<DWORD>(Count), Threads, TRUE, INFINITE);
  if (Result == WAIT_FAILED)
    Failed("WaitForMultipleObjects", GetLastError());
  // With no time limit and thread handles only, nothing else can come back;
  // anything that does is not "every worker has ended".
  if (Result >= WAIT_OBJECT_0 + static_cast<DWORD>(Count)) {
    char Reason[64];
    std::snprintf(Reason, sizeof Reason, "unexpected result 0x%lx",
                  static_cast<unsigned long>(Result));
    EndRunOnPlatformFailure("WaitForMultipleObjects", Reason);
  }
  for (int Index = 0; Index < Count; ++Index)
    if (!CloseHandle(Threads[Index]))
      Failed("CloseHandle", GetLastError());
}

void SleepUntilEnded() {
  for (;;)
    Sleep(INFINITE);
}

void YieldTimeSlice() {
  Sleep(0);
}

void PauseInSpin() {
  YieldProcessor();
}

std::uint32_t ReadMilliseconds() {
  // The resolution is left as the system sets it: raising it would change
  // the scheduling of every process on the machine, not just this one.
  return timeGetTime();
}

bool OutputReaderGone(int Error) {
  // The C runtime maps some of the system's errors for a closed pipe to
  // EINVAL; the system's own error of the failed WriteFile is still there.
  const DWORD SystemError = GetLastError();
  return Error == EPIPE || SystemError == ERROR_BROKEN_PIPE || SystemError == ERROR_NO_DATA ||
         SystemError == ERROR_PIPE_NOT_CONNECTED;
}

void EndProcess(int Status) {
  // Not exit or _Exit: those run the DLL detach notifications, and with
  // workers blocked in EnterCriticalSection that has been seen to crash
  // (under Wine). Terminating skips them; the report is flushed already.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(Status));
  std::_Exit(Status); // only if the system refused to end this process
}
