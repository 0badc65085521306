// Repeated runs: recording them, and reading several as one sample.
#include "../RunProgram.h"
#include "ReportFixtures.h"
#include "ToolFixture.h"

#include "report/recording/CpuFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct GateCase {
  const char* Name;
  double Factor;     // B's cells over A's
  const char* Limit; // --fail-above
  int ExitStatus;
  const char* Verdict; // the overall verdict printed
};

const GateCase GateCases[] = {
    {"SameRunsPass", 1.0, "5", 0, "undecided"},
    {"TwentyPercentSlowerFailsAtTen", 1.2, "10", 1, "slower"},
    {"TwentyPercentSlowerPassesAtThirty", 1.2, "30", 0, "slower"},
    // Above a 19.9 % limit by its ratio, but runs scattering by 1 % cannot show it.
    {"LimitInsideTheRunsScatter", 1.2, "19.9", 0, "slower"},
    {"FasterPasses", 0.8, "0", 0, "faster"},
};

class RegressionGate : public Samples, public testing::WithParamInterface<GateCase> {};

// compare --fail-above turns the comparison into a gate: 1 only when B is
// shown slower than A by more than the limit.
TEST_P(RegressionGate, ExitStatusFollowsTheOverallTest) {
  const GateCase& Case = GetParam();
  const ProgramResult Result = Tool({"compare", "--fail-above", Case.Limit, Recording("a", 1.0, 5),
                                     Recording("b", Case.Factor, 5, 5)});
  EXPECT_EQ(Result.ExitStatus, Case.ExitStatus) << Result.Stderr;
  EXPECT_NE(Result.Stdout.find("\noverall, the geometric mean of 72 cells' ratios, each alike: "),
            std::string::npos)
      << Result.Stdout;
  // Two recordings made apart: the verdict is of machine and program.
  EXPECT_NE(Result.Stdout.find(std::string(", ") + Case.Verdict +
                               ", machine and program (5 runs and 5 runs)\n"),
            std::string::npos)
      << Result.Stdout;
  EXPECT_NE(Result.Stderr.find("compare --fail-above: the sides were not recorded together"),
            std::string::npos)
      << Result.Stderr;
  // Said in the gate's own output too, which is what a CI log keeps, and in
  // the sentence it opens and closes with.
  EXPECT_NE(Result.Stdout.find("\nNote: the sides were not recorded together"), std::string::npos);
  EXPECT_NE(Result.Stdout.substr(0, Result.Stdout.find("\n\n")).find("machine and program"),
            std::string::npos)
      << Result.Stdout.substr(0, Result.Stdout.find("\n\n"));
}

INSTANTIATE_TEST_SUITE_P(Compare, RegressionGate, testing::ValuesIn(GateCases),
                         [](const testing::TestParamInfo<GateCase>& Info) {
                           return Info.param.Name;
                         });

TEST_F(Samples, CompareShowsEveryCellWithItsIntervalAndTheMachines) {
  const ProgramResult Result = Tool({"compare", Recording("a", 1.0, 7), Recording("b", 1.5, 7)});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  // BufferSize 256 with one thread: the geometric means of seven runs.
  EXPECT_NE(
      Result.Stdout.find("        256   1     1011     1517   1.500    [1.485, 1.515]  slower\n"),
      std::string::npos)
      << Result.Stdout;
  // A row's milliseconds are its cells' geometric mean, so that B's over A's is its ratio.
  EXPECT_NE(
      Result.Stdout.find("        256 row     1046     1569   1.500    [1.481, 1.519]  slower\n"),
      std::string::npos)
      << Result.Stdout;
  EXPECT_NE(Result.Stdout.find("        all   8"), std::string::npos);
  EXPECT_NE(Result.Stdout.find("cells: 0 faster, 72 slower\n"), std::string::npos);
  EXPECT_EQ(Result.Stdout.find("Too few runs"), std::string::npos);
  EXPECT_NE(Result.Stdout.find("  cpu: Example a | Example b\n"), std::string::npos);
}

// The comparison opens with its answer, verdict first, and closes with the
// same; how to read it is a few lines, and promises no error rate for sides
// recorded apart.
TEST_F(Samples, TheComparisonOpensAndClosesWithItsAnswer) {
  const std::string A = Directory + "/rec/1-p1", B = Directory + "/rec/2-p2";
  // Processor time for every run of both, B's half again A's.
  const auto WithCpu = [&]() {
    for (const auto& [Folder, Factor] : {std::pair(A, 1.0), std::pair(B, 1.5)})
      for (int Run = 1; Run <= 5; ++Run) {
        CpuReadings Readings;
        for (int Line = 1; Line <= 81; ++Line)
          Readings.ByLine.push_back(0.01 * Factor * Line * (1 + 0.001 * Run));
        std::ofstream(Folder + "/run-" + std::to_string(Run) + ".cpu") << FormatCpuFile(Readings);
      }
  };
  const struct {
    const char* Name;
    std::function<std::vector<std::string>()> Sides; // made when the case runs
    std::string Opens;
    const char* Promise; // in How to read this
  } Cases[] = {
      {"decided",
       [&] {
         return std::vector<std::string>{ProgramsRecording({1.0, 1.5})};
       },
       B + " took longer than " + A + ": 1.500x [1.4", "at most once in 20 comparisons."},
      {"undecided",
       [&] {
         return std::vector<std::string>{ProgramsRecording({1.0, 1.0})};
       },
       "undecided: the runs cannot tell " + B + " from " + A + " (B/A 1.00", "at most once in 20"},
      {"recorded apart",
       [&] {
         return std::vector<std::string>{Recording("a", 1.0, 7), Recording("b", 1.5, 7)};
       },
       Directory + "/b took longer than " + Directory + "/a: 1.500x [1.4",
       "no error rate covers that"},
      {"with processor time",
       [&] {
         const std::string Made = ProgramsRecording({1.0, 1.5});
         WithCpu();
         return std::vector<std::string>{Made};
       },
       B + " took longer than " + A + ": 1.500x [1.4",
       "anywhere in this output, on any of the 2 figures, at most once in 20 comparisons; the "
       "other figures are judged only once elapsed time has an overall verdict"},
  };
  for (const auto& Case : Cases) {
    std::system(("rm -rf '" + Directory + "/rec'").c_str());
    std::vector<std::string> Arguments = {"compare"};
    for (const std::string& Side : Case.Sides())
      Arguments.push_back(Side);
    const ProgramResult Result = Tool(Arguments);
    ASSERT_EQ(Result.ExitStatus, 0) << Case.Name << ": " << Result.Stderr;
    const std::string& Text = Result.Stdout;
    const std::string First = Text.substr(0, Text.find("\n\n") + 1);
    const std::string Last = Text.substr(Text.rfind("\n\n") + 2);
    std::string Unwrapped = First;
    std::replace(Unwrapped.begin(), Unwrapped.end(), '\n', ' ');
    EXPECT_EQ(Unwrapped.rfind(Case.Opens, 0), 0u) << Case.Name << ": " << First;
    EXPECT_EQ(First, Last) << Case.Name;
    std::string Reading = Text.substr(Text.find("How to read this: "));
    std::replace(Reading.begin(), Reading.end(), '\n', ' ');
    EXPECT_NE(Reading.find(Case.Promise), std::string::npos) << Case.Name << ": " << Reading;
    EXPECT_EQ(Reading.find("max-T"), std::string::npos) << Case.Name << ": the accounting";
  }
  // The accounting is there when asked for, in place of the pointer to it.
  const ProgramResult Explained = Tool({"compare", "--explain", Directory + "/rec"});
  EXPECT_NE(Explained.Stdout.find("(max-T)"), std::string::npos);
  EXPECT_EQ(Explained.Stdout.find("compare --explain, and"), std::string::npos);
  // Each interval holds on its own; all of a family at once they do not,
  // measured, so no level is claimed for them together.
  std::string Accounting = Explained.Stdout;
  std::replace(Accounting.begin(), Accounting.end(), '\n', ' ');
  EXPECT_NE(Accounting.find("each worker count's and row's at 97.2 %, each cell's at 96 %, "
                            "each on its own, not all of them at once"),
            std::string::npos)
      << Accounting.substr(Accounting.find("Each interval"), 300);
  EXPECT_EQ(Accounting.find("% together"), std::string::npos);
}

// A side that names nothing there is not a usage error about sides.
// A question named before recording is kept with the recording's rule, and
// every reading judges by it; another named after the runs is refused.
TEST_F(Samples, AQuestionNamedBeforeRecordingIsHeldTo) {
  std::string Machine;
  const std::string Recorded = ProgramsRecording({1.0, 1.0}, &Machine);
  WriteFile("rec/machine.txt",
            Machine + "until_decided_max_runs: 5\nuntil_decided_question: workers=1\n");
  const ProgramResult Compared = Tool({"compare", Recorded});
  ASSERT_EQ(Compared.ExitStatus, 0) << Compared.Stderr;
  std::string Text = Compared.Stdout;
  std::replace(Text.begin(), Text.end(), '\n', ' ');
  EXPECT_NE(Text.find("Named in advance: 1 worker, judged first"), std::string::npos)
      << Compared.Stdout;
  EXPECT_EQ(Tool({"compare", "--question", "workers=1", Recorded}).ExitStatus, 0);
  const ProgramResult Other = Tool({"compare", "--question", "workers=2", Recorded});
  EXPECT_EQ(Other.ExitStatus, 2);
  EXPECT_NE(Other.Stderr.find("the recording was decided by the question workers=1, named before "
                              "its runs"),
            std::string::npos)
      << Other.Stderr;
  // Named on the command line for sides without a rule: judged by it.
  const ProgramResult Given = Tool(
      {"compare", "--question", "row=1024", Recording("a", 1.0, 5), Recording("b", 1.0, 5, 5)});
  ASSERT_EQ(Given.ExitStatus, 0) << Given.Stderr;
  EXPECT_NE(Given.Stdout.find("Named in advance: the 1024 row"), std::string::npos);
  // Refused where it cannot be sound or read.
  for (const std::vector<std::string>& Wrong :
       {std::vector<std::string>{"compare", "--question", "workers=9", Recorded},
        std::vector<std::string>{"compare", "--question", "workers=1", "--fail-above", "5",
                                 Recorded},
        std::vector<std::string>{"record", "--question", "workers=1", "-n", "2", "-o",
                                 Directory + "/new"},
        std::vector<std::string>{"record", "--until-decided", "--question", "row=100", "-o",
                                 Directory + "/new", "--lockbench", "a", "--lockbench", "b"}}) {
    const ProgramResult Refused = Tool(Wrong);
    EXPECT_EQ(Refused.ExitStatus, 2) << Wrong[1] << " " << Wrong[2] << " " << Wrong[3];
    EXPECT_NE(Refused.Stderr.find("question"), std::string::npos) << Refused.Stderr;
  }
}

TEST_F(Samples, AMissingSideIsNamedAsMissing) {
  for (const char* Command : {"compare", "markdown", "html"}) {
    std::vector<std::string> Arguments = {Command};
    if (std::string(Command) != "compare")
      Arguments.push_back("--compare");
    if (std::string(Command) == "html")
      Arguments.insert(Arguments.end(), {"-o", Directory + "/page.html"});
    Arguments.push_back(Directory + "/locks");
    const ProgramResult Result = Tool(Arguments);
    EXPECT_EQ(Result.ExitStatus, 2) << Command;
    EXPECT_EQ(Result.Stdout, "");
    EXPECT_EQ(Result.Stderr,
              "lockbench-report: " + Directory + "/locks: No such file or directory\n")
        << Command;
  }
}

// Four runs a side support an overall verdict, and worker counts, rows and
// cells only from five: the output says how many runs to add.
TEST_F(Samples, CompareSaysWhatTheRunsAreTooFewFor) {
  const ProgramResult Same = Tool({"compare", Recording("a", 1.0, 4), Recording("b", 1.0, 4, 5)});
  ASSERT_EQ(Same.ExitStatus, 0) << Same.Stderr;
  EXPECT_NE(Same.Stdout.find("Too few runs for verdicts on worker counts, rows and cells: they "
                             "need 5 runs a side; A has 4, B 4 (add 1 to the smaller side).\n"),
            std::string::npos)
      << Same.Stdout;
  EXPECT_NE(Same.Stdout.find(", undecided, machine and program (4 runs and 4 runs)\n"),
            std::string::npos);
  EXPECT_NE(Same.Stdout.find("        256 row"), std::string::npos) << Same.Stdout;

  const ProgramResult Slower = Tool({"compare", Recording("c", 1.0, 4), Recording("d", 1.5, 4)});
  ASSERT_EQ(Slower.ExitStatus, 0) << Slower.Stderr;
  EXPECT_EQ(Slower.Stdout.find("Too few runs"), std::string::npos) << Slower.Stdout;
  EXPECT_NE(Slower.Stdout.find("cells: 0 faster, 72 slower\n"), std::string::npos);

  // Slower in the first four rows alone: an overall verdict, the other rows
  // undecided, so the cells keep too small a share for four runs. The
  // overall verdict is not said to be missing.
  const std::string Part = Directory + "/part";
  mkdir(Part.c_str(), 0755);
  for (int Run = 0; Run < 4; ++Run) {
    const std::string Slow = ScaledReport(1.5, Run + 10), Same = ScaledReport(1.0, Run + 10);
    WriteFile("part/run-" + std::to_string(Run + 1) + ".txt",
              Slow.substr(0, Slow.find("BufferSize=4096")) +
                  Same.substr(Same.find("BufferSize=4096")));
  }
  const ProgramResult Partly = Tool({"compare", Recording("e", 1.0, 4), Part});
  ASSERT_EQ(Partly.ExitStatus, 0) << Partly.Stderr;
  EXPECT_NE(Partly.Stdout.find(", slower, machine and program (4 runs and 4 runs)\n"),
            std::string::npos)
      << Partly.Stdout;
  EXPECT_NE(Partly.Stdout.find("Too few runs for verdicts on cells: they need 5 runs a side"),
            std::string::npos)
      << Partly.Stdout;
}

// Files named with -a and -b are the same sample as their directory.
TEST_F(Samples, GroupsOfFilesReadLikeTheirDirectory) {
  const std::string A = Recording("a", 1.0, 3), B = Recording("b", 1.1, 3);
  const ProgramResult FromDirectories = Tool({"compare", A, B});
  const ProgramResult FromFiles =
      Tool({"compare", "-a", A + "/run-1.txt", "-a", A + "/run-2.txt", "-a", A + "/run-3.txt", "-b",
            B + "/run-1.txt", "-b", B + "/run-2.txt", "-b", B + "/run-3.txt"});
  ASSERT_EQ(FromFiles.ExitStatus, 0) << FromFiles.Stderr;
  const auto Table = [](const std::string& Text) { return Text.substr(Text.find("BufferSize")); };
  EXPECT_EQ(Table(FromFiles.Stdout), Table(FromDirectories.Stdout));
}

// Two recordings read as one side: each one's runs.txt judges its own runs
// alone. Here the second's run-2.txt failed; the first's note that its own
// run-2.txt was good must not make it read as good.
TEST_F(Samples, EachRecordingsNotesJudgeItsOwnRunsAlone) {
  const std::string First = Recording("first", 1.0, 2), Second = Recording("second", 1.0, 2, 5);
  WriteFile("first/runs.txt", "run-1.txt: good: exit status 0, complete report\n"
                              "run-2.txt: good: exit status 0, complete report\n");
  WriteFile("second/runs.txt", "run-1.txt: good: exit status 0, complete report\n"
                               "run-2.txt: left out: exit status 1\n");
  WriteFile("second/run-2.txt", "BufferSize=256\nNumThread=1\tElapsed\t1\tmsec\n");
  for (const std::vector<std::string>& Order :
       {std::vector<std::string>{First, Second}, std::vector<std::string>{Second, First}}) {
    const ProgramResult Summary = Tool({"summary", Order[0], Order[1]});
    ASSERT_EQ(Summary.ExitStatus, 0) << Summary.Stderr;
    EXPECT_NE(Summary.Stderr.find("second/run-2.txt left out: exit status 1"), std::string::npos)
        << Summary.Stderr;
    EXPECT_NE(Summary.Stdout.find("(3 runs)"), std::string::npos) << Summary.Stdout.substr(0, 200);
  }
}

// A gate that cannot judge does not pass: one run on a side, or three a side,
// or a cut run that shares no cell with the other side.
TEST_F(Samples, GateThatCannotJudgeSaysSo) {
  const ProgramResult One =
      Tool({"compare", "--fail-above", "1", Recording("a", 1.0, 1), Recording("b", 2.0, 5)});
  EXPECT_EQ(One.ExitStatus, 3);
  EXPECT_NE(One.Stdout.find("Too few runs for a verdict: they need 4 runs a side; A has 1, B 5 "
                            "(add 3 to the smaller side).\n"),
            std::string::npos)
      << One.Stdout;
  EXPECT_NE(One.Stdout.find("        256   1     1010     2020   2.000                 -  -\n"),
            std::string::npos)
      << One.Stdout;
  EXPECT_NE(One.Stderr.find("lockbench-report: compare --fail-above: cannot judge a regression: "
                            "the sides have 1 and 5 runs compared; a verdict needs 4 a side\n"),
            std::string::npos)
      << One.Stderr;

  const ProgramResult Three =
      Tool({"compare", "--fail-above", "0", Recording("c", 1.0, 3), Recording("d", 2.0, 3)});
  EXPECT_EQ(Three.ExitStatus, 3) << Three.Stderr;

  // B twice as slow, one of its runs cut in the first row: judged on its
  // whole runs, the cut one named.
  const std::string Cut = Recording("cut", 2.0, 5);
  WriteFile("cut/run-5.txt", ScaledReport(2.0, 4, 1).substr(0, 60));
  const ProgramResult Judged = Tool({"compare", "--fail-above", "50", Recording("e", 1.0, 5), Cut});
  EXPECT_EQ(Judged.ExitStatus, 1) << Judged.Stdout << Judged.Stderr;
  EXPECT_NE(Judged.Stderr.find("judged without B: run-5.txt: cut short, so not compared\n"),
            std::string::npos)
      << Judged.Stderr;

  // Every run of B cut after its first row, and the same in it: the cells
  // they lack could hold a regression, so the gate never passes.
  const std::string Short = Recording("short", 1.0, 5);
  for (int Run = 1; Run <= 5; ++Run)
    WriteFile("short/run-" + std::to_string(Run) + ".txt", ScaledReport(1.0, Run - 1, 1));
  const ProgramResult Gated = Tool({"compare", "--fail-above", "0", Recording("f", 1.0, 5), Short});
  EXPECT_EQ(Gated.ExitStatus, 3) << Gated.Stdout << Gated.Stderr;
  EXPECT_NE(Gated.Stderr.find("a side has no whole run"), std::string::npos) << Gated.Stderr;
}

// Medians over the runs that hold each cell (a run that stopped early lends
// the cells it has), with a mark where the runs disagree.
TEST_F(Samples, SummaryGivesMediansSpreadsAndIncompleteRuns) {
  const std::string Quiet = Recording("quiet", 1.0, 3);
  const ProgramResult Calm = Tool({"summary", Quiet});
  ASSERT_EQ(Calm.ExitStatus, 0) << Calm.Stderr;
  EXPECT_EQ(Calm.Stdout.find("*\n"), std::string::npos) << Calm.Stdout;
  EXPECT_EQ(Calm.Stdout.find("spread above the limit"), std::string::npos);

  const std::string Noisy = Recording("noisy", 1.0, 1);
  WriteFile("noisy/run-2.txt", ScaledReport(1.2, 1));
  WriteFile("noisy/run-3.txt", ScaledReport(0.8, 2));
  WriteFile("noisy/run-4.txt", ScaledReport(1.0, 3, 2)); // stopped after two rows
  const ProgramResult Result = Tool({"summary", Noisy});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_NE(Result.Stdout.find(Noisy + " (4 runs)\n  cpu: Example noisy\n"), std::string::npos)
      << Result.Stdout;
  EXPECT_NE(Result.Stdout.find("run-4.txt: incomplete run: stopped before BufferSize=1024"),
            std::string::npos);
  // 3010, 3648 and 2384 ms: median 3010, spread 626 / 3010.
  EXPECT_NE(Result.Stdout.find("\n       1024    3010*"), std::string::npos) << Result.Stdout;
  EXPECT_NE(Result.Stdout.find("\n       1024     20.8"), std::string::npos);
  EXPECT_NE(Result.Stdout.find("72 cells spread above the limit"), std::string::npos);
}

// The comparison's chart has a series per row; with one, the chart of
// several runs has its error bars: both are well-formed SVG.
TEST_F(Samples, ChartsOfSamplesAndComparisons) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox)";
  const std::string A = Recording("a", 1.0, 3), B = Recording("b", 1.2, 3);
  const std::string Comparison = Directory + "/comparison.svg";
  const ProgramResult Compared = Tool({"compare", "-o", Comparison, A, B});
  ASSERT_EQ(Compared.ExitStatus, 0) << Compared.Stderr;
  EXPECT_NE(Compared.Stdout.find("\noverall, "), std::string::npos);
  const std::string Runs = Directory + "/runs.svg";
  ASSERT_EQ(Tool({"chart", A, "-o", Runs}).ExitStatus, 0);
  std::ifstream Stream(Runs);
  const std::string Svg{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  for (const char* Series : {"<title>256</title>", "<title>65536</title>"})
    EXPECT_NE(Svg.find(Series), std::string::npos) << Runs << " lacks " << Series;
  // The comparison is a heat map: every cell's ratio written in it, and each
  // worker count's in a last row; with 3 runs a side none is decided, so
  // each is pale and marked ?, never coloured.
  std::ifstream HeatStream(Comparison);
  const std::string Heat{std::istreambuf_iterator<char>(HeatStream),
                         std::istreambuf_iterator<char>()};
  std::size_t Written = 0;
  for (std::size_t At = Heat.find(">1.200 ?<"); At != std::string::npos;
       At = Heat.find(">1.200 ?<", At + 1))
    ++Written;
  EXPECT_EQ(Written, 72u + 8u) << Heat.substr(0, 2000);
  std::size_t Pale = 0;
  for (std::size_t At = Heat.find("fill = 'rgb(242, 242, 242)'"); At != std::string::npos;
       At = Heat.find("fill = 'rgb(242, 242, 242)'", At + 1))
    ++Pale;
  EXPECT_EQ(Pale, 72u + 8u);
  EXPECT_NE(Heat.find("BufferSize"), std::string::npos);
  EXPECT_NE(Heat.find(">all<"), std::string::npos);
}

// Cells without a ratio (B's runs cut after two rows) are never painted
// white, the colour of a ratio of 1, and their rows never vanish: the heat
// map keeps all nine rows, those cells grey with a dash, and the page's
// table says "no ratio" in grey.
TEST_F(Samples, HeatMapsMarkCellsWithoutARatio) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox)";
  const std::string A = Recording("a", 1.0, 5);
  mkdir((Directory + "/b").c_str(), 0755);
  for (int Run = 0; Run < 5; ++Run) {
    const std::vector<std::string> Lines = SplitLines(ScaledReport(1.2, 5 + Run));
    std::string Cut;
    // The header, then two rows of a heading and eight measurements each.
    for (std::size_t Line = 0; Line < 1 + 2 * 9 && Line < Lines.size(); ++Line)
      Cut += Lines[Line] + "\n";
    WriteFile("b/run-" + std::to_string(Run + 1) + ".txt", Cut);
  }
  const std::string Heat = Directory + "/heat.svg", Page = Directory + "/page.html";
  ASSERT_EQ(Tool({"compare", "-o", Heat, A, Directory + "/b"}).ExitStatus, 0);
  ASSERT_EQ(Tool({"html", "-o", Page, "--compare", A, Directory + "/b"}).ExitStatus, 0);
  const std::string Svg = ReadBack("heat.svg"), Html = ReadBack("page.html");
  for (const char* Row : {">256<", ">512<", ">65536<", ">all<"})
    EXPECT_NE(Svg.find(Row), std::string::npos) << Row;
  std::size_t Dashes = 0, Grey = 0;
  for (std::size_t At = Svg.find(">-<"); At != std::string::npos; At = Svg.find(">-<", At + 1))
    ++Dashes;
  for (std::size_t At = Html.find("<td class=\"none\">no ratio</td>"); At != std::string::npos;
       At = Html.find("<td class=\"none\">no ratio</td>", At + 1))
    ++Grey;
  EXPECT_EQ(Dashes, 7u * 8u);
  EXPECT_EQ(Grey, 7u * 8u);
}

TEST_F(Samples, CsvNamesTheRunOfEachLine) {
  const ProgramResult Result = Tool({"csv", Recording("a", 1.0, 2)});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  const std::vector<std::string> Lines = SplitLines(Result.Stdout);
  ASSERT_EQ(Lines.size(), 1u + 2 * 72);
  EXPECT_EQ(Lines[0], "run,buffer_size,pass_count,threads,elapsed_ms");
  EXPECT_EQ(Lines[1], "run-1.txt,256,4000000,1,1010");
  EXPECT_EQ(Lines[73], "run-2.txt,256,4000000,1,1020");
}

TEST_F(Samples, DirectoryWithoutRunsIsRefused) {
  mkdir((Directory + "/empty").c_str(), 0755);
  const ProgramResult Result = Tool({"summary", Directory + "/empty"});
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_EQ(Result.Stderr,
            "lockbench-report: " + Directory + "/empty: no run-<n>.txt in this directory\n");
}

class Recorder : public ReportTool {
protected:
  ProgramResult Record(const std::string& Lockbench, const std::string& Runs,
                       std::vector<std::string> Environment = {}) {
    ProgramOptions Options;
    Options.Arguments = {"record", "--wait-quiet",     "0",           "-n",     Runs,
                         "-o",     Directory + "/rec", "--lockbench", Lockbench};
    Options.ExtraEnvironment = std::move(Environment);
    return RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
  }

  std::string Read(const std::string& Name) const {
    return ReadBack("rec/" + Name);
  }

  // A stand-in for lockbench: writes Report, then runs Then.
  std::string FakeLockbench(const std::string& Report, const std::string& Then) {
    const std::string Path =
        WriteFile("fake-lockbench", "#!/bin/sh\nprintf '" + Report + "'\n" + Then + "\n");
    chmod(Path.c_str(), 0755);
    return Path;
  }
};

// A program rebuilt during a recording (here, one that changes its own file
// as it runs) stops the recording before its next run, the runs made kept.
TEST_F(Recorder, AProgramReplacedDuringTheRecordingStopsIt) {
  std::string Report;
  for (const std::string& Line : SplitLines(ScaledReport(1.0, 0)))
    Report += Line + "\\n";
  const std::string Program = FakeLockbench(Report, "echo '# rebuilt' >>\"$0\"");
  const ProgramResult Result = Record(Program, "3");
  EXPECT_EQ(Result.ExitStatus, 2) << Result.Stderr;
  EXPECT_NE(Result.Stderr.find(Program + " is not the program the recording began with (SHA-256 "),
            std::string::npos)
      << Result.Stderr;
  EXPECT_NE(Result.Stderr.find("the recording stops, 1 finished run kept"), std::string::npos)
      << Result.Stderr;
  EXPECT_EQ(SplitLines(Read("run-1.txt")).size(), 81u);
  EXPECT_EQ(access((Directory + "/rec/run-2.txt").c_str(), F_OK), -1);
}

// A run that leaves a process writing to its report is ended with all it
// started before it is judged, and left out; a report changed after its
// outcome was written is refused by every reader, by its digest in runs.txt.
TEST_F(Recorder, NothingWritesToAReportAfterItWasJudged) {
  std::string Report;
  for (const std::string& Line : SplitLines(ScaledReport(1.0, 0)))
    Report += Line + "\\n";
  const std::string Late = FakeLockbench(Report, "(sleep 1; echo late) &");
  const ProgramResult Left = Record(Late, "1");
  EXPECT_EQ(Left.ExitStatus, 1) << Left.Stderr;
  EXPECT_NE(Read("runs.txt")
                .find("run-1.txt: left out: exit status 0, processes it started left "
                      "running (ended by record), complete report"),
            std::string::npos)
      << Read("runs.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // past the writer's second
  EXPECT_EQ(SplitLines(Read("run-1.txt")).size(), 81u) << "the late line arrived";

  std::system(("rm -rf '" + Directory + "/rec'").c_str());
  ASSERT_EQ(Record(FakeLockbench(Report, ""), "1").ExitStatus, 0);
  EXPECT_NE(Read("runs.txt").find("; report sha256 "), std::string::npos) << Read("runs.txt");
  ASSERT_EQ(Tool({"summary", Directory + "/rec"}).ExitStatus, 0);
  WriteFile("rec/run-1.txt", Read("run-1.txt") + "NumThread=1\tElapsed\t1\tmsec\n");
  const ProgramResult Changed = Tool({"summary", Directory + "/rec"});
  EXPECT_EQ(Changed.ExitStatus, 2);
  EXPECT_NE(Changed.Stderr.find("run-1.txt: changed since record judged it"), std::string::npos)
      << Changed.Stderr;
}

// A process the run started that left its session (and so its process
// group) still holds the report: it is ended before the run is judged, the
// run is marked as having left processes, and nothing reaches the report later.
TEST_F(Recorder, AProcessThatLeftTheRunsSessionIsEndedBeforeJudging) {
  const ProgramResult Escaped =
      Record(LOCKBENCH_UNRULY_TINY_PROGRAM, "2", {"LOCKBENCH_TEST_UNRULY=escape " + Directory});
  EXPECT_EQ(Escaped.ExitStatus, 1) << Escaped.Stderr;
  EXPECT_NE(Read("runs.txt")
                .find("run-1.txt: left out: exit status 0, processes it started left "
                      "running (ended by record)"),
            std::string::npos)
      << Read("runs.txt");
  ASSERT_NE(ReadBack("escaped.pid"), "") << "the stand-in did not escape";
  // Told to write now, an escaped process still alive would within moments;
  // a slow machine can only hide a fault here, never make one.
  WriteFile("go", "");
  for (int Wait = 0; Wait < 200 && access((Directory + "/wrote").c_str(), F_OK) != 0; ++Wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(access((Directory + "/wrote").c_str(), F_OK), 0) << "the escaped process lived on";
  EXPECT_EQ(SplitLines(Read("run-1.txt")).size(), 81u) << "the late line arrived";
}

// A good run's line in runs.txt with its digest taken away, beside lines
// that have theirs, is damage: the run's edited report is refused.
TEST_F(Recorder, AGoodRunWithoutItsDigestAmongDigestedOnesIsRefused) {
  ASSERT_EQ(Record(LOCKBENCH_TINY_PROGRAM, "2").ExitStatus, 0);
  std::string Notes = Read("runs.txt");
  const std::size_t Digest = Notes.find("; report sha256 ");
  ASSERT_LT(Digest, Notes.find("run-2.txt")) << Notes;
  Notes.erase(Digest, Notes.find('\n', Digest) - Digest);
  WriteFile("rec/runs.txt", Notes);
  WriteFile("rec/run-1.txt", Read("run-1.txt") + "NumThread=1\tElapsed\t1\tmsec\n");
  const ProgramResult Edited = Tool({"summary", Directory + "/rec"});
  EXPECT_EQ(Edited.ExitStatus, 2);
  EXPECT_EQ(Edited.Stdout, "");
  EXPECT_NE(Edited.Stderr.find("run-1.txt: runs.txt notes no SHA-256 for this run where it notes "
                               "one for the others"),
            std::string::npos)
      << Edited.Stderr;
}

// Every file of a recording turned to CR LF, as a checkout with
// core.autocrlf=true makes them where nothing says otherwise: every view
// reads the same, digests, processor times and finish times included.
TEST_F(Recorder, ARecordingWithCrLfLineEndsReadsTheSame) {
  ASSERT_EQ(Tool({"record", "--wait-quiet", "0", "-n", "2", "-o", Directory + "/rec",
                  "--finish-times", "--lockbench", LOCKBENCH_TINY_PROGRAM})
                .ExitStatus,
            0);
  std::vector<ProgramResult> Before;
  for (const char* View : {"summary", "csv", "json"})
    Before.push_back(Tool({View, Directory + "/rec"}));
  for (const char* Name : {"machine.txt", "runs.txt", "run-1.txt", "run-2.txt", "run-1.cpu",
                           "run-2.cpu", "run-1.finish", "run-2.finish"}) {
    std::string CrLf;
    for (const char Byte : Read(Name))
      CrLf += Byte == '\n' ? std::string("\r\n") : std::string(1, Byte);
    WriteFile(std::string("rec/") + Name, CrLf);
  }
  std::size_t View = 0;
  for (const char* Name : {"summary", "csv", "json"}) {
    const ProgramResult After = Tool({Name, Directory + "/rec"});
    EXPECT_EQ(After.ExitStatus, 0) << Name << ": " << After.Stderr;
    EXPECT_EQ(After.Stdout, Before[View++].Stdout) << Name;
  }
}

// The committed recordings, checked out as Git for Windows does by default,
// are the same bytes and read the same.
TEST_F(Recorder, CommittedRecordingsSurviveACrLfCheckout) {
  const std::string Clone = Directory + "/clone";
  if (std::system("git -C '" LOCKBENCH_SOURCE_DIRECTORY "' rev-parse --git-dir >/dev/null 2>&1") !=
      0)
    GTEST_SKIP() << "the source is not a Git checkout, or git is not installed";
  ASSERT_EQ(std::system(("git clone -q -c core.autocrlf=true '" LOCKBENCH_SOURCE_DIRECTORY "' '" +
                         Clone + "'")
                            .c_str()),
            0);
  const std::string Recording = "/docs/recordings/fairness-locks";
  EXPECT_EQ(std::system(("cmp -s '" + Clone + Recording + "/runs.txt' '" +
                         LOCKBENCH_SOURCE_DIRECTORY + Recording + "/runs.txt'")
                            .c_str()),
            0)
      << "runs.txt was converted";
  // The same summary, its first line (the recording's path) aside.
  const auto Body = [](const std::string& Text) { return Text.substr(Text.find('\n')); };
  for (const char* Program : {"/1-lockbench", "/2-lockbench-ticket"}) {
    const ProgramResult There = Tool({"summary", Clone + Recording + Program});
    const ProgramResult Here = Tool({"summary", LOCKBENCH_SOURCE_DIRECTORY + Recording + Program});
    EXPECT_EQ(There.ExitStatus, 0) << There.Stderr;
    EXPECT_TRUE(Body(There.Stdout) == Body(Here.Stdout)) << Program << " reads otherwise";
  }
}

// A loaded machine can stretch one run's uncontended rows twentyfold: in a
// recording of one program, whose runs record made from the same file, that
// is no other schedule, and every reader takes the runs. The same files
// named one by one have no such guarantee and are still told apart by time.
TEST_F(Recorder, OneProgramsRecordingIsOneScheduleHoweverLoaded) {
  WriteFile("quick.txt", ScaledReport(0.1, 0));
  WriteFile("loaded.txt", ScaledReport(3.0, 1));
  const std::string Program = WriteFile(
      "lockbench-stretched", "#!/bin/sh\ncd '" + Directory +
                                 "' || exit 9\nif [ -e ran ]; then cat loaded.txt; else : >ran; "
                                 "cat quick.txt; fi\n");
  chmod(Program.c_str(), 0755);
  ASSERT_EQ(Record(Program, "2").ExitStatus, 0) << Read("runs.txt");
  const ProgramResult Recorded = Tool({"summary", Directory + "/rec"});
  EXPECT_EQ(Recorded.ExitStatus, 0) << Recorded.Stderr;
  const ProgramResult Named =
      Tool({"summary", Directory + "/rec/run-1.txt", Directory + "/rec/run-2.txt"});
  EXPECT_EQ(Named.ExitStatus, 2);
  EXPECT_NE(Named.Stderr.find("not a run of the same schedule"), std::string::npos) << Named.Stderr;
}

TEST_F(Recorder, KeepsEveryRunAndTheMachine) {
  const ProgramResult Result = Record(LOCKBENCH_TINY_PROGRAM, "3");
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_EQ(Result.Stdout, "");
  EXPECT_NE(Result.Stderr.find("run 3 of 3 done"), std::string::npos) << Result.Stderr;
  for (const char* Run : {"run-1.txt", "run-2.txt", "run-3.txt"})
    EXPECT_EQ(SplitLines(Read(Run)).size(), 81u) << Run;
  const std::string Machine = Read("machine.txt");
  for (const char* Key :
       {"date",        "cpu",         "logical_cpus",   "physical_cores",   "memory",
        "os",          "kernel",      "libc",           "virtualisation",   "governor",
        "host_name",   "mhz_per_cpu", "caches",         "load_avg",         "cpus_allowed",
        "cpu_quota",   "lockbench",   "lockbench_size", "lockbench_sha256", "lockbench_build_id",
        "report_build"})
    EXPECT_NE(("\n" + Machine).find(std::string("\n") + Key + ": "), std::string::npos)
        << Key << " in\n"
        << Machine;
  EXPECT_NE(Machine.find("\nreport_build: lockbench-report's own build, not the program's: "),
            std::string::npos);
  EXPECT_EQ(SplitLines(Read("runs.txt")).size(), 3u);
  EXPECT_EQ(
      Read("runs.txt")
          .rfind("run-1.txt: good: exit status 0, complete report; before it, others took ", 0),
      0u)
      << Read("runs.txt");
  // The recording reads as one sample.
  EXPECT_EQ(Tool({"summary", Directory + "/rec"}).ExitStatus, 0);
  // And is never overwritten.
  EXPECT_EQ(Record(LOCKBENCH_TINY_PROGRAM, "1").ExitStatus, 2);
}

// A directory holding anything is refused before a run starts, untouched.
TEST_F(Recorder, RefusesADirectoryThatIsNotEmpty) {
  mkdir((Directory + "/rec").c_str(), 0755);
  WriteFile("rec/run-2.txt", "kept");
  const ProgramResult Result = Record(LOCKBENCH_TINY_PROGRAM, "2");
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_NE(Result.Stderr.find("is not empty"), std::string::npos) << Result.Stderr;
  EXPECT_EQ(Read("run-2.txt"), "kept");
  EXPECT_NE(access((Directory + "/rec/run-1.txt").c_str(), F_OK), 0);
}

// Two programs in turns: each keeps its runs in its own folder, one
// machine.txt names both, and the recording compares the first with the second.
TEST_F(Recorder, ProgramsTakeTurns) {
  const std::string Other = Directory + "/lockbench-other";
  ASSERT_EQ(std::system(("cp " LOCKBENCH_TINY_PROGRAM " '" + Other + "'").c_str()), 0);
  ProgramOptions Options;
  Options.Arguments = {
      "record",      "--wait-quiet",         "0",           "-n", "2", "-o", Directory + "/rec",
      "--lockbench", LOCKBENCH_TINY_PROGRAM, "--lockbench", Other};
  const ProgramResult Result = RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  for (const char* Run : {"1-lockbench-tiny/run-1.txt", "1-lockbench-tiny/run-2.txt",
                          "2-lockbench-other/run-1.txt", "2-lockbench-other/run-2.txt"})
    EXPECT_EQ(SplitLines(Read(Run)).size(), 81u) << Run;
  // Each round runs both, in some order.
  const std::vector<std::string> Notes = SplitLines(Read("runs.txt"));
  ASSERT_EQ(Notes.size(), 4u);
  for (std::size_t Round = 0; Round < 2; ++Round) {
    const std::string Run = "/run-" + std::to_string(Round + 1) + ".txt: ";
    EXPECT_NE((Notes[2 * Round] + Notes[2 * Round + 1]).find("1-lockbench-tiny" + Run),
              std::string::npos);
    EXPECT_NE((Notes[2 * Round] + Notes[2 * Round + 1]).find("2-lockbench-other" + Run),
              std::string::npos);
  }
  const std::string Machine = Read("machine.txt");
  for (const char* Key : {"program_1: ", "program_1_sha256: ", "program_1_folder: 1-lockbench-tiny",
                          "program_2: ", "program_2_build_id: ", "report_build: "})
    EXPECT_NE(Machine.find(std::string("\n") + Key), std::string::npos) << Key;

  const ProgramResult Compared = Tool({"compare", Directory + "/rec"});
  ASSERT_EQ(Compared.ExitStatus, 0) << Compared.Stderr;
  EXPECT_NE(Compared.Stdout.find("A: " + Directory + "/rec/1-lockbench-tiny (2 runs)\n"),
            std::string::npos)
      << Compared.Stdout;
  EXPECT_NE(Compared.Stdout.find("  lockbench: " + Other + "\n"), std::string::npos);
  // Recorded together, taking turns: the verdict is of the programs alone,
  // whether the recording or its two folders are named.
  const ProgramResult Folders =
      Tool({"compare", Directory + "/rec/1-lockbench-tiny", Directory + "/rec/2-lockbench-other"});
  ASSERT_EQ(Folders.ExitStatus, 0) << Folders.Stderr;
  for (const ProgramResult* Together : {&Compared, &Folders})
    EXPECT_EQ(Together->Stdout.find("machine and program"), std::string::npos) << Together->Stdout;
  const ProgramResult Summary = Tool({"summary", Directory + "/rec"});
  ASSERT_EQ(Summary.ExitStatus, 0) << Summary.Stderr;
  EXPECT_NE(Summary.Stdout.find(Directory + "/rec/2-lockbench-other (2 runs)"), std::string::npos);
  // A view of one sample names the folder to pick.
  const ProgramResult Csv = Tool({"csv", Directory + "/rec"});
  EXPECT_EQ(Csv.ExitStatus, 2);
  EXPECT_NE(Csv.Stderr.find("holds the runs of 2 programs"), std::string::npos);
}

// A run that keeps both processors busy by itself leaves them quiet: its own
// processor time, its children's included, is not counted as others'.
TEST_F(Recorder, OwnProcessorTimeIsNotOthers) {
  const std::string Fake = FakeLockbench(
      "", "\"" LOCKBENCH_TINY_PROGRAM "\"\n"
          "spin() { while :; do :; done; }\nspin & A=$!\nspin & B=$!\nsleep 1\nkill $A $B\nwait");
  const ProgramResult Result = Record(Fake, "1");
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  const std::string Note = Read("runs.txt");
  const std::size_t Before = Note.find("before it, others took ");
  const std::size_t At = Note.find("while it ran, others took ");
  ASSERT_NE(Before, std::string::npos) << Note;
  // The system's busy time can fall short of the run's own (seen under
  // ThreadSanitizer on a loaded machine): record then says the share is
  // unknown, which is right, and there is nothing to test.
  if (At == std::string::npos && Note.find("share unknown") != std::string::npos)
    GTEST_SKIP() << "the system's accounting fell short of the run's own: " << Note;
  ASSERT_NE(At, std::string::npos) << Note;
  if (std::atof(Note.c_str() + Before + 23) > 25)
    GTEST_SKIP() << "the machine was busy before the run, so the share tells nothing: " << Note;
  EXPECT_LT(std::atof(Note.c_str() + At + 26), 50) << Note;
}

TEST_F(Recorder, FailingLockbenchStopsTheRecordingAndKeepsItsLines) {
  const ProgramResult Result =
      Record(LOCKBENCH_FAULTY_PROGRAM, "3", {"LOCKBENCH_FAIL_THREAD_START=3"});
  EXPECT_EQ(Result.ExitStatus, 1);
  EXPECT_NE(Result.Stderr.find("lockbench failed in run 1 of 3 (exit status 1)"), std::string::npos)
      << Result.Stderr;
  EXPECT_EQ(SplitLines(Read("run-1.txt")).back(), "Thread #1 creation failed");
  EXPECT_NE(access((Directory + "/rec/run-2.txt").c_str(), F_OK), 0);
}

TEST_F(Recorder, MissingLockbenchIsStatusTwo) {
  const ProgramResult Result = Record(Directory + "/absent", "2");
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_NE(Result.Stderr.find("cannot run " + Directory + "/absent"), std::string::npos);
}

// Stopped half-way, the recording keeps the finished runs, and the stopped
// run's file reads as an incomplete run.
TEST_F(Recorder, InterruptKeepsWhatWasWritten) {
  const std::string Fake = FakeLockbench("BufferSize=256\\n", "exec sleep 30");
  ProgramOptions Options;
  // Past the second's look at the machine before the run.
  Options.Arguments = {"--preserve-status",
                       "-s",
                       "INT",
                       "3",
                       LOCKBENCH_REPORT_PROGRAM,
                       "record",
                       "--wait-quiet",
                       "0",
                       "-n",
                       "2",
                       "-o",
                       Directory + "/rec",
                       "--lockbench",
                       Fake};
  const ProgramResult Result = RunProgram("/usr/bin/timeout", Options);
  EXPECT_EQ(Result.ExitStatus, 130) << Result.Stderr;
  EXPECT_NE(Result.Stderr.find("interrupted in run 1"), std::string::npos) << Result.Stderr;
  EXPECT_EQ(Read("run-1.txt"), "BufferSize=256\n");
  const ProgramResult Summary = Tool({"summary", Directory + "/rec/run-1.txt"});
  EXPECT_EQ(Summary.ExitStatus, 0);
  EXPECT_NE(Summary.Stdout.find("incomplete run"), std::string::npos);
}

// Two busy loops beside the run take the machine: the run is marked.
TEST_F(Recorder, CompetingLoadMarksTheRunDisturbed) {
  const std::string Fake = FakeLockbench("", "\"" LOCKBENCH_TINY_PROGRAM "\"\nsleep 1");
  // One busy loop is plenty (half of two processors); one on each would make
  // the tiny run crawl.
  std::vector<pid_t> Loads;
  for (int Load = 0; Load < 1; ++Load) {
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      alarm(20); // never outlives a test that went wrong
      for (volatile unsigned long Spin = 0;; Spin = Spin + 1) {
      }
    }
    Loads.push_back(Child);
  }
  const ProgramResult Result = Record(Fake, "1");
  for (const pid_t Load : Loads) {
    kill(Load, SIGKILL);
    waitpid(Load, nullptr, 0);
  }
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_NE(Result.Stderr.find("run 1 of 1 was disturbed"), std::string::npos) << Result.Stderr;
  EXPECT_NE(Read("runs.txt").find(": disturbed"), std::string::npos) << Read("runs.txt");
}

} // namespace

namespace {

// A run counted twice, or one side's run counted as the other's, by a copy
// under another name, through standard input, or as a noise profile: each
// refused, naming both files, whatever the names.
TEST_F(Samples, ACopiedRunIsRefusedWhereverItIsNamed) {
  const std::string A = Recording("a", 1.0, 5), B = Recording("b", 1.5, 5, 5);
  const std::string Copy = WriteFile("copy.txt", ReadBack("b/run-2.txt"));
  const std::string CopyOfA = WriteFile("copy-of-a.txt", ReadBack("a/run-5.txt"));
  // One machine for the sides and the profile, so that only the copy is at fault.
  const std::string Machine = "cpu: Example\nlogical_cpus: 2\ncpus_allowed: 0-1\n";
  mkdir((Directory + "/p").c_str(), 0755);
  for (const char* Side : {"a", "b", "p"})
    WriteFile(std::string(Side) + "/machine.txt", Machine);
  for (int Run = 1; Run <= 3; ++Run)
    WriteFile("p/run-" + std::to_string(Run) + ".txt", ScaledReport(1.0, 10 + Run));
  WriteFile("p/run-4.txt", ReadBack("a/run-3.txt"));
  std::vector<std::string> SideA = {"compare", "--fail-above", "5"};
  for (int Run = 1; Run <= 4; ++Run)
    SideA.insert(SideA.end(), {"-a", A + "/run-" + std::to_string(Run) + ".txt"});
  std::vector<std::string> Gate = SideA;
  Gate.insert(Gate.end(), {"-a", Copy, "-b", B});
  struct {
    std::vector<std::string> Arguments;
    std::string StandardInput, Names;
  } const Cases[] = {
      {Gate, "", Copy + " and " + B + "/run-2.txt"},
      {{"summary", A, CopyOfA}, "", A + "/run-5.txt and " + CopyOfA},
      {{"summary", B, "-"}, Copy, "<stdin>"},
      {{"compare", "--profile", Directory + "/p", A, B}, "", Directory + "/p/run-4.txt and "},
  };
  for (const auto& Case : Cases) {
    const ProgramResult Result = Tool(Case.Arguments, Case.StandardInput);
    EXPECT_EQ(Result.ExitStatus, 2) << Case.Arguments[0] << ": " << Result.Stderr;
    EXPECT_EQ(Result.Stdout, "");
    EXPECT_NE(Result.Stderr.find("hold the same report, figure for figure"), std::string::npos)
        << Result.Stderr;
    EXPECT_NE(Result.Stderr.find(Case.Names), std::string::npos) << Result.Stderr;
  }
  // The same runs, none copied, are read.
  EXPECT_EQ(Tool({"compare", "--profile", Directory + "/p", B, A}).ExitStatus, 2);
  WriteFile("p/run-4.txt", ScaledReport(1.0, 14));
  const ProgramResult Read = Tool({"compare", "--profile", Directory + "/p", A, B});
  EXPECT_EQ(Read.ExitStatus, 0) << Read.Stderr;
}

} // namespace

namespace {

// An output named like one of the runs read would replace that report with
// its own chart or page: refused, the report untouched.
TEST_F(Samples, AnOutputThatIsAnInputIsRefused) {
  const std::string A = WriteFile("a.svg", ScaledReport(1.0, 0));
  const std::string B = WriteFile("b.html", ScaledReport(1.5, 1));
  const std::string Other = WriteFile("c.txt", ScaledReport(1.2, 2));
  const std::vector<std::string> Cases[] = {
      {"chart", A, "-o", A},
      {"compare", "-o", A, A, Other},
      {"html", "-o", B, "--compare", Other, B},
      {"html", "-o", B, B},
  };
  for (const auto& Arguments : Cases) {
    const ProgramResult Result = Tool(Arguments);
    EXPECT_EQ(Result.ExitStatus, 2) << Arguments[0] << ": " << Result.Stderr;
    EXPECT_NE(Result.Stderr.find("is also read as a run: write the output elsewhere"),
              std::string::npos)
        << Result.Stderr;
  }
  EXPECT_EQ(ReadBack("a.svg"), ScaledReport(1.0, 0));
  EXPECT_EQ(ReadBack("b.html"), ScaledReport(1.5, 1));
}

// The gate gives one answer for two programs: on a recording of three it
// would judge the second alone and pass a slower third unseen.
TEST_F(Samples, TheGateOnThreeProgramsAsksForThePair) {
  const std::string Recorded = ProgramsRecording({1.0, 1.0, 1.5});
  const ProgramResult Gate = Tool({"compare", "--fail-above", "5", Recorded});
  EXPECT_EQ(Gate.ExitStatus, 2) << Gate.Stderr;
  EXPECT_NE(Gate.Stderr.find("holds 3 programs, and the gate judges one program against another: "
                             "name the two, such as " +
                             Recorded + "/1-p1 " + Recorded + "/2-p2"),
            std::string::npos)
      << Gate.Stderr;
  // Named, the pair with the slower third is judged as any two samples are.
  EXPECT_EQ(
      Tool({"compare", "--fail-above", "5", Recorded + "/1-p1", Recorded + "/3-p3"}).ExitStatus, 1);
}

} // namespace

namespace {

// A program's folder named alone is read under its recording's runs.txt,
// one folder up: a run without an outcome there (record was killed during
// it) is left out and named, and a run marked left out stays out.
TEST_F(Samples, AProgramFolderReadsItsRecordingsOutcomes) {
  const std::string Recorded = ProgramsRecording({1.0, 1.5});
  std::string Notes = ReadBack("rec/runs.txt");
  const std::string Last = "2-p2/run-5.txt: good: exit status 0, complete report\n";
  Notes.erase(Notes.find(Last), Last.size());
  const std::string Second = "2-p2/run-2.txt: good: exit status 0, complete report\n";
  Notes.replace(Notes.find(Second), Second.size(),
                "2-p2/run-2.txt: left out: exit status 1, complete report\n");
  WriteFile("rec/runs.txt", Notes);
  const ProgramResult Read = Tool({"summary", Recorded + "/2-p2"});
  EXPECT_EQ(Read.ExitStatus, 0) << Read.Stderr;
  EXPECT_NE(Read.Stdout.find("(3 runs)"), std::string::npos) << Read.Stdout;
  EXPECT_NE(Read.Stderr.find("run-5.txt left out: no outcome in runs.txt"), std::string::npos)
      << Read.Stderr;
  EXPECT_NE(Read.Stderr.find("run-2.txt left out: exit status 1"), std::string::npos)
      << Read.Stderr;
}

// A recording whose runs.txt is gone has lost which runs record left out: one
// made by a record that names its own build (and so always wrote runs.txt)
// is refused rather than have a failed run read as good; an older one, which
// never had outcomes, is read as before.
TEST_F(Samples, ARecordingThatLostItsRunsFileIsRefused) {
  const std::string Lost = Recording("lost", 1.0, 3);
  WriteFile("lost/machine.txt", "cpu: Example\nreport_build: lockbench-report's own build\n");
  const ProgramResult Refused = Tool({"summary", Lost});
  EXPECT_EQ(Refused.ExitStatus, 2);
  EXPECT_EQ(Refused.Stdout, "");
  EXPECT_NE(Refused.Stderr.find("runs.txt is missing: record wrote it with this recording"),
            std::string::npos)
      << Refused.Stderr;
  WriteFile("lost/runs.txt", "run-1.txt: good: exit status 0, complete report\n"
                             "run-2.txt: left out: exit status 1, complete report\n"
                             "run-3.txt: good: exit status 0, complete report\n");
  const ProgramResult Read = Tool({"summary", Lost});
  EXPECT_EQ(Read.ExitStatus, 0) << Read.Stderr;
  EXPECT_NE(Read.Stdout.find("(2 runs)"), std::string::npos) << Read.Stdout;
  EXPECT_EQ(Tool({"summary", Recording("older", 1.0, 3)}).ExitStatus, 0);

  // A program's folder of a recording of several reads its outcomes one
  // folder up: without them it is refused the same way, or, older, read
  // with a word that which runs were left out is unknown.
  std::string Machine;
  const std::string Programs = ProgramsRecording({1.0, 1.5}, &Machine);
  ASSERT_EQ(std::remove((Programs + "/runs.txt").c_str()), 0);
  WriteFile("rec/machine.txt",
            Machine + "report_build: lockbench-report's own build, not the program's\n");
  for (const std::string& Named : {Programs + "/2-p2", Programs}) {
    const ProgramResult Folder = Tool({"summary", Named});
    EXPECT_EQ(Folder.ExitStatus, 2) << Named;
    EXPECT_NE(Folder.Stderr.find("runs.txt is missing: record wrote it"), std::string::npos)
        << Folder.Stderr;
  }
  WriteFile("rec/machine.txt", Machine);
  const ProgramResult Older = Tool({"summary", Programs + "/2-p2"});
  EXPECT_EQ(Older.ExitStatus, 0) << Older.Stderr;
  EXPECT_NE(Older.Stderr.find("which runs record left out is unknown"), std::string::npos)
      << Older.Stderr;
}

} // namespace

namespace {

// The rule a recording was decided by, written twice or without its value,
// is refused by every reader rather than read as no rule or as the first.
TEST_F(Samples, AnUnclearStoppingRuleIsRefused) {
  std::string Machine;
  const std::string Recorded = ProgramsRecording({1.0, 1.5}, &Machine);
  const struct {
    const char* Lines;
    const char* Says;
  } Cases[] = {
      {"until_decided_max_runs:\n", "until_decided_max_runs in machine.txt has no value"},
      {"until_decided_max_runs: 10\nuntil_decided_max_runs: 6\n",
       "until_decided_max_runs is in machine.txt 2 times"},
      {"until_decided_max_runs: 10\nuntil_decided_fail_above: \n",
       "until_decided_fail_above in machine.txt has no value"},
      // The profile's weights a recording keeps, damaged.
      {"until_decided_max_runs: 10\nuntil_decided_profile_runs: 3\n"
       "until_decided_profile_variances: 0.5 x\n",
       "until_decided_profile_variances in machine.txt: not a variance: 'x'"},
      {"until_decided_max_runs: 10\nuntil_decided_profile_runs: 3\n"
       "until_decided_profile_variances: 0.5 0.25\n",
       "until_decided_profile_variances in machine.txt: 2 variances for 72 cells"},
      {"until_decided_max_runs: 10\nuntil_decided_profile_variances: 0.5\n",
       "until_decided_profile_runs in machine.txt is not a profile's number of runs"},
  };
  for (const auto& Case : Cases) {
    WriteFile("rec/machine.txt", Machine + Case.Lines);
    for (const char* Command : {"compare", "markdown"}) {
      const ProgramResult Result = Command == std::string("compare")
                                       ? Tool({"compare", "--fail-above", "5", Recorded})
                                       : Tool({"markdown", "--compare", Recorded});
      EXPECT_EQ(Result.ExitStatus, 2) << Command << ": " << Result.Stderr;
      EXPECT_NE(Result.Stderr.find(Case.Says), std::string::npos) << Result.Stderr;
    }
  }
  WriteFile("rec/machine.txt", Machine + "until_decided_max_runs: 10\n");
  EXPECT_EQ(Tool({"compare", Recorded}).ExitStatus, 0);
}

} // namespace
