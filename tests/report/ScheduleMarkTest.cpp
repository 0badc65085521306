// Which schedule a run was made with: read from its program's mark, which
// record notes, and never from timings that a loaded or a fast machine moves.
#include "report/read/ScheduleMark.h"
#include "report/machine/ProgramIdentity.h"

#include "ToolFixture.h"

#include "common/Schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A mark's rows: lockbench's buffer sizes with Passes.
std::string Rows(const std::vector<std::int32_t>& Passes) {
  std::string Text;
  for (std::size_t Row = 0; Row < Passes.size(); ++Row)
    Text += (Row == 0 ? "" : " ") + std::to_string(ScheduleBufferSizes[Row]) + "x" +
            std::to_string(Passes[Row]);
  return Text;
}

std::vector<std::int32_t> FullPasses() {
  return {SchedulePassCounts, SchedulePassCounts + ScheduleRows};
}

std::vector<std::int32_t> TrialPasses() {
  std::vector<std::int32_t> Passes = FullPasses();
  for (std::int32_t& Count : Passes)
    Count /= TrialDivisor;
  return Passes;
}

const std::vector<std::int32_t> TinyPasses = {256, 128, 64, 32, 16, 8, 4, 2, 1};

std::string Fact(const std::vector<std::pair<std::string, std::string>>& Facts,
                 const std::string& Key) {
  for (const auto& [Name, Value] : Facts)
    if (Name == Key)
      return Value;
  return "(none)";
}

// Each build's file says which table it runs, through link-time optimisation.
TEST(ScheduleMark, EveryBuildCarriesItsOwnTable) {
  const struct {
    const char* Program;
    std::vector<std::int32_t> Passes;
  } Cases[] = {{LOCKBENCH_PROGRAM, FullPasses()},
               {LOCKBENCH_TRIAL_PROGRAM, TrialPasses()},
               {LOCKBENCH_TINY_PROGRAM, TinyPasses}};
  for (const auto& Case : Cases)
    EXPECT_EQ(Fact(ProgramFacts(Case.Program, "lockbench"), "lockbench_schedule"),
              Rows(Case.Passes))
        << Case.Program;
  // The report tool's own file, searched, shows no mark of its search.
  EXPECT_EQ(Fact(ProgramFacts(LOCKBENCH_REPORT_PROGRAM, "lockbench"), "lockbench_schedule"),
            Rows(FullPasses()));
  EXPECT_EQ(Fact(ProgramFacts(LOCKBENCH_SCRIPTED_STANDIN, "lockbench"), "lockbench_schedule"),
            NoScheduleMark);
}

TEST(ScheduleMark, ReadOnlyWhereItIsWholeAndOne) {
  const std::string Ten = Rows(FullPasses()) + " 131072x7812";
  const struct {
    std::string Image, Found;
  } Cases[] = {
      {"ELF\0lockbench schedule: 256x4 512x2\0tail"s, "256x4 512x2"},
      {"ELF\0no mark at all\0"s, ""},
      {"lockbench schedule: 256x4\0...lockbench schedule: 256x4\0"s, "256x4"},
      {"lockbench schedule: 256x4\0...lockbench schedule: 256x8\0"s, ""},
      {"lockbench schedule: 256x4"s, ""},
      {"lockbench schedule: \0"s, ""},
      {"lockbench schedule: 256x0\0"s, ""},
      {"lockbench schedule: 256x4 \0"s, ""},
      {"lockbench schedule: 0256x4\0"s, ""},
      {"lockbench schedule: 256*4\0"s, ""},
      {"lockbench schedule: 256x99999999999\0"s, ""},
      {"lockbench schedule: " + Ten + "\0"s, ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FindScheduleMark(Case.Image), Case.Found) << Case.Image;
}

class ScheduleRead : public ReportTool {
protected:
  // A recording whose machine.txt notes Schedule, of runs Factor times
  // ScaledReport's cells.
  std::string Marked(const std::string& Name, const std::string& Schedule, double Factor,
                     int FirstRun = 0) {
    const std::string Path = Directory + "/" + Name;
    mkdir(Path.c_str(), 0755);
    for (int Run = 0; Run < 5; ++Run)
      WriteFile(Name + "/run-" + std::to_string(Run + 1) + ".txt",
                ScaledReport(Factor, FirstRun + Run));
    WriteFile(Name + "/machine.txt", "cpu: Example\nlockbench_schedule: " + Schedule + "\n");
    return Path;
  }
};

// A trial on a slow machine takes as long as lockbench's own schedule on this
// one, and lockbench's own on a fast one as little as the trial: the mark
// decides, and nothing is said to be a guess.
TEST_F(ScheduleRead, PassCountsComeFromTheMarkWhateverTheTimings) {
  const struct {
    std::vector<std::int32_t> Passes;
    double Factor;
  } Cases[] = {{TrialPasses(), 1}, {FullPasses(), 0.001}, {TinyPasses, 1}};
  for (const auto& Case : Cases) {
    const std::string Recording =
        Marked("r" + std::to_string(Case.Passes[0]), Rows(Case.Passes), Case.Factor);
    const ProgramResult Result = Tool({"csv", Recording});
    ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
    EXPECT_EQ(Result.Stderr.find("guess"), std::string::npos) << Result.Stderr;
    EXPECT_NE(Result.Stdout.find(",65536," + std::to_string(Case.Passes[8]) + ",8,"),
              std::string::npos)
        << Rows(Case.Passes);
  }
}

TEST_F(ScheduleRead, MarksAloneDecideWhetherRunsMix) {
  const std::string Full = Marked("full", Rows(FullPasses()), 1);
  // The same program on a loaded machine: fifty times as long, one schedule.
  const std::string Loaded = Marked("loaded", Rows(FullPasses()), 50, 5);
  // Another schedule whose timings happen to match.
  const std::string Trial = Marked("trial", Rows(TrialPasses()), 1, 10);
  for (const std::vector<std::string>& Arguments :
       {std::vector<std::string>{"summary", Full, Loaded},
        std::vector<std::string>{"compare", Full, Loaded}}) {
    const ProgramResult Result = Tool(Arguments);
    EXPECT_EQ(Result.ExitStatus, 0) << Arguments[0] << ": " << Result.Stderr;
    EXPECT_EQ(Result.Stderr.find("schedule"), std::string::npos) << Result.Stderr;
  }
  const ProgramResult Summary = Tool({"summary", Full, Trial});
  EXPECT_EQ(Summary.ExitStatus, 2);
  EXPECT_NE(Summary.Stderr.find("not a run of the same schedule as " + Full +
                                ": record noted its program's schedule as " + Rows(TrialPasses())),
            std::string::npos)
      << Summary.Stderr;
  const ProgramResult Compared = Tool({"compare", Full, Trial});
  EXPECT_EQ(Compared.ExitStatus, 2);
  EXPECT_NE(Compared.Stderr.find("A and B are not runs of the same schedule: record noted"),
            std::string::npos)
      << Compared.Stderr;
}

TEST_F(ScheduleRead, ARunWhoseRowsAreNotItsMarksIsRefused) {
  std::vector<std::int32_t> Passes = FullPasses();
  const std::string Shifted = Rows(Passes).substr(Rows(Passes).find(' ') + 1);
  const ProgramResult Result = Tool({"csv", Marked("r", Shifted, 1)});
  EXPECT_EQ(Result.ExitStatus, 2);
  EXPECT_NE(Result.Stderr.find("its row 1 (BufferSize=256) is not in the schedule record noted"),
            std::string::npos)
      << Result.Stderr;
}

// A report named alone can only be guessed from; the views that show pass
// counts say so.
TEST_F(ScheduleRead, AGuessIsSaidWherePassCountsShow) {
  const ProgramResult Csv = Tool({"csv", WriteFile("run.txt", ScaledReport(1, 0))});
  ASSERT_EQ(Csv.ExitStatus, 0) << Csv.Stderr;
  EXPECT_NE(
      Csv.Stderr.find("pass counts are a guess from the timings, read as lockbench's own schedule"),
      std::string::npos)
      << Csv.Stderr;
  const ProgramResult Summary = Tool({"summary", WriteFile("trial.txt", ScaledReport(0.001, 0))});
  EXPECT_NE(Summary.Stdout.find("PassCount is a guess from the timings, read as lockbench-trial's"),
            std::string::npos);
}

// record reads the mark from the program's file, without running it for
// that, and readers take the pass counts from its note.
TEST_F(ScheduleRead, RecordNotesTheProgramsMark) {
  ProgramOptions Options;
  Options.Arguments = {
      "record",      "--wait-quiet",        "0", "-n", "1", "-o", Directory + "/rec",
      "--lockbench", LOCKBENCH_TINY_PROGRAM};
  ASSERT_EQ(RunProgram(LOCKBENCH_REPORT_PROGRAM, Options).ExitStatus, 0);
  EXPECT_NE(ReadBack("rec/machine.txt").find("\nlockbench_schedule: " + Rows(TinyPasses) + "\n"),
            std::string::npos);
  const ProgramResult Csv = Tool({"csv", Directory + "/rec"});
  ASSERT_EQ(Csv.ExitStatus, 0) << Csv.Stderr;
  // The tiny program runs in an instant: its timings would read as the trial's.
  EXPECT_NE(Csv.Stdout.find("\n256,256,1,"), std::string::npos) << Csv.Stdout.substr(0, 200);
  EXPECT_NE(Csv.Stdout.find("\n65536,1,8,"), std::string::npos) << Csv.Stdout.substr(0, 200);
}

} // namespace
