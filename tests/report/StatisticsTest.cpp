#include "report/Statistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<double> Base = {100, 102, 98, 101, 99};

std::vector<double> Scaled(const std::vector<double>& Values, double Factor) {
  std::vector<double> Result;
  for (double Value : Values)
    Result.push_back(Value * Factor);
  return Result;
}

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

struct CellCase {
  const char* Name;
  std::vector<double> A;
  std::vector<double> B;
  double Ratio;
  Verdict Expected;
};

const CellCase CellCases[] = {
    {"IdenticalSamples", Base, Base, 1.0, Verdict::NoClearDifference},
    {"SlowerByHalfNoOverlap", Base, Scaled(Base, 1.5), 1.5, Verdict::Slower},
    {"TwiceAsFastNoOverlap", Base, Scaled(Base, 0.5), 0.5, Verdict::Faster},
    // Noisy samples whose medians differ but whose runs overlap.
    {"OverlappingNoise",
     {100, 150, 80, 120, 95},
     {110, 90, 140, 100, 125},
     1.1,
     Verdict::NoClearDifference},
    {"TwoRunsEachApart", {100, 101}, {200, 202}, 2.0, Verdict::Slower},
};

class CellComparison : public testing::TestWithParam<CellCase> {};

TEST_P(CellComparison, GivesTheRatioOfMediansAndAVerdict) {
  const CellCase& Case = GetParam();
  const std::optional<RatioEstimate> Estimate = CompareCell(Case.A, Case.B);
  ASSERT_TRUE(Estimate);
  EXPECT_DOUBLE_EQ(Estimate->Ratio, Case.Ratio);
  ASSERT_TRUE(Estimate->Confidence);
  EXPECT_LE(Estimate->Confidence->Low, Estimate->Ratio);
  EXPECT_GE(Estimate->Confidence->High, Estimate->Ratio);
  EXPECT_EQ(Judge(*Estimate->Confidence), Case.Expected)
      << Estimate->Confidence->Low << " .. " << Estimate->Confidence->High;
}

INSTANTIATE_TEST_SUITE_P(Cells, CellComparison, testing::ValuesIn(CellCases),
                         [](const testing::TestParamInfo<CellCase>& Info) {
                           return Info.param.Name;
                         });

TEST(Statistics, OneRunOnASideGivesNoInterval) {
  const std::optional<RatioEstimate> Estimate = CompareCell({100}, Base);
  ASSERT_TRUE(Estimate);
  EXPECT_EQ(Estimate->Ratio, 1.0);
  EXPECT_FALSE(Estimate->Confidence);
}

TEST(Statistics, NoRatioWithoutValuesOrWithZeroMilliseconds) {
  EXPECT_FALSE(CompareCell({}, Base));
  EXPECT_FALSE(CompareCell(Base, {}));
  EXPECT_FALSE(CompareCell({0, 0, 0}, Base));
}

TEST(Statistics, SameInputSameInterval) {
  const std::vector<double> A = {100, 150, 80, 120, 95};
  const std::vector<double> B = {110, 90, 140, 100, 125};
  const RatioEstimate First = *CompareCell(A, B);
  const RatioEstimate Second = *CompareCell(A, B);
  EXPECT_EQ(First.Confidence->Low, Second.Confidence->Low);
  EXPECT_EQ(First.Confidence->High, Second.Confidence->High);
}

// The geometric mean of a cell twice as slow and one twice as fast is 1;
// cells without a ratio are left out.
TEST(Statistics, GeometricMeanOverCells) {
  const std::optional<RatioEstimate> Mean = CompareCells(
      {{Base, Scaled(Base, 2)}, {Base, Scaled(Base, 0.5)}, {{0, 0}, Base}, {Base, {}}});
  ASSERT_TRUE(Mean);
  EXPECT_DOUBLE_EQ(Mean->Ratio, 1.0);
  ASSERT_TRUE(Mean->Confidence);
  EXPECT_LT(Mean->Confidence->Low, 1.0);
  EXPECT_GT(Mean->Confidence->High, 1.0);

  const std::optional<RatioEstimate> Slower =
      CompareCells({{Base, Scaled(Base, 1.2)}, {Base, Scaled(Base, 1.3)}});
  ASSERT_TRUE(Slower && Slower->Confidence);
  EXPECT_EQ(Judge(*Slower->Confidence), Verdict::Slower);
  EXPECT_FALSE(CompareCells({{{0}, Base}}));
}

} // namespace
