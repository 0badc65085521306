// State shared by the driver and every worker for the length of a run.
#pragma once

#include "common/Schedule.h"
#include "platform/Platform.h"

#include <atomic>
#include <cstdint>

// One counter of the shared buffer. Unsigned, so that even a schedule that
// overran 32 bits would wrap instead of overflowing.
using Counter = std::uint32_t;

struct RunParameterSet {
  std::int32_t PassCount;  // passes each worker makes
  std::int32_t BufferSize; // counters incremented per pass
};

// Written by the driver only while no worker exists; workers read it without
// the lock, which the thread start that follows each write makes safe.
extern RunParameterSet RunParameters;

// Guards every counter and is the start gate of each measurement. Defined
// by the lock's own source file, which alone knows its type.
extern PlatformLock BufferLock;

// Workers of the current measurement that have reached the start gate. Each
// worker adds itself once, just before its first acquire; the driver reads the
// start clock only when all of them are there, so that thread start-up, which
// can take milliseconds on a busy machine, never counts as lock traffic.
extern std::atomic<std::int32_t> WorkersArrived;
