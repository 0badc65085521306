// lockbench-report html: one page that stands alone (no script, nothing
// fetched), text from files escaped, the verdicts written out as well as
// coloured, and the page replaced only whole.
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>

namespace {

using HtmlPage = Samples;

// Nothing to run and nothing to fetch: no script, no source or link outside
// the page (the SVG's namespaces are names, not fetches).
void ExpectSelfContained(const std::string& Html) {
  EXPECT_EQ(Html.find("<script"), std::string::npos);
  EXPECT_FALSE(std::regex_search(Html, std::regex(R"((src|href)\s*=\s*"(https?:|//))")));
  EXPECT_EQ(Html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(Html.find("</html>\n"), std::string::npos);
}

TEST_F(HtmlPage, SummaryOfARecordingWithItsFactsEscaped) {
  const std::string Path = Recording("a", 1.0, 3);
  WriteFile("a/machine.txt", "cpu: <b>Example</b> & co\nlogical_cpus: 2\n");
  const ProgramResult Result = Tool({"html", "-o", Directory + "/page.html", Path});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  const std::string Html = ReadBack("page.html");
  ExpectSelfContained(Html);
  EXPECT_NE(Html.find("&lt;b&gt;Example&lt;/b&gt; &amp; co"), std::string::npos);
  EXPECT_EQ(Html.find("<b>Example</b>"), std::string::npos);
  EXPECT_NE(Html.find("<h2>Spreads</h2>"), std::string::npos);
  EXPECT_NE(Html.find("<h2>How to read this</h2>"), std::string::npos);
}

// The answer first, under a title that names both programs; verdicts
// shaded as a heat map and written out, readable without colour.
TEST_F(HtmlPage, ComparisonWritesItsVerdictsOut) {
  const std::string A = Recording("a", 1.0, 7), B = Recording("b", 1.5, 7);
  const ProgramResult Result = Tool({"html", "-o", Directory + "/page.html", "--compare", A, B});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  const std::string Html = ReadBack("page.html");
  ExpectSelfContained(Html);
  EXPECT_NE(Html.find("<h1>lockbench: " + B + " / " + A + "</h1>"), std::string::npos);
  const std::size_t Answer =
      Html.find("<p class=\"answer\">" + B + " took longer than " + A + ": 1.500x [1.4");
  EXPECT_NE(Answer, std::string::npos);
  EXPECT_LT(Answer, Html.find("<h2>By worker count</h2>"));
  EXPECT_LT(Html.find("<h2>Per cell</h2>"), Html.find("<h2>How to read this</h2>"));
  EXPECT_NE(
      Html.find("<td class=\"slower\" style=\"background: hsl(0, 75%, 77%)\">1.500 slower</td>"),
      std::string::npos)
      << Html;
  EXPECT_NE(Html.find("1.500 <span class=\"interval\">[1.4"), std::string::npos);
}

// The heat map's shade, where a ratio is decided: red for slower, blue for
// faster, deeper the further from 1, full from twice or half on. An
// undecided ratio (too few runs, or the runs cannot tell) keeps its number
// on a pale ground, never its ratio's colour.
TEST_F(HtmlPage, HeatMapShadesOnlyWhatWasDecided) {
  const ProgramResult Result = Tool({"html", "-o", Directory + "/page.html", "--compare",
                                     Recording("a", 1.0, 7), Recording("b", 0.25, 7, 7)});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_NE(ReadBack("page.html")
                .find("<td class=\"faster\" style=\"background: hsl(215, 75%, 62%)\">0.250 "
                      "faster</td>"),
            std::string::npos);
  for (const auto& [A, B, Name] :
       {std::tuple(Recording("c", 1.0, 1), Recording("d", 0.25, 1), "one run a side"),
        std::tuple(Recording("e", 1.0, 3), Recording("f", 0.25, 3), "too few runs")}) {
    const ProgramResult Undecided =
        Tool({"html", "-o", Directory + "/undecided.html", "--compare", A, B});
    ASSERT_EQ(Undecided.ExitStatus, 0) << Undecided.Stderr;
    const std::string Html = ReadBack("undecided.html");
    EXPECT_EQ(Html.find("background: hsl("), std::string::npos) << Name;
    EXPECT_NE(Html.find("<td class=\"undecided\">0.250"), std::string::npos) << Name;
  }
}

TEST_F(HtmlPage, NeedsAnHtmlNameAndLeavesNoFileOnFailure) {
  EXPECT_EQ(Tool({"html", Recording("a", 1.0, 1)}).ExitStatus, 2);
  EXPECT_EQ(Tool({"html", "-o", Directory + "/page.txt", Recording("b", 1.0, 1)}).ExitStatus, 2);
  const ProgramResult Missing = Tool({"html", "-o", Directory + "/page.html", Directory + "/none"});
  EXPECT_EQ(Missing.ExitStatus, 2);
  EXPECT_NE(access((Directory + "/page.html").c_str(), F_OK), 0);
}

// Without gnuplot the page is written all the same, and says why it has no
// chart.
TEST_F(HtmlPage, WithoutGnuplotThePageSaysSo) {
  ProgramOptions Options;
  Options.Arguments = {"html", "-o", Directory + "/page.html", Recording("a", 1.0, 2)};
  Options.ExtraEnvironment = {"PATH=" + Directory};
  const ProgramResult Result = RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_NE(ReadBack("page.html").find("No chart: gnuplot not found"), std::string::npos);
  EXPECT_EQ(Result.Stdout.rfind(
                Directory + "/page.html: written without its chart: gnuplot not found", 0),
            0u)
      << Result.Stdout;
}

} // namespace
