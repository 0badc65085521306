// The Windows counterpart of FaultInjection.cpp. The program calls Win32
// through import slots (__imp_CreateThread), and ld --wrap redirects the
// slots of CreateThread and WaitForMultipleObjects, and calloc.
// LOCKBENCH_FAIL_<CALL>=N fails the Nth such call of the run.
#include "../FailOnCue.h"

#include <windows.h>

#include <cstddef>
#include <cstdlib>

// The slots' symbol names: i686 decorates stdcall names with the argument
// bytes and, like every C name there, a leading underscore.
#if defined(__i386__)
#define IMPORT_SLOT(Prefix, Function, Bytes) "_" Prefix "_imp__" #Function "@" #Bytes
#else
#define IMPORT_SLOT(Prefix, Function, Bytes) Prefix "__imp_" #Function
#endif

extern "C" {
extern void* RealCreateThread __asm__(IMPORT_SLOT("__real_", CreateThread, 24));
extern void* RealWaitForMultipleObjects __asm__(IMPORT_SLOT("__real_", WaitForMultipleObjects, 16));
void* __real_calloc(std::size_t, std::size_t);
}

namespace {

std::atomic<long> ThreadStarts{0};
std::atomic<long> Waits{0};
std::atomic<long> Allocations{0};

HANDLE WINAPI FailingCreateThread(LPSECURITY_ATTRIBUTES Security, SIZE_T StackSize,
                                  LPTHREAD_START_ROUTINE Routine, LPVOID Argument, DWORD Flags,
                                  LPDWORD ThreadId) {
  if (IsFailingCall("LOCKBENCH_FAIL_THREAD_START", &ThreadStarts))
    return nullptr;
  return reinterpret_cast<decltype(&CreateThread)>(RealCreateThread)(Security, StackSize, Routine,
                                                                     Argument, Flags, ThreadId);
}

// Fails without waiting: the workers go on running, as after a real failure.
DWORD WINAPI FailingWaitForMultipleObjects(DWORD Count, const HANDLE* Handles, BOOL All,
                                           DWORD Milliseconds) {
  if (IsFailingCall("LOCKBENCH_FAIL_JOIN", &Waits)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return reinterpret_cast<decltype(&WaitForMultipleObjects)>(RealWaitForMultipleObjects)(
      Count, Handles, All, Milliseconds);
}

} // namespace

extern "C" {
void* WrapCreateThread __asm__(IMPORT_SLOT("__wrap_", CreateThread,
                                           24)) = reinterpret_cast<void*>(&FailingCreateThread);
void* WrapWaitForMultipleObjects __asm__(IMPORT_SLOT("__wrap_", WaitForMultipleObjects, 16)) =
    reinterpret_cast<void*>(&FailingWaitForMultipleObjects);

void* __wrap_calloc(std::size_t Count, std::size_t Size) {
  if (IsFailingCall("LOCKBENCH_FAIL_ALLOCATION", &Allocations))
    return nullptr;
  return __real_calloc(Count, Size);
}
}
