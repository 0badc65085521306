#include "CallTrace.h"

#include "common/RunState.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

extern "C" {
int __real_pthread_mutex_lock(pthread_mutex_t*);
int __real_pthread_mutex_unlock(pthread_mutex_t*);
int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int __real_pthread_join(pthread_t, void**);
int __real_sched_yield();
int __real_clock_gettime(clockid_t, timespec*);
}

namespace {

constexpr int NotTraced = -2;
thread_local int Role = NotTraced;

std::atomic<bool> Tracing{false};
std::atomic<bool> DriverMovedOn{false};
int WorkersCreated = 0;          // driver thread only
std::uint64_t ClockReadings = 0; // driver thread only

// Guards Events. A spin lock, not a mutex: pthread_mutex_lock is traced.
std::atomic_flag EventsBusy = ATOMIC_FLAG_INIT;
std::vector<Event> Events;

// The ordinary lock is a struct whose first and only member is the mutex.
bool IsBufferLock(const pthread_mutex_t* Mutex) {
  return static_cast<const void*>(Mutex) == static_cast<const void*>(&BufferLock);
}

bool Traced() {
  return Role != NotTraced && Tracing.load();
}

void Record(Call What, std::uint32_t Reading = 0) {
  const std::int32_t Arrived = WorkersArrived.load();
  while (EventsBusy.test_and_set(std::memory_order_acquire)) {
  }
  Events.push_back({Role, What, Arrived, Reading});
  EventsBusy.clear(std::memory_order_release);
}

// Any driver call but a thread start releases the workers held so far.
void Note(Call What, std::uint32_t Reading = 0) {
  Record(What, Reading);
  if (Role == DriverThread && What != Call::Create)
    DriverMovedOn.store(true);
}

struct HeldStart {
  void* (*Routine)(void*);
  void* Argument;
  int Position;
};

void* StartWhenReleased(void* Argument) {
  const HeldStart Start = *static_cast<HeldStart*>(Argument);
  delete static_cast<HeldStart*>(Argument);
  Role = Start.Position;
  // The hold ends when the driver moves on, or after a while for a driver
  // that never does (one that spins without a call), so the test ends.
  const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!DriverMovedOn.load() && std::chrono::steady_clock::now() < GiveUp)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  Record(Call::Start);
  return Start.Routine(Start.Argument);
}

} // namespace

void StartTrace() {
  Events.clear();
  WorkersCreated = 0;
  ClockReadings = 0;
  Role = DriverThread;
  Tracing.store(true);
}

std::vector<Event> StopTrace() {
  Tracing.store(false);
  Role = NotTraced;
  return Events;
}

extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* Mutex) {
  const bool Traces = IsBufferLock(Mutex) && Traced();
  if (Traces)
    Note(Call::Lock);
  const int Result = __real_pthread_mutex_lock(Mutex);
  if (Traces)
    Note(Call::Locked);
  return Result;
}

extern "C" int __wrap_pthread_mutex_unlock(pthread_mutex_t* Mutex) {
  if (IsBufferLock(Mutex) && Traced())
    Note(Call::Unlock);
  return __real_pthread_mutex_unlock(Mutex);
}

extern "C" int __wrap_pthread_create(pthread_t* Thread, const pthread_attr_t* Attributes,
                                     void* (*Routine)(void*), void* Argument) {
  if (!Traced())
    return __real_pthread_create(Thread, Attributes, Routine, Argument);
  DriverMovedOn.store(false);
  Note(Call::Create);
  auto* Held = new HeldStart{Routine, Argument, WorkersCreated++};
  const int Result = __real_pthread_create(Thread, Attributes, StartWhenReleased, Held);
  if (Result != 0)
    delete Held;
  return Result;
}

extern "C" int __wrap_pthread_join(pthread_t Thread, void** Result) {
  if (Traced())
    Note(Call::Join);
  return __real_pthread_join(Thread, Result);
}

extern "C" int __wrap_sched_yield() {
  if (Traced())
    Note(Call::Yield);
  return __real_sched_yield();
}

// The driver's readings step 300 ms at a time from 200 ms below 2^32, so the
// 32-bit millisecond count wraps between a measurement's two readings.
extern "C" int __wrap_clock_gettime(clockid_t Clock, timespec* Now) {
  if (!Traced() || Role != DriverThread)
    return __real_clock_gettime(Clock, Now);
  const std::uint64_t Milliseconds = (std::uint64_t{1} << 32) - 200 + 300 * ClockReadings++;
  Now->tv_sec = static_cast<time_t>(Milliseconds / 1000);
  Now->tv_nsec = static_cast<long>(Milliseconds % 1000) * 1000000L;
  Note(Call::Clock, static_cast<std::uint32_t>(Milliseconds));
  return 0;
}
