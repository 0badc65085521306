// The operating-system services the benchmark uses: worker threads, the one
// process-local lock, the yield and the millisecond clock. Each platform
// implements them in its own source file; the driver and the worker see only
// this header, so every platform difference stays here.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
using PlatformThread = HANDLE;
using ThreadResult = DWORD;
#define LOCKBENCH_THREAD_CALL WINAPI
#else
#include <pthread.h>
using PlatformThread = pthread_t;
using ThreadResult = void*;
#define LOCKBENCH_THREAD_CALL
#endif

// A thread's start routine, in the form the platform calls directly, so that
// no trampoline stands between thread start and the worker.
using ThreadRoutine = ThreadResult(LOCKBENCH_THREAD_CALL*)(void*);

// Every operation here either does what it says or ends the run through
// EndRunOnPlatformFailure, naming the call and the system's reason: a failed
// call never returns to be measured.

// The lock under test. Each lock is one source file beside this layer,
// linked into its own executable: lockbench itself links the platform's
// ordinary lock with default settings (LockPosix.cpp, LockWin32.cpp), and
// each variant another. The file defines the type and BufferLock's storage;
// the driver and the worker see only these four operations, and the pass
// calls them directly: no run-time switch, no indirect call. Every lock type
// is alignas(64), a cache line of its own: the lock's line is the one every
// worker fights over, and nothing else (the arrival count, the run's
// parameters) may share it.
struct PlatformLock;
void InitialiseLock(PlatformLock* Lock);
void DestroyLock(PlatformLock* Lock);
void AcquireLock(PlatformLock* Lock); // blocks without time limit
void ReleaseLock(PlatformLock* Lock);

// Starts a thread at once with default attributes (stack size, priority,
// affinity). Returns false, and leaves *Thread unset, when the platform gives
// no thread.
bool StartThread(ThreadRoutine Routine, void* Argument, PlatformThread* Thread);

// Returns once every one of the Count threads has ended, and releases them:
// no thread or handle outlives this call.
void JoinThreads(PlatformThread* Threads, int Count);

// Gives the rest of the time slice to another ready thread; returns at once
// when there is none.
void YieldTimeSlice();

// Tells the processor that the caller is spinning on a lock (x86 pause), so
// that it spends less power and leaves a sibling hyper-thread more room.
void PauseInSpin();

// The millisecond clock, counting modulo 2^32 like a 32-bit tick counter.
std::uint32_t ReadMilliseconds();

// Whether a write to standard output that has just failed with Error (its
// errno) failed because nobody reads the output any more: a closed pipe.
bool OutputReaderGone(int Error);

// Sleeps until the process ends: the thread takes no processor meanwhile.
[[noreturn]] void SleepUntilEnded();

// Ends the process at once with Status. No exit handler runs and no other
// thread is waited for: workers blocked at the gate end with the process.
// Standard output must have been flushed.
[[noreturn]] void EndProcess(int Status);
