// The platform's ordinary lock, as lockbench measures it: a critical section
// with default settings (no spin count: a taken lock is waited on in the
// kernel at once).
#include "platform/Platform.h"

struct alignas(64) PlatformLock {
  CRITICAL_SECTION Section;
};

PlatformLock BufferLock;

// The critical-section calls return nothing: since Windows Vista they cannot
// fail (initialisation no longer allocates, entering never times out).
void InitialiseLock(PlatformLock* Lock) {
  InitializeCriticalSection(&Lock->Section);
}

void DestroyLock(PlatformLock* Lock) {
  DeleteCriticalSection(&Lock->Section);
}

void AcquireLock(PlatformLock* Lock) {
  EnterCriticalSection(&Lock->Section);
}

void ReleaseLock(PlatformLock* Lock) {
  LeaveCriticalSection(&Lock->Section);
}
