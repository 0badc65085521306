// The schedule a lockbench build runs, as the mark in its file says: record
// notes it in machine.txt, and readers take each row's pass count from it
// rather than guess from timings, which a loaded or fast machine moves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// (BufferSize, PassCount) per row, in run order.
using ScheduleTable = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The rows of the one schedule mark in a program's file Image, as the mark
// writes them ("256x4000000 512x2000000 ..."); empty when it holds none, or
// several that differ, or one that does not read as a schedule.
std::string FindScheduleMark(std::string_view Image);

// Reads a mark's rows; false for anything else (then *Rows is unchanged).
bool ParseSchedule(const std::string& Text, ScheduleTable* Rows);

// What record notes for a program whose file holds no mark.
extern const char NoScheduleMark[];
