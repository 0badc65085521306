// Link-time stand-ins (ld --wrap) for the calls the driver and the workers
// can see fail. LOCKBENCH_FAIL_<CALL>=N fails the Nth such call of the run
// (counted over all threads); every other call goes to the real function.
#include <pthread.h>
#include <time.h>

#include "FailOnCue.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
void* __real_calloc(std::size_t, std::size_t);
int __real_pthread_mutex_init(pthread_mutex_t*, const pthread_mutexattr_t*);
int __real_pthread_mutex_lock(pthread_mutex_t*);
int __real_pthread_mutex_unlock(pthread_mutex_t*);
int __real_pthread_join(pthread_t, void**);
int __real_clock_gettime(clockid_t, timespec*);
}

namespace {

std::atomic<long> ThreadStarts{0};
std::atomic<long> Allocations{0};
std::atomic<long> LockInitialisations{0};
std::atomic<long> Locks{0};
std::atomic<long> Unlocks{0};
std::atomic<long> Joins{0};
std::atomic<long> ClockReadings{0};

} // namespace

extern "C" int __wrap_pthread_create(pthread_t* Thread, const pthread_attr_t* Attributes,
                                     void* (*Routine)(void*), void* Argument) {
  if (IsFailingCall("LOCKBENCH_FAIL_THREAD_START", &ThreadStarts))
    return EAGAIN;
  return __real_pthread_create(Thread, Attributes, Routine, Argument);
}

extern "C" void* __wrap_calloc(std::size_t Count, std::size_t Size) {
  if (IsFailingCall("LOCKBENCH_FAIL_ALLOCATION", &Allocations))
    return nullptr;
  return __real_calloc(Count, Size);
}

extern "C" int __wrap_pthread_mutex_init(pthread_mutex_t* Mutex,
                                         const pthread_mutexattr_t* Attributes) {
  if (IsFailingCall("LOCKBENCH_FAIL_LOCK_INIT", &LockInitialisations))
    return ENOMEM;
  return __real_pthread_mutex_init(Mutex, Attributes);
}

extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* Mutex) {
  if (IsFailingCall("LOCKBENCH_FAIL_LOCK", &Locks))
    return EINVAL;
  return __real_pthread_mutex_lock(Mutex);
}

extern "C" int __wrap_pthread_mutex_unlock(pthread_mutex_t* Mutex) {
  if (IsFailingCall("LOCKBENCH_FAIL_UNLOCK", &Unlocks))
    return EPERM;
  return __real_pthread_mutex_unlock(Mutex);
}

// Fails without waiting: the worker goes on running, as after a real failure.
extern "C" int __wrap_pthread_join(pthread_t Thread, void** Result) {
  if (IsFailingCall("LOCKBENCH_FAIL_JOIN", &Joins))
    return ESRCH;
  return __real_pthread_join(Thread, Result);
}

extern "C" int __wrap_clock_gettime(clockid_t Clock, timespec* Now) {
  if (IsFailingCall("LOCKBENCH_FAIL_CLOCK", &ClockReadings)) {
    errno = EINVAL;
    return -1;
  }
  return __real_clock_gettime(Clock, Now);
}
