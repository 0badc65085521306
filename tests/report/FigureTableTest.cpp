// A figure is declared once: a figure made here, which no view names, shows
// in the summary, the CSV, the JSON and every comparison, judged under the
// one 5 %, as soon as it is in the table.
#include "ToolFixture.h"

#include "report/figures/Figure.h"
#include "report/read/Sample.h"
#include "report/stats/Comparison.h"
#include "report/views/BenchmarkJson.h"
#include "report/views/Html.h"
#include "report/views/Markdown.h"
#include "report/views/Tables.h"
#include "report/views/Views.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every run "has" it, except a run named run-2.txt on a side of two
// programs, below, to show what a comparison says of a figure some runs lack.
bool Kept(const Sample& Runs, std::size_t Run) {
  return Runs.RunNames[Run].find("lacking") == std::string::npos;
}

const FigureSource TestSource = {
    "Test source", "not made",
    "the test figure is not compared: these runs lack it: ", &Sample::CpuMissing, Kept};

// Twice the cell's elapsed milliseconds: a figure whose every value the test
// can work out from the reports.
std::optional<double> Twice(const Sample& Runs, std::size_t Run, std::size_t Cell) {
  const std::vector<ReportRow>& Rows = Runs.Runs[Run].Rows;
  const std::size_t Row = Cell / MaxThreads, Place = Cell % MaxThreads;
  if (!Kept(Runs, Run) || Row >= Rows.size() || Place >= Rows[Row].Elapsed.size())
    return std::nullopt;
  return 2.0 * Rows[Row].Elapsed[Place];
}

const Figure TestFigure = {"Test figure",
                           "the test figure",
                           "test_ms",
                           "%.1f",
                           "test_counter",
                           false,
                           &TestSource,
                           Twice,
                           "\nTest figure: twice the elapsed milliseconds.\n\n",
                           Twice,
                           "%.0f",
                           "B's test figure over A's",
                           "test B/A",
                           "test B/A: twice the elapsed time's ratio."};

// The test figure declared for the life of the test, after the others.
class Declared : public Samples {
protected:
  void SetUp() override {
    Samples::SetUp();
    FigureTable().push_back(&TestFigure);
  }
  void TearDown() override {
    FigureTable().pop_back();
    Samples::TearDown();
  }

  Sample Read(const std::string& Path) {
    Sample Result;
    EXPECT_TRUE(ReadSample({Path}, &Result)) << Path;
    return Result;
  }
};

TEST_F(Declared, TheSummaryCsvAndJsonShowIt) {
  const Sample Runs = Read(Recording("a", 1.0, 3));
  const std::string Summary = FormatSummary(Runs);
  const std::size_t Table = Summary.find("\nTest figure: twice the elapsed milliseconds.\n\n");
  ASSERT_NE(Table, std::string::npos) << Summary;
  // Its first row: the median of twice each run's milliseconds, cell by cell.
  std::string FirstRow = PadLeft("256", 11);
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
    std::vector<double> Twice;
    for (double Value : CellValues(Runs, 0, NumThread))
      Twice.push_back(2 * Value);
    std::sort(Twice.begin(), Twice.end());
    FirstRow += PadLeft(FormatNumber("%.0f", Twice[1]), 9);
  }
  EXPECT_NE(Summary.find(FirstRow + "\n", Table), std::string::npos) << FirstRow << "\n" << Summary;

  const std::vector<std::string> Lines = SplitLines(FormatCsv(Runs));
  ASSERT_GT(Lines.size(), 1u);
  EXPECT_EQ(Lines[0], "run,buffer_size,pass_count,threads,elapsed_ms,test_ms");
  for (std::size_t Line = 1; Line < Lines.size(); ++Line) {
    const std::size_t Last = Lines[Line].rfind(',');
    const std::size_t Before = Lines[Line].rfind(',', Last - 1);
    EXPECT_EQ(Lines[Line].substr(Last + 1),
              FormatNumber("%.1f", 2 * std::stod(Lines[Line].substr(Before + 1))))
        << Lines[Line];
  }

  const nlohmann::json Document = nlohmann::json::parse(FormatBenchmarkJson(Runs, "test"));
  std::size_t Repetitions = 0;
  for (const nlohmann::json& Entry : Document["benchmarks"])
    if (Entry["run_type"] == "iteration") {
      ASSERT_TRUE(Entry.contains("test_counter")) << Entry.dump();
      EXPECT_DOUBLE_EQ(Entry["test_counter"].get<double>(), 2 * Entry["real_time"].get<double>());
      ++Repetitions;
    }
  EXPECT_EQ(Repetitions, 3u * ScheduleRows * MaxThreads);
}

// B 1.5 times slower everywhere: elapsed time's overall verdict passes a
// share of its level on, and the test figure, twice the elapsed time, is
// judged higher with it in every view; it has its column in compare's table.
TEST_F(Declared, EveryComparisonJudgesIt) {
  const std::string Together = ProgramsRecording({1.0, 1.5});
  const Sample A = Read(Together + "/1-p1"), B = Read(Together + "/2-p2");
  const Comparison Result = CompareSamples(A, B);
  const Comparison* Judged = JudgedFigure(Result, TestFigure);
  ASSERT_NE(Judged, nullptr);
  EXPECT_EQ(Result.Overall.Said, Verdict::Slower);
  EXPECT_EQ(Judged->Overall.Said, Verdict::Slower);
  EXPECT_NEAR(Judged->OverallLevel, PassedToOthers * OverallLevel * OtherOverallShare, 1e-12);

  const std::string Text = FormatComparison(A, B, Result, true);
  EXPECT_NE(Text.find("test B/A  verdict\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("\ntest figure, overall: "), std::string::npos) << Text;
  EXPECT_NE(Text.find(", higher\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("any of the 2 figures"), std::string::npos) << Text;
  EXPECT_NE(Text.find("test B/A: twice the elapsed time's ratio.\n"), std::string::npos) << Text;

  const std::string Markdown = MarkdownComparison(A, B, Result);
  const std::size_t Section = Markdown.find("\n**Test figure**: B's test figure over A's, judged "
                                            "the same way: overall ");
  ASSERT_NE(Section, std::string::npos) << Markdown;
  EXPECT_NE(Markdown.find("| 256 |", Section), std::string::npos) << Markdown;
  EXPECT_NE(Markdown.find("**higher**", Section), std::string::npos) << Markdown;

  const std::string Page = HtmlComparisonPage(A, B, Result, "", "");
  const std::size_t Heat = Page.find("<h2>Test figure</h2>\n<p>B's test figure over A's");
  ASSERT_NE(Heat, std::string::npos) << Page;
  EXPECT_NE(Page.find("Red: B's is higher, blue: lower.</p>\n<table>", Heat), std::string::npos)
      << Page.substr(Heat, 400);
  EXPECT_NE(Page.find(" higher</td>", Heat), std::string::npos) << Page.substr(Heat, 2000);
}

// A side some of whose runs lack the figure's source: it is not compared,
// and every view says which runs lack it.
TEST_F(Declared, RunsThatLackItAreNamed) {
  const Sample A = Read(Recording("a", 1.0, 5));
  Sample B = Read(Recording("b", 1.5, 5, 5));
  B.RunNames[1] = "lacking-run-2.txt";
  const Comparison Result = CompareSamples(A, B);
  EXPECT_EQ(JudgedFigure(Result, TestFigure), nullptr);
  const std::string Note =
      "the test figure is not compared: these runs lack it: B lacking-run-2.txt";
  EXPECT_NE(FormatComparison(A, B, Result, true).find(Note), std::string::npos);
  EXPECT_NE(MarkdownComparison(A, B, Result).find("\n**Test source**: " + Note + ".\n"),
            std::string::npos);
  EXPECT_NE(HtmlComparisonPage(A, B, Result, "", "").find("<h2>Test source</h2>\n<p>" + Note),
            std::string::npos);
}

} // namespace
