// The mutex locks are the mutex they claim: pthread_mutexattr_settype and
// pthread_mutex_init are wrapped at link time, and the type the lock's mutex
// was made with is read back from the attributes it was given.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <vector>

namespace {

std::vector<int> TypesMade; // one per pthread_mutex_init: the type it was given

} // namespace

extern "C" {
int __real_pthread_mutex_init(pthread_mutex_t* Mutex, const pthread_mutexattr_t* Attributes);

int __wrap_pthread_mutex_init(pthread_mutex_t* Mutex, const pthread_mutexattr_t* Attributes) {
  int Type = PTHREAD_MUTEX_DEFAULT;
  if (Attributes != nullptr && pthread_mutexattr_gettype(Attributes, &Type) != 0)
    Type = -1;
  TypesMade.push_back(Type);
  return __real_pthread_mutex_init(Mutex, Attributes);
}
}

extern PlatformLock BufferLock;

namespace {

TEST(MutexLock, IsMadeWithItsType) {
  TypesMade.clear();
  InitialiseLock(&BufferLock);
  const std::vector<int> Made = TypesMade;
  DestroyLock(&BufferLock);
  ASSERT_EQ(Made.size(), 1u);
  EXPECT_EQ(Made[0], LOCKBENCH_MUTEX_TYPE);
}

} // namespace
