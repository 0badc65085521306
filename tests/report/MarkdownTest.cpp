// lockbench-report markdown: tables a Markdown renderer reads as tables
// (every row with its header's cells), the machine's facts, the verdicts,
// and text from files that cannot break out of its cell.
#include "ToolFixture.h"

#include "report/views/RatioText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The unescaped '|' in Line.
std::size_t Bars(const std::string& Line) {
  std::size_t Count = 0;
  for (std::size_t Index = 0; Index < Line.size(); ++Index)
    Count += Line[Index] == '|' && (Index == 0 || Line[Index - 1] != '\\');
  return Count;
}

// Each table as its lines: a run of lines starting with '|'.
std::vector<std::vector<std::string>> Tables(const std::string& Text) {
  std::vector<std::vector<std::string>> Found;
  bool Inside = false;
  for (const std::string& Line : SplitLines(Text)) {
    const bool Row = !Line.empty() && Line[0] == '|';
    if (Row && !Inside)
      Found.emplace_back();
    if (Row)
      Found.back().push_back(Line);
    Inside = Row;
  }
  return Found;
}

// Every table: a header, an alignment line, then rows of as many cells, and
// a blank line before it, as GitHub wants.
void ExpectWellFormed(const std::string& Text) {
  for (const auto& Table : Tables(Text)) {
    ASSERT_GE(Table.size(), 2u) << Text;
    EXPECT_EQ(Table[1].find_first_not_of("|-: "), std::string::npos) << Table[1];
    for (const std::string& Line : Table)
      EXPECT_EQ(Bars(Line), Bars(Table[0])) << Line;
    const std::size_t At = Text.find(Table[0]);
    EXPECT_TRUE(At >= 2 && Text.compare(At - 2, 2, "\n\n") == 0) << Table[0];
  }
}

TEST_F(Samples, MarkdownSummaryOfARecording) {
  const std::string Path = Recording("a", 1.0, 3);
  WriteFile("a/machine.txt", "cpu: Example | with a bar\nlogical_cpus: 2\n");
  const ProgramResult Result = Tool({"markdown", Path});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  ExpectWellFormed(Result.Stdout);
  EXPECT_EQ(Result.Stdout.rfind("### lockbench: " + Path + " (3 runs)\n", 0), 0u) << Result.Stdout;
  EXPECT_NE(Result.Stdout.find("| `cpu` | Example \\| with a bar |\n"), std::string::npos)
      << Result.Stdout;
  const auto Found = Tables(Result.Stdout);
  ASSERT_EQ(Found.size(), 2u);
  EXPECT_EQ(Found[1].size(), 2u + 9u); // header, alignment, nine rows
  EXPECT_EQ(Found[1][2].rfind("| 256 | 1010 | 1020 |", 0), 0u) << Found[1][2];
}

// A name or fact that spells an entity is shown as written, not as the
// character the entity stands for.
TEST_F(Samples, MarkdownShowsEntitiesAsWritten) {
  const std::string Path = Recording("a&amp;b", 1.0, 3);
  WriteFile("a&amp;b/machine.txt", "cpu: x &#60; y\nlogical_cpus: 2\n");
  const ProgramResult Result = Tool({"markdown", Path});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_NE(Result.Stdout.find("a\\&amp;b (3 runs)"), std::string::npos) << Result.Stdout;
  EXPECT_NE(Result.Stdout.find("| `cpu` | x \\&#60; y |\n"), std::string::npos) << Result.Stdout;
}

TEST_F(Samples, MarkdownComparisonCarriesTheVerdicts) {
  const ProgramResult Result =
      Tool({"markdown", "--compare", Recording("a", 1.0, 7), Recording("b", 1.5, 7)});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  ExpectWellFormed(Result.Stdout);
  EXPECT_NE(Result.Stdout.find("**1.500** ["), std::string::npos) << Result.Stdout;
  EXPECT_NE(Result.Stdout.find("slower, machine and program\n"), std::string::npos);
  EXPECT_NE(Result.Stdout.find("| 256 | 1.500 ▲ **slower** |"), std::string::npos) << Result.Stdout;
  EXPECT_EQ(Result.Stdout.find("Too few runs"), std::string::npos);
}

TEST_F(Samples, MarkdownComparisonSaysWhatTheRunsAreTooFewFor) {
  const ProgramResult Result = Tool({"markdown", "-a", WriteFile("a.txt", ScaledReport(1.0, 0)),
                                     "-b", WriteFile("b.txt", ScaledReport(2.0, 0))});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  ExpectWellFormed(Result.Stdout);
  EXPECT_NE(Result.Stdout.find("not judged"), std::string::npos) << Result.Stdout;
  EXPECT_NE(Result.Stdout.find("Too few runs for a verdict"), std::string::npos);
  EXPECT_EQ(Result.Stdout.find("**slower**"), std::string::npos);
}

TEST_F(ReportTool, MarkdownOfOneReport) {
  const ProgramResult Result = Tool({"markdown", WriteFile("run.txt", CompleteReport)});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  ExpectWellFormed(Result.Stdout);
  EXPECT_EQ(Tables(Result.Stdout).size(), 1u) << Result.Stdout; // no facts to show
  EXPECT_NE(Result.Stdout.find("Elapsed milliseconds.\n"), std::string::npos);
}

} // namespace

namespace {

// Two recordings made apart: the note says how far apart, each date read
// with its own UTC offset.
TEST(DriftNotes, SayHowFarApartWithEachOffset) {
  struct {
    const char *DateA, *DateB, *Apart;
  } const Cases[] = {
      {"2026-12-13T10:00:00+0200", "2026-12-13T08:30:00+0000", "; 30 minutes apart)"},
      {"2026-12-13T08:00:00-0130", "2026-12-13T09:45:00+0000", "; 15 minutes apart)"},
      {"2026-12-12T22:00:00+0000", "2026-12-13T04:00:00+0000", "; 6.0 hours apart)"},
      {"2026-12-01T00:00:00+0000", "2026-12-13T12:00:00+0000", "; 12.5 days apart)"},
      {"2026-12-13T10:00:00", "2026-12-13T08:30:00+0000", "+0000)"},
  };
  for (const auto& Case : Cases) {
    Sample A, B;
    A.Machine = {{"date", Case.DateA}};
    B.Machine = {{"date", Case.DateB}};
    const std::string Note = DriftNote(A, B);
    EXPECT_NE(Note.find(Case.Apart), std::string::npos) << Case.DateA << ": " << Note;
  }
}

} // namespace
