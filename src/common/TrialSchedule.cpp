#include "common/Schedule.h"

// lockbench's own rows with a 125th of the passes, so that a whole run takes
// seconds: for trying the tools, not for figures to keep. 125 divides every
// row's count, so each row still gives a worker the same work.
const std::int32_t ScheduleBufferSizes[ScheduleRows] = {256,  512,   1024,  2048, 4096,
                                                        8192, 16384, 32768, 65536};
const std::int32_t SchedulePassCounts[ScheduleRows] = {32000, 16000, 8000, 4000, 2000,
                                                       1000,  500,   250,  125};
[[gnu::used]] extern const char ScheduleMark[] =
    "lockbench schedule: 256x32000 512x16000 1024x8000 2048x4000 4096x2000 "
    "8192x1000 16384x500 32768x250 65536x125";
