// The fixed run's shape, shared by lockbench and the report tool: for each
// row, the buffer length and the passes per worker.
// Every row gives a worker the same number of increments; the rows differ in
// how often the lock is taken and how much work is done while holding it.
#pragma once

#include <cstdint>

constexpr int ScheduleRows = 9;

// The largest number of workers in one measurement: each row is measured
// with 1 to MaxThreads.
constexpr int MaxThreads = 8;

// Parallel lists, read at the same index, in run order.
extern const std::int32_t ScheduleBufferSizes[ScheduleRows];
extern const std::int32_t SchedulePassCounts[ScheduleRows];

// The same table as text in the program's file, "lockbench schedule:" and
// then "<BufferSize>x<PassCount>" for each row, space-separated: a report
// does not name its schedule, and the report tool reads it from here without
// running the program. Kept through link-time optimisation although nothing
// reads it at run time.
extern const char ScheduleMark[];

// lockbench-trial's schedule is lockbench's with this many times fewer passes
// in every row: a run in seconds, to try the tools on.
constexpr std::int32_t TrialDivisor = 125;
