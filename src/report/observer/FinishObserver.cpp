// The finish-time observer: a library record preloads into a lockbench run
// (Linux). It stands outside the timed loop: a thread's routine is wrapped,
// so its end and its own resource usage are noted after the worker's last
// pass, and the driver's clock readings are noted after the clock was read.
// Noting is a clock reading, one getrusage call and stores to memory;
// everything is written once, when the program exits, after its report.
// Depends on the C library alone, so that nothing else is loaded into the run.
#include "report/observer/FinishObserver.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

using ClockFunction = int (*)(clockid_t, struct timespec*);
using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// lockbench's schedule has 72 measurements, 144 readings and 324 workers;
// room for far more, and a note when even that is passed.
constexpr unsigned MaxReadings = 4096;
constexpr unsigned MaxEnds = 16384;

struct End {
  uint32_t After; // driver readings before the thread was started
  uint64_t At;
  bool Used; // the thread's resource usage was read
  uint64_t Voluntary, Involuntary, UserMicros, SystemMicros;
};

int Output = -1; // the descriptor record handed over; -1: not observing
// What Output was when handed over: a program may close it and open a file
// of its own that gets the same number, and that file is never written.
dev_t OutputDevice;
ino_t OutputInode;
// The process that loaded the observer: a child forked without exec has
// copies of its notes, which are not the run's.
pid_t Loader = 0;
uint64_t Readings[MaxReadings];
End Ends[MaxEnds];
unsigned ReadingCount = 0, EndCount = 0;
bool Overflowed = false;
thread_local bool StartedHere = false;

// Found at load, or at the first call if that comes first; two threads
// finding them at once find the same.
ClockFunction FoundClock = nullptr;
CreateFunction FoundCreate = nullptr;

ClockFunction RealClock() {
  if (FoundClock == nullptr)
    FoundClock = reinterpret_cast<ClockFunction>(dlsym(RTLD_NEXT, "clock_gettime"));
  return FoundClock;
}

CreateFunction RealCreate() {
  if (FoundCreate == nullptr)
    FoundCreate = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
  return FoundCreate;
}

uint64_t Nanoseconds(const struct timespec& Time) {
  return static_cast<uint64_t>(Time.tv_sec) * 1000000000u + static_cast<uint64_t>(Time.tv_nsec);
}

uint64_t Microseconds(const struct timeval& Time) {
  return static_cast<uint64_t>(Time.tv_sec) * 1000000u + static_cast<uint64_t>(Time.tv_usec);
}

struct Start {
  void* (*Routine)(void*);
  void* Argument;
  uint32_t After;
};

void* Observed(void* Given) {
  const Start Begun = *static_cast<Start*>(Given);
  free(Given);
  StartedHere = true;
  void* const Result = Begun.Routine(Begun.Argument);
  struct timespec Now;
  if (RealClock()(CLOCK_MONOTONIC, &Now) == 0) {
    // The thread's own usage, read after its end was: what it cost the
    // kernel (sleeps, being made to give way, system time) over its routine.
    struct rusage Usage;
    const bool Used = getrusage(RUSAGE_THREAD, &Usage) == 0;
    const unsigned Slot = __atomic_fetch_add(&EndCount, 1, __ATOMIC_RELAXED);
    if (Slot < MaxEnds)
      Ends[Slot] = Used ? End{Begun.After,
                              Nanoseconds(Now),
                              true,
                              static_cast<uint64_t>(Usage.ru_nvcsw),
                              static_cast<uint64_t>(Usage.ru_nivcsw),
                              Microseconds(Usage.ru_utime),
                              Microseconds(Usage.ru_stime)}
                        : End{Begun.After, Nanoseconds(Now), false, 0, 0, 0, 0};
    else
      __atomic_store_n(&Overflowed, true, __ATOMIC_RELAXED);
  }
  return Result;
}

void WriteAll(const char* Text, size_t Length) {
  while (Length > 0) {
    const ssize_t Written = write(Output, Text, Length);
    if (Written <= 0)
      return; // record finds the block unfinished and says so
    Text += Written;
    Length -= static_cast<size_t>(Written);
  }
}

// Lines gathered into one buffer and written in few calls; in static
// storage, zero from the start, so that nothing runs to make it.
struct Buffer {
  char Text[65536];
  size_t Used;
};
Buffer Lines;

void Put(Buffer* Lines, const char* Format, unsigned long long First, unsigned long long Second) {
  if (Lines->Used > sizeof Lines->Text - 64) {
    WriteAll(Lines->Text, Lines->Used);
    Lines->Used = 0;
  }
  const int Length =
      snprintf(Lines->Text + Lines->Used, sizeof Lines->Text - Lines->Used, Format, First, Second);
  if (Length > 0)
    Lines->Used += static_cast<size_t>(Length);
}

// A descriptor number as record writes it, or -1.
long DescriptorIn(const char* Text, char** Rest) {
  const long Descriptor = strtol(Text, Rest, 10);
  return *Rest == Text || Descriptor < 3 || Descriptor > 1 << 20 ? -1 : Descriptor;
}

bool StillOutput() {
  struct stat Now;
  return getpid() == Loader && fstat(Output, &Now) == 0 && Now.st_dev == OutputDevice &&
         Now.st_ino == OutputInode;
}

// The variable holds the notes' descriptor, and after a space the one the
// loader read this library through when its path could not be named.
__attribute__((constructor)) void BeginObserving() {
  const char* const Named = getenv(LOCKBENCH_FINISH_OBSERVER_VARIABLE);
  if (Named == nullptr)
    return;
  char* Rest = nullptr;
  long Descriptor = DescriptorIn(Named, &Rest);
  if (*Rest == ' ') {
    char* Last = nullptr;
    const long Library = DescriptorIn(Rest + 1, &Last);
    if (Library >= 0 && *Last == '\0' && Library != Descriptor)
      close(static_cast<int>(Library));
    else
      Descriptor = -1;
  } else if (*Rest != '\0') {
    Descriptor = -1;
  }
  // Not passed on: a process this one starts is not the run.
  unsetenv(LOCKBENCH_FINISH_OBSERVER_VARIABLE);
  struct stat Status;
  if (Descriptor < 0 || fstat(static_cast<int>(Descriptor), &Status) != 0)
    return;
  const int Flags = fcntl(static_cast<int>(Descriptor), F_GETFD);
  if (Flags < 0 || fcntl(static_cast<int>(Descriptor), F_SETFD, Flags | FD_CLOEXEC) != 0)
    return;
  Output = static_cast<int>(Descriptor);
  OutputDevice = Status.st_dev;
  OutputInode = Status.st_ino;
  Loader = getpid();
  RealClock();
  RealCreate();
}

__attribute__((destructor)) void EndObserving() {
  if (Output < 0 || !StillOutput())
    return;
  Put(&Lines, LOCKBENCH_FINISH_OBSERVER_HEADER "\n", 0, 0);
  const unsigned Kept = ReadingCount < MaxReadings ? ReadingCount : MaxReadings;
  for (unsigned Index = 0; Index < Kept; ++Index)
    Put(&Lines, "clock %llu\n", Readings[Index], 0);
  const unsigned Count = EndCount < MaxEnds ? EndCount : MaxEnds;
  for (unsigned Index = 0; Index < Count; ++Index) {
    Put(&Lines, "end %llu %llu", Ends[Index].After, Ends[Index].At);
    if (Ends[Index].Used) {
      Put(&Lines, " %llu %llu", Ends[Index].Voluntary, Ends[Index].Involuntary);
      Put(&Lines, " %llu %llu", Ends[Index].UserMicros, Ends[Index].SystemMicros);
    }
    Put(&Lines, "\n", 0, 0);
  }
  Put(&Lines, __atomic_load_n(&Overflowed, __ATOMIC_RELAXED) ? "overflow\n" : "done\n", 0, 0);
  WriteAll(Lines.Text, Lines.Used);
  close(Output);
  Output = -1;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
clock_gettime(clockid_t Clock, struct timespec* Time) noexcept {
  const ClockFunction Real = RealClock();
  if (Real == nullptr)
    return -1;
  const int Result = Real(Clock, Time);
  if (Result == 0 && Clock == CLOCK_MONOTONIC && !StartedHere && Output >= 0) {
    if (ReadingCount < MaxReadings)
      Readings[ReadingCount] = Nanoseconds(*Time);
    else
      __atomic_store_n(&Overflowed, true, __ATOMIC_RELAXED);
    ++ReadingCount;
  }
  return Result;
}

extern "C" __attribute__((visibility("default"))) int
pthread_create(pthread_t* Thread, const pthread_attr_t* Attributes, void* (*Routine)(void*),
               void* Argument) noexcept {
  const CreateFunction Real = RealCreate();
  if (Real == nullptr)
    return EAGAIN;
  if (Output < 0)
    return Real(Thread, Attributes, Routine, Argument);
  Start* const Begun = static_cast<Start*>(malloc(sizeof(Start)));
  if (Begun == nullptr)
    return EAGAIN;
  *Begun = Start{Routine, Argument, ReadingCount};
  const int Result = Real(Thread, Attributes, Observed, Begun);
  if (Result != 0)
    free(Begun);
  return Result;
}
