// A record of the platform calls one measurement makes, in the order they
// happened, taken by link-time stand-ins (ld --wrap) for the POSIX calls
// behind the platform layer. Only the thread that calls StartTrace and the
// threads it creates while tracing are recorded; every other call goes
// straight to the real function. The driver's clock is a fake one.
#pragma once

#include <cstdint>
#include <vector>

enum class Call {
  Start,  // a worker's routine is about to run
  Lock,   // an acquire of BufferLock is requested
  Locked, // ... and has returned with the lock held
  Unlock, // a release of BufferLock, recorded before it happens
  Create, // a thread start
  Join,   // a wait for one thread
  Yield,  // a yield of the time slice
  Clock,  // a clock reading
};

constexpr int DriverThread = -1; // Event::Thread of the tracing thread

struct Event {
  int Thread; // DriverThread, or a worker's 0-based position in creation order
  Call What;
  std::int32_t Arrived;  // WorkersArrived when the call was made
  std::uint32_t Reading; // Clock: the reading in milliseconds
};

// Starts recording on this thread, which counts as the driver. New workers
// are held before their routine until the driver makes a call other than a
// thread start, so that a driver that does not wait for them is seen not to.
void StartTrace();
std::vector<Event> StopTrace();
