#include "report/stats/Statistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Statistics, MedianAndSpreadOfKnownSamples) {
  EXPECT_EQ(*Median({3, 1, 2}), 2);
  EXPECT_EQ(*Median({4, 1, 3, 2}), 2.5);
  EXPECT_FALSE(Median({}));
  EXPECT_EQ(*RelativeSpread({90, 100, 110}), 0.1);
  EXPECT_EQ(*RelativeSpread({100, 100, 100}), 0);
  // One outlier moves neither the median nor the spread much.
  EXPECT_EQ(*RelativeSpread({100, 100, 100, 100, 400}), 0);
  EXPECT_FALSE(RelativeSpread({0, 0}));
}

} // namespace
