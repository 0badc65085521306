// The arithmetic of the summary and the comparison of lone reports, on
// reports whose answers are known: the contention factors (the cost of
// contention, work overlapped outside the lock, Elapsed(1) of 0), the plain
// geometric means of ratios, missing cells and cells of 0 ms.
#include "report/views/Tables.h"
#include "report/views/RatioText.h"
#include "report/views/Views.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Report MakeReport(std::vector<std::vector<std::uint32_t>> Cells, bool Complete = true,
                  const std::string& Stopped = "") {
  Report Result;
  std::int32_t BufferSize = 256, PassCount = 4000000;
  for (auto& Row : Cells) {
    Result.Rows.push_back({BufferSize, PassCount, Row});
    BufferSize *= 2;
    PassCount /= 2;
  }
  Result.Complete = Complete;
  Result.Stopped = Stopped;
  return Result;
}

TEST(FormatCsv, OneLinePerMeasurementWithPassCount) {
  EXPECT_EQ(FormatCsv(SampleOf(MakeReport({{10, 20}, {30}}, false), "run.txt")),
            "buffer_size,pass_count,threads,elapsed_ms\n"
            "256,4000000,1,10\n"
            "256,4000000,2,20\n"
            "512,2000000,1,30\n");
}

TEST(FormatSummary, TableWithFactorsAndIncompleteNote) {
  const std::string Text = FormatSummary(SampleOf(
      MakeReport({{100, 300, 150, 400, 1000, 600, 700, 800}, {0, 50, 60}}, false,
                 "incomplete run: stopped at BufferSize=512, NumThread=4 (line 13 is cut off)"),
      "run.txt"));
  EXPECT_EQ(
      Text,
      "Elapsed milliseconds by thread count; contention factor x<N> = Elapsed(N) / (N * "
      "Elapsed(1)):\n"
      "1: the lock serialised the work at no extra cost; above 1: what contention cost; below\n"
      "1: the workers' yields, outside the lock, overlapped another's hold.\n"
      "\n"
      " BufferSize  PassCount     N=1     N=2     N=3     N=4     N=5     N=6     N=7     N=8  |"
      "    x2    x3    x4    x5    x6    x7    x8\n"
      "        256    4000000     100     300     150     400    1000     600     700     800  |"
      "  1.50  0.50  1.00  2.00  1.00  1.00  1.00\n"
      "        512    2000000       0      50      60       -       -       -       -       -  |"
      "     -     -     -     -     -     -     -\n"
      "\n"
      "PassCount is a guess from the timings, read as lockbench's own schedule: a report does "
      "not name its schedule, and no recording around it notes its program's.\n"
      "\n"
      "incomplete run: stopped at BufferSize=512, NumThread=4 (line 13 is cut off); - marks a "
      "measurement the report does not hold\n");
}

// An interval that leaves out 1 has a verdict beside it: none of its ends
// may read as 1.000.
TEST(BoundsText, AnEndNearOneShowsWhichSideItIsOn) {
  const struct {
    double Low, High;
    const char* Shown;
  } Cases[] = {
      {1.0004, 1.2, "[1.0004, 1.200]"},
      {0.8, 0.99996, "[0.800, 0.99996]"},
      {1.00000004, 1.5, "[1.00000004, 1.500]"},
      {0.9996, 1.2, "[1.000, 1.200]"}, // holds 1: no verdict, nothing to show
      {0.5, 0.75, "[0.500, 0.750]"},
      {0.1, 2, "[too wide]"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(BoundsText(Ratio{1, Interval{Case.Low, Case.High}}), Case.Shown) << Case.Low;
}

TEST(FormatComparison, RatiosMeansAndMissingCells) {
  const Report A =
      MakeReport({{100, 100, 100, 100, 100, 100, 100, 100}, {10, 10}}, false, "A stopped");
  const Report B =
      MakeReport({{200, 50, 400, 25, 100, 100, 100, 100}, {20, 0, 7}}, false, "B stopped");
  const Sample SideA = SampleOf(A, "a.txt"), SideB = SampleOf(B, "b.txt");
  const std::string Text = FormatComparison(SideA, SideB, CompareSamples(SideA, SideB), false);
  EXPECT_NE(Text.find("A: a.txt\nB: b.txt\n"), std::string::npos) << Text;
  // Row 256: 2 x 0.5 x 4 x 0.25 x 1 x 1 x 1 x 1 has a geometric mean of 1.
  EXPECT_NE(Text.find("        256    2.000    0.500    4.000    0.250    1.000    1.000    1.000  "
                      "  1.000    1.000\n"),
            std::string::npos)
      << Text;
  // Row 512: one ratio; 0 ms in B has none; the rest are not in both.
  EXPECT_NE(Text.find("        512    2.000      n/a  missing  missing  missing  missing  missing  "
                      "missing    2.000\n"),
            std::string::npos)
      << Text;
  // Nine ratios: eight of product 1, and 2.
  EXPECT_NE(Text.find("overall geometric mean: 1.080 over 9 cells\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("A: A stopped\nB: B stopped\n"), std::string::npos) << Text;
}

} // namespace
