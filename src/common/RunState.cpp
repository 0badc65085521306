/*
 * Defines the run parameters and the gate's arrival count; each lock's source defines BufferLock.
 */
#include "common/RunState.h"

RunParameterSet RunParameters;
// Each measurement stores zero here again before starting its workers.
std::atomic<std::int32_t> WorkersArrived{0};
