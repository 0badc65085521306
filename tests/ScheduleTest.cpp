// The real schedule, pinned: nothing in a report shows PassCount, so a row
// whose passes were changed would only show as figures too small or large.
#include "common/Schedule.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Schedule, NineRowsOfTheSameWork) {
  const std::int32_t BufferSizes[ScheduleRows] = {256,  512,   1024,  2048, 4096,
                                                  8192, 16384, 32768, 65536};
  for (int Row = 0; Row < ScheduleRows; ++Row) {
    EXPECT_EQ(ScheduleBufferSizes[Row], BufferSizes[Row]) << "row " << Row;
    // Every row gives a worker the same number of increments.
    EXPECT_EQ(std::int64_t{ScheduleBufferSizes[Row]} * SchedulePassCounts[Row], 1024000000)
        << "row " << Row;
  }
}

} // namespace
