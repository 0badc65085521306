#include "common/RunState.h"

RunParameterSet RunParameters;
PlatformLock BufferLock;
std::atomic<std::int32_t> WorkersArrived{0};
