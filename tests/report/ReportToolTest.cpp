// lockbench-report as a user runs it: commands, files, exit statuses.
#include "../RunProgram.h"
#include "ReportFixtures.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

namespace {

// Tool's second argument is fed as standard input. With no file, or with "-", the CSV must match
// the one read from the file.
TEST_F(ReportTool, ReadsStandardInputWhenNoFileOrDash) {
  const std::string Path = WriteFile("run.txt", CompleteReport);
  const ProgramResult FromFile = Tool({"csv", Path});
  ASSERT_EQ(FromFile.ExitStatus, 0) << FromFile.Stderr;
  // 73 lines: one header plus 9 rows × 8 measurements.
  EXPECT_EQ(SplitLines(FromFile.Stdout).size(), 73u);
  EXPECT_EQ(Tool({"csv"}, Path).Stdout, FromFile.Stdout);
  EXPECT_EQ(Tool({"csv", "-"}, Path).Stdout, FromFile.Stdout);
}

// Runs the small lockbench build with its standard output going to tiny.txt. WriteFile creates the
// empty file and returns its path, which is Path.
TEST_F(ReportTool, ReadsTheRealProgramsReport) {
  const std::string Path = Directory + "/tiny.txt";
  ProgramOptions Options;
  Options.StdoutPath = WriteFile("tiny.txt", "");
  ASSERT_EQ(RunProgram(LOCKBENCH_TINY_PROGRAM, Options).ExitStatus, 0);
  const ProgramResult Result = Tool({"summary", Path});
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  // The title and its legend, a blank line, the heading and nine rows, then
  // a blank line and the word that its pass counts are a guess.
  EXPECT_EQ(SplitLines(Result.Stdout).size(), 16u) << Result.Stdout;
}

// Row 0 is complete, and row 1 has two measurements before thread #1 fails while NumThread=3 is
// measured. Both commands still exit 0. Summary states the stop in its output, and CSV states it
// on standard error.
TEST_F(ReportTool, IncompleteRunIsSaidAndReadUpToItsLastMeasurement) {
  const std::string Path = WriteFile("cut.txt", ReportText(1, 2) + "Thread #1 creation failed\n");
  const ProgramResult Summary = Tool({"summary", Path});
  EXPECT_EQ(Summary.ExitStatus, 0);
  EXPECT_NE(Summary.Stdout.find("incomplete run: stopped at BufferSize=512, NumThread=3"),
            std::string::npos)
      << Summary.Stdout;
  const ProgramResult Csv = Tool({"csv", Path});
  EXPECT_EQ(Csv.ExitStatus, 0);
  EXPECT_EQ(SplitLines(Csv.Stdout).size(), 11u); // header, 8 + 2 measurements
  EXPECT_NE(Csv.Stderr.find("incomplete run"), std::string::npos);
}

TEST_F(ReportTool, RejectionNamesFileAndLineAndWritesNothingElse) {
  const std::string Path =
      WriteFile("bad.txt", ReportText(3, 4) + "NumThread=6\tElapsed\t1\tmsec\n");
  for (const char* Command : {"csv", "summary"}) {
    const ProgramResult Result = Tool({Command, Path});
    EXPECT_EQ(Result.ExitStatus, 2);
    EXPECT_EQ(Result.Stdout, "");
    EXPECT_EQ(Result.Stderr,
              "lockbench-report: " + Path +
                  ":33: NumThread=6 out of order: expected \"NumThread=5\\tElapsed\\t<milliseconds>"
                  "\\tmsec\" or \"Thread #<position> creation failed\"\n");
  }
  const ProgramResult Compare = Tool({"compare", WriteFile("good.txt", CompleteReport), Path});
  EXPECT_EQ(Compare.ExitStatus, 2);
  EXPECT_EQ(Compare.Stdout, "");
}

// The message after the path is the system's error text for a missing file.
TEST_F(ReportTool, MissingFileIsOneLine) {
  const ProgramResult Result = Tool({"summary", Directory + "/absent.txt"});
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_EQ(Result.Stdout, "");
  EXPECT_EQ(Result.Stderr,
            "lockbench-report: " + Directory + "/absent.txt: No such file or directory\n");
}

// B holds only row 0 with four cells equal to A's. The 256 row shows four ratios of 1.000 and
// "missing" where B has no cell, and the geometric mean counts only the four cells both sides
// have.
TEST_F(ReportTool, CompareShowsRatiosOfTwoFiles) {
  const std::string A = WriteFile("a.txt", CompleteReport);
  const std::string B = WriteFile("b.txt", ReportText(0, 4));
  const ProgramResult Result = Tool({"compare", A, B});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_NE(Result.Stdout.find("        256    1.000    1.000    1.000    1.000  missing"),
            std::string::npos)
      << Result.Stdout;
  EXPECT_NE(Result.Stdout.find("overall geometric mean: 1.000 over 4 cells"), std::string::npos);
}

struct UsageCase {
  const char* Name;
  std::vector<std::string> Arguments;
  int ExitStatus;
  // With nullptr, standard output must be empty and standard error must hold the usage text;
  // otherwise standard output must start with this text.
  const char* StdoutStarts; // nullptr: nothing on standard output
};

class ReportUsage : public ReportTool, public testing::WithParamInterface<UsageCase> {};

TEST_P(ReportUsage, ExitStatusAndHelp) {
  const UsageCase& Case = GetParam();
  const ProgramResult Result = Tool(Case.Arguments);
  EXPECT_EQ(Result.ExitStatus, Case.ExitStatus) << Result.Stderr;
  if (Case.StdoutStarts == nullptr) {
    EXPECT_EQ(Result.Stdout, "");
    EXPECT_NE(Result.Stderr.find("usage: lockbench-report"), std::string::npos) << Result.Stderr;
  } else {
    // rfind with start position 0 only matches at the beginning, so this checks that the output
    // starts with the text.
    EXPECT_EQ(Result.Stdout.rfind(Case.StdoutStarts, 0), 0u) << Result.Stdout;
  }
}

// Help and version requests exit 0; every malformed command line exits 2 without writing to
// standard output. LOCKBENCH_VERSION is joined to the literals at compile time.
const UsageCase UsageCases[] = {
    {"Help", {"--help"}, 0, "usage: lockbench-report COMMAND"},
    {"CsvHelp", {"csv", "--help"}, 0, "usage: lockbench-report csv"},
    {"SummaryHelp", {"summary", "--help"}, 0, "usage: lockbench-report summary"},
    {"CompareHelp", {"compare", "--help"}, 0, "usage: lockbench-report compare"},
    {"ChartHelp", {"chart", "-o", "x.svg", "--help"}, 0, "usage: lockbench-report chart"},
    {"NoCommand", {}, 2, nullptr},
    {"UnknownCommand", {"plot"}, 2, nullptr},
    {"UnknownOption", {"summary", "--wide"}, 2, nullptr},
    {"SummaryStandardInputTwice", {"summary", "-", "-"}, 2, nullptr},
    {"CompareThreeFiles", {"compare", "a", "b", "c"}, 2, nullptr},
    {"CompareGroupWithoutSideB", {"compare", "-a", "a"}, 2, nullptr},
    {"CompareGroupAndPlainFile", {"compare", "-a", "a", "-b", "b", "c"}, 2, nullptr},
    {"FailAboveNotANumber", {"compare", "--fail-above", "five", "a", "b"}, 2, nullptr},
    {"FailAboveNegative", {"compare", "--fail-above", "-5", "a", "b"}, 2, nullptr},
    {"RecordWithoutCount", {"record", "-o", "dir"}, 2, nullptr},
    {"RecordWithoutDirectory", {"record", "-n", "3"}, 2, nullptr},
    {"RecordCountZero", {"record", "-n", "0", "-o", "dir"}, 2, nullptr},
    {"RecordHelp", {"record", "--help"}, 0, "usage: lockbench-report record"},
    {"JsonHelp", {"json", "--help"}, 0, "usage: lockbench-report json"},
    {"JsonUnknownOption", {"json", "-o", "a.json"}, 2, nullptr},
    {"OneFileForCompare", {"compare", "-"}, 2, nullptr},
    {"ChartWithoutOutput", {"chart", "a"}, 2, nullptr},
    {"ChartOutputNotSvgOrPng", {"chart", "a", "-o", "chart.pdf"}, 2, nullptr},
    {"Version", {"--version"}, 0, "lockbench-report " LOCKBENCH_VERSION "\n"},
    {"EmptyFileName", {"summary", ""}, 2, nullptr},
    {"EmptySecondFileName", {"compare", "a", ""}, 2, nullptr},
    {"EmptyChartOutput", {"chart", "a", "-o", ""}, 2, nullptr},
    {"CompareStandardInputTwice", {"compare", "-", "-"}, 2, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Commands, ReportUsage, testing::ValuesIn(UsageCases),
                         [](const testing::TestParamInfo<UsageCase>& Info) {
                           return Info.param.Name;
                         });

// After "--" every argument is a file, even one that looks like an option.
TEST_F(ReportTool, DoubleDashEndsTheOptions) {
  WriteFile("-run.txt", CompleteReport);
  ProgramOptions Options;
  Options.WorkingDirectory = Directory;
  // Runs in Directory so the relative name "-run.txt" is found there.
  Options.Arguments = {"summary", "--", "-run.txt"};
  const ProgramResult Read = RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
  EXPECT_EQ(Read.ExitStatus, 0) << Read.Stderr;
  EXPECT_EQ(Read.Stdout, Tool({"summary", Directory + "/-run.txt"}).Stdout);

  // Without "--" the same name is taken as an option and refused with status 2.
  Options.Arguments = {"summary", "-run.txt"};
  EXPECT_EQ(RunProgram(LOCKBENCH_REPORT_PROGRAM, Options).ExitStatus, 2);
  // After "--", even "--help" is a file name, so the tool reports it as missing instead of
  // printing help.
  Options.Arguments = {"csv", "--", "--help"};
  const ProgramResult NotHelp = RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
  EXPECT_EQ(NotHelp.ExitStatus, 2);
  EXPECT_EQ(NotHelp.Stdout, "");
  EXPECT_EQ(NotHelp.Stderr, "lockbench-report: --help: No such file or directory\n");
}

// Input that cannot be a report is refused after reading at most the limit:
// /dev/zero never ends.
TEST_F(ReportTool, EndlessInputIsRefusedAtTheSizeLimit) {
  // The written file is exactly one byte over 64 KiB. /dev/zero shows that the tool stops reading
  // at the limit, since that input never ends.
  for (const std::string& Path :
       {std::string("/dev/zero"), WriteFile("large.txt", std::string(64 * 1024 + 1, 'x'))}) {
    const ProgramResult Result = Tool({"summary", Path});
    EXPECT_EQ(Result.ExitStatus, 2);
    EXPECT_EQ(Result.Stdout, "");
    EXPECT_EQ(Result.Stderr, "lockbench-report: " + Path +
                                 ": larger than 64 KiB, so not a lockbench report (a complete "
                                 "one is under 3 KiB)\n");
  }
  // The same limit applies when the endless input arrives on standard input.
  EXPECT_EQ(Tool({"summary"}, "/dev/zero").ExitStatus, 2);
}

// A Windows report as PowerShell 5.1 redirects it, UTF-16LE with CR LF.
TEST_F(ReportTool, ReadsAReportSavedAsUtf16) {
  // Builds UTF-16LE by hand, a little-endian byte-order mark and each ASCII byte followed by a
  // zero byte, with CR LF line ends. The summary must equal the one for the plain LF report.
  std::string Bytes = "\xFF\xFE";
  for (const char Character : ReportText(ScheduleRows, 0, "\r\n"))
    Bytes += std::string{Character, '\0'};
  const ProgramResult Result = Tool({"summary", WriteFile("utf16.txt", Bytes)});
  EXPECT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_EQ(Result.Stdout, Tool({"summary", WriteFile("plain.txt", CompleteReport)}).Stdout);
}

// A reader that has gone away is a failed write: status 2, not a signal.
TEST_F(ReportTool, ClosedPipeIsStatusTwo) {
  ProgramOptions Options;
  Options.Arguments = {"summary", WriteFile("run.txt", CompleteReport)};
  // With BrokenPipeStdout set, writes to standard output fail with a broken pipe, as the expected
  // message shows. The tool must report this and exit 2.
  Options.BrokenPipeStdout = true;
  const ProgramResult Result = RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_EQ(Result.Stderr, "lockbench-report: cannot write to standard output: Broken pipe\n");
}

TEST_F(ReportTool, ChartIsWellFormedSvgWithOneSeriesPerRow) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox)";
  // ReportText(4, 3) is rows 0–3 complete plus three cells of row 4. The partial row still gets
  // its own series, five in all, and the stop is noted on standard error.
  const std::string Input = WriteFile("run.txt", ReportText(4, 3));
  const std::string Chart = Directory + "/chart.svg";
  const ProgramResult Result = Tool({"chart", Input, "-o", Chart});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_NE(Result.Stderr.find("incomplete run"), std::string::npos);

  std::ifstream Stream(Chart);
  const std::string Svg{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  // Captures the title of each plot group in gnuplot's SVG, which the expected list shows to be
  // the row's BufferSize.
  const std::regex Series("<g id=\"gnuplot_plot_[0-9]+\" ><title>([0-9]+)</title>");
  std::vector<std::string> Titles;
  for (auto Match = std::sregex_iterator(Svg.begin(), Svg.end(), Series);
       Match != std::sregex_iterator(); ++Match)
    Titles.push_back((*Match)[1]);
  EXPECT_EQ(Titles, (std::vector<std::string>{"256", "512", "1024", "2048", "4096"}));
  // Checked after the series so that a missing xmllint only skips the well-formedness check.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xmllint is not installed (Debian: libxml2-utils): well-formedness unchecked";
  EXPECT_EQ(std::system(("xmllint --noout '" + Chart + "'").c_str()), 0);
}

// Asks the shell whether a gnuplot command is on PATH.
bool HasGnuplot() {
  return std::system("command -v gnuplot >/dev/null 2>&1") == 0;
}

// Names gnuplot would treat as commands ('|' opens a pipe to a shell) or that
// would break out of a quoted string are plain file names to the chart.
TEST_F(ReportTool, ChartOutputNameRunsNothing) {
  if (!HasGnuplot())
    GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox)";
  const std::string Input = WriteFile("run.txt", CompleteReport);
  // Each name mixes a shell pipe, a line break or a quote with a gnuplot command that would create
  // "pwned". The chart must still be an SVG file under exactly that name, and "pwned" must not
  // exist.
  for (const std::string Name : {"|touch pwned; true .svg", "x'\nsystem 'touch pwned'\n'.svg",
                                 "'; system(\"touch pwned\") #.svg"}) {
    ProgramOptions Options;
    Options.WorkingDirectory = Directory;
    Options.Arguments = {"chart", Input, "-o", Name};
    const ProgramResult Result = RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
    EXPECT_EQ(Result.ExitStatus, 0) << Name << ": " << Result.Stderr;
    std::ifstream Chart(Directory + "/" + Name);
    // Starts as five NUL bytes, so a missing or short file compares unequal to "<?xml".
    std::string Start(5, '\0');
    Chart.read(Start.data(), 5);
    EXPECT_EQ(Start, "<?xml") << Name;
    EXPECT_NE(access((Directory + "/pwned").c_str(), F_OK), 0) << Name << " ran a command";
  }
}

struct ChartFailure {
  const char* Name;
  // Body of a shell script installed as bin/gnuplot at the front of PATH; nullptr leaves the
  // system's gnuplot in use.
  const char* Gnuplot; // a stand-in's shell script; nullptr: the real one
  // Joined to "{}/" and expanded, so every output path sits in the test's directory.
  const char* Output;  // below the test's directory; {} stands for the directory
  // Also expanded, so {} here stands for the directory too.
  std::string Stderr;  // the last line of standard error
};

// In "PipeNameWithSlash" the slashes turn part of the name into a directory that does not exist,
// so the error names everything up to the last slash. "NameOfADirectory" relies on Draw having
// created directory.svg as a directory. "GnuplotKilled" kills the script's own shell with $$. The
// two cut-short cases write output without the end of its format.
const ChartFailure ChartFailures[] = {
    // The name of the pipe example in a directory that does not exist.
    {"PipeNameWithSlash", nullptr, "|touch {}/pwned; cat > /dev/null; true .svg",
     "lockbench-report: cannot create a file in {}/|touch {}/pwned; cat > /dev: No such file or "
     "directory"},
    {"MissingDirectory", nullptr, "missing/chart.svg",
     "lockbench-report: cannot create a file in {}/missing: No such file or directory"},
    {"NameOfADirectory", nullptr, "directory.svg",
     "lockbench-report: cannot write {}/directory.svg: Is a directory"},
    {"GnuplotFails", "cat > /dev/null; echo partial; echo 'gnuplot: no' >&2; exit 3", "c.svg",
     "lockbench-report: gnuplot failed (exit status 3)"},
    {"GnuplotKilled", "echo partial; kill -9 $$", "c.svg",
     "lockbench-report: gnuplot was ended by signal 9"},
    {"GnuplotWritesNothing", "cat > /dev/null", "c.svg", "lockbench-report: gnuplot wrote nothing"},
    // gnuplot exits 0 when its writes fail: the file's end is what shows it whole.
    {"GnuplotStopsShortOfTheSvgEnd", "cat > /dev/null; printf '<svg><g>'", "c.svg",
     "lockbench-report: gnuplot's chart is cut short (a full disk?): {}/c.svg is left as it was"},
    {"GnuplotStopsShortOfThePngEnd", "cat > /dev/null; printf '\\211PNG\\r\\n'", "c.png",
     "lockbench-report: gnuplot's chart is cut short (a full disk?): {}/c.png is left as it was"},
};

class ChartFailing : public ReportTool, public testing::WithParamInterface<ChartFailure> {
protected:
  // Replaces every "{}" in Text with the test's directory.
  std::string Expand(std::string Text) {
    for (std::size_t At; (At = Text.find("{}")) != std::string::npos;)
      Text.replace(At, 2, Directory);
    return Text;
  }

  // The test calls this twice, so the mkdir calls ignore their result: an existing bin or
  // directory.svg is fine. directory.svg is made on every call for the case that writes onto it.
  ProgramResult Draw(bool IgnoreSigchld) {
    const ChartFailure& Case = GetParam();
    ProgramOptions Options;
    if (Case.Gnuplot != nullptr) {
      mkdir((Directory + "/bin").c_str(), 0755);
      WriteFile("bin/gnuplot", std::string("#!/bin/sh\n") + Case.Gnuplot + "\n");
      chmod((Directory + "/bin/gnuplot").c_str(), 0755);
      // bin comes first, so the script is found before any system gnuplot.
      Options.ExtraEnvironment = {"PATH=" + Directory + "/bin:/usr/bin:/bin"};
    }
    mkdir((Directory + "/directory.svg").c_str(), 0755);
    Options.Arguments = {"chart", WriteFile("run.txt", CompleteReport), "-o",
                         Expand(std::string("{}/") + Case.Output)};
    // Starts the tool with SIGCHLD ignored, so it must still learn gnuplot's status and exit 2.
    if (IgnoreSigchld)
      Options.IgnoredSignals = {SIGCHLD};
    return RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
  }

  // Nothing but what the test itself made.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> Names;
    // ls -A also lists hidden files, so a hidden temporary chart left behind still counts; the
    // lambda builds the options in place.
    const ProgramResult Listing = RunProgram("/bin/ls", [this] {
      ProgramOptions Options;
      Options.Arguments = {"-A", Directory};
      return Options;
    }());
    // Drops only the three names Draw itself creates; anything else the tool left is returned.
    for (const std::string& Name : SplitLines(Listing.Stdout))
      if (Name != "run.txt" && Name != "bin" && Name != "directory.svg")
        Names.push_back(Name);
    return Names;
  }
};

// Whatever fails, the chart is not written, nothing reaches standard output,
// and no partial file is left behind; the exit status is 2 even when the
// caller ignores SIGCHLD, which would hide gnuplot's status.
TEST_P(ChartFailing, LeavesNoFileAndSaysWhy) {
  // Only cases that use the real gnuplot need it installed; the scripted cases always run.
  if (GetParam().Gnuplot == nullptr && !HasGnuplot())
    GTEST_SKIP() << "gnuplot is not installed (Debian: gnuplot-nox)";
  for (const bool IgnoreSigchld : {false, true}) {
    const ProgramResult Result = Draw(IgnoreSigchld);
    EXPECT_EQ(Result.ExitStatus, 2);
    EXPECT_EQ(Result.Stdout, "");
    const std::vector<std::string> Lines = SplitLines(Result.Stderr);
    // ASSERT so that Lines.back() below is valid.
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back(), Expand(GetParam().Stderr));
    // Once the tool has run, no output file or partial chart may remain.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Charts, ChartFailing, testing::ValuesIn(ChartFailures),
                         [](const testing::TestParamInfo<ChartFailure>& Info) {
                           return Info.param.Name;
                         });

TEST_F(ReportTool, ChartWithoutGnuplotSaysWhichPackage) {
  ProgramOptions Options;
  Options.Arguments = {"chart", WriteFile("run.txt", CompleteReport), "-o",
                       Directory + "/chart.svg"};
  // PATH names only the test's directory, which holds no gnuplot.
  Options.ExtraEnvironment = {"PATH=" + Directory};
  const ProgramResult Result = RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_EQ(
      Result.Stderr,
      "lockbench-report: gnuplot not found in PATH's absolute directories: install it (Debian: "
      "apt-get install gnuplot-nox)\n");
  // The chart file must not have been created.
  EXPECT_NE(access((Directory + "/chart.svg").c_str(), F_OK), 0);
}

} // namespace

// The wrong turns a newcomer takes first: each answered with the command's
// own words, what to do instead, and the exit status the help promises, never
// the whole tool's usage.
TEST_F(ReportTool, WrongTurnsAreAnsweredInTheCommandsOwnWords) {
  // A directory with run-1.txt and machine.txt, given alone to compare, which needs a second side.
  const std::string Plain = Directory + "/plain";
  ASSERT_EQ(mkdir(Plain.c_str(), 0755), 0);
  WriteFile("plain/run-1.txt", CompleteReport);
  WriteFile("plain/machine.txt", "cpu: Example\n");
  // A recording of two programs stopped before the first program's first run.
  const std::string Stopped = Directory + "/stopped";
  for (const std::string& Folder : {Stopped, Stopped + "/1-a", Stopped + "/2-b"})
    ASSERT_EQ(mkdir(Folder.c_str(), 0755), 0);
  WriteFile("stopped/2-b/run-1.txt", CompleteReport);
  WriteFile("stopped/machine.txt", "cpu: Example\n");
  // Written as a file named lockbench with a program's opening bytes, so the tool must call it a
  // program, not a report.
  const std::string Program = WriteFile("lockbench", std::string("\x7f"
                                                                 "ELF\x02\x01\x01",
                                                                 7) +
                                                         std::string(64, '\xd8'));
  struct {
    std::vector<std::string> Arguments;
    int ExitStatus;
    const char* Says;
  } const Cases[] = {
      {{"compare", Plain}, 2, "alone is one side: name a second report or recording"},
      {{"compare", Program, Program},
       2,
       "lockbench: a program, not a report: record its runs first"},
      {{"summary", Program}, 2, "a program, not a report"},
      {{"compare", "--fail-above", "5", Stopped},
       3,
       "cannot judge a regression: a side has no run to judge"},
      {{"compare", Stopped}, 2, "no run-<n>.txt in this directory"},
      {{"compare", "--wide", "a", "b"}, 2, "usage: lockbench-report compare"},
      {{"chart", "a"}, 2, "usage: lockbench-report chart"},
      {{"record", "--until-decided", "--max-time", "", "-o", Plain},
       2,
       "--max-time needs a value, and an empty one is none"},
  };
  // Every case must also start its message with the tool's prefix, leave out the top-level usage
  // and write nothing to standard output.
  for (const auto& Case : Cases) {
    const ProgramResult Result = Tool(Case.Arguments);
    EXPECT_EQ(Result.ExitStatus, Case.ExitStatus) << Case.Arguments[1] << ": " << Result.Stderr;
    EXPECT_NE(Result.Stderr.find(Case.Says), std::string::npos)
        << Case.Arguments[1] << ": " << Result.Stderr;
    EXPECT_EQ(Result.Stderr.rfind("lockbench-report: ", 0), 0u) << Result.Stderr;
    EXPECT_EQ(Result.Stderr.find("usage: lockbench-report COMMAND"), std::string::npos)
        << Result.Stderr;
    EXPECT_EQ(Result.Stdout, "");
  }
}

// The top-level help shows the forms the README's quick start uses.
// Each command takes exactly the options its row of the command table
// names; any other is refused by name before anything is read.
TEST_F(ReportTool, EachCommandTakesItsOwnOptionsOnly) {
  // An empty second value means the option is a flag and takes no argument.
  const std::vector<std::pair<std::string, std::string>> Options = {
      {"-o", "out"},     {"-a", "a.txt"},       {"--compare", ""},
      {"--explain", ""}, {"--fail-above", "5"}, {"--profile", "dir"}};
  const struct {
    const char* Name;
    const char* Takes; // a letter per option above, in its order: o a c e f p
  } Commands[] = {{"csv", ""},          {"summary", ""},     {"json", ""},    {"chart", "o"},
                  {"compare", "oaefp"}, {"markdown", "acp"}, {"html", "oacp"}};
  // Letter by option index. For example, markdown's "acp" accepts -a, --compare and --profile and
  // refuses -o, --explain and --fail-above.
  const std::string Letters = "oacefp";
  for (const auto& Command : Commands)
    for (std::size_t Option = 0; Option < Options.size(); ++Option) {
      std::vector<std::string> Arguments = {Command.Name, Options[Option].first};
      if (!Options[Option].second.empty())
        Arguments.push_back(Options[Option].second);
      // Standard input is /dev/null, so no command gets a report to read.
      const ProgramResult Result = Tool(Arguments, "/dev/null");
      const bool Refused =
          Result.Stderr.find("unknown option " + Options[Option].first) != std::string::npos;
      // An option counts as refused exactly when the command's letters lack it.
      EXPECT_EQ(Refused, std::string(Command.Takes).find(Letters[Option]) == std::string::npos)
          << Command.Name << " " << Options[Option].first << ": " << Result.Stderr;
      // Status 2 is expected for every pairing, accepted options included, so acceptance is told
      // apart only by the missing "unknown option" message.
      EXPECT_EQ(Result.ExitStatus, 2) << Command.Name << " " << Options[Option].first;
    }
}

TEST_F(ReportTool, HelpShowsTheQuickStartForms) {
  const std::string Help = Tool({"--help"}).Stdout;
  // "no\narguments at all" includes the line break that falls inside that phrase in the help text.
  for (const char* Form : {"record -n N -o DIR --lockbench A --lockbench B", "compare DIR",
                           "lockbench-trial", "no\narguments at all"})
    EXPECT_NE(Help.find(Form), std::string::npos) << Form;
}

// The runs of a recording made until decided are judged at the look that
// stopped it: named one by one they would be judged at the full level after
// the looks were made, so they are refused, the recording itself read.
TEST_F(ReportTool, RunsOfARecordingUntilDecidedAreReadOnlyWithIt) {
  // A recording kept in the source tree, taken from LOCKBENCH_SOURCE_DIRECTORY.
  const std::string Recorded =
      LOCKBENCH_SOURCE_DIRECTORY "/docs/recordings/mutex-ticket-until-decided";
  std::vector<std::string> Arguments = {"compare", "--fail-above", "5"};
  // Names runs 1–5 of each program, where Side[1] is 'a' or 'b' and picks that program's folder.
  for (const char* Side : {"-a", "-b"})
    for (int Run = 1; Run <= 5; ++Run)
      Arguments.insert(Arguments.end(),
                       {Side, Recorded + (Side[1] == 'a' ? "/1-lockbench" : "/2-lockbench-ticket") +
                                  "/run-" + std::to_string(Run) + ".txt"});
  const ProgramResult Named = Tool(Arguments);
  EXPECT_EQ(Named.ExitStatus, 2) << Named.Stderr;
  EXPECT_NE(Named.Stderr.find("recorded until decided: its runs are judged at the look that "
                              "stopped it"),
            std::string::npos)
      << Named.Stderr;
  // Given as the recording, the same runs are judged and compare exits 1, not the 2 of a refusal
  // or the 3 of a regression that cannot be judged.
  EXPECT_EQ(Tool({"compare", "--fail-above", "5", Recorded}).ExitStatus, 1);
}
