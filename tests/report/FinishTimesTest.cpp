// The workers' finish times: the file record keeps beside each run, what it
// makes of the observer's notes, and recordings of a lock that hands over in
// turn and of one that lets a worker keep it.
#include "../RunProgram.h"
#include "ReportFixtures.h"
#include "ToolFixture.h"

#include "report/basics/Sha256.h"
#include "report/figures/Figure.h"
#include "report/observer/FinishObserver.h"
#include "report/record/ObservedFinishes.h"
#include "report/recording/FinishFile.h"
#include "report/stats/Statistics.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Cells = ScheduleRows * MaxThreads;

// Finish times for every measurement of CompleteReport: the first worker at
// half the measurement, the others at its end; worker W slept W times, was
// made to give way 10 times, and used 100 us of user and 1 of system time.
FinishTimes HalfThenAll() {
  FinishTimes Times;
  Times.ReportDigest = Sha256Hex(CompleteReport);
  for (const MeasurementLine& Line : MeasurementLines(CompleteReport)) {
    const auto N = static_cast<std::uint64_t>(Line.NumThread);
    FinishMeasurement Measurement{
        Line.Line, 1000, {500}, WorkerUsage{N * (N - 1) / 2, 10 * N, 100 * N, N}};
    Measurement.Finishes.resize(static_cast<std::size_t>(Line.NumThread), 1000);
    Times.Measurements.push_back(Measurement);
  }
  return Times;
}

// The observer's notes for CompleteReport as HalfThenAll has them, the
// clock at 10,000 ns per measurement.
std::string NotesOfHalfThenAll() {
  std::string Notes = LOCKBENCH_FINISH_OBSERVER_HEADER "\n";
  std::string Ends;
  std::uint64_t Clock = 1000000;
  std::size_t Readings = 0;
  for (const MeasurementLine& Line : MeasurementLines(CompleteReport)) {
    Notes += "clock " + std::to_string(Clock) + "\nclock " + std::to_string(Clock + 1000) + "\n";
    for (int Worker = 0; Worker < Line.NumThread; ++Worker)
      Ends += "end " + std::to_string(Readings) + " " +
              std::to_string(Clock + (Worker == 0 ? 500 : 1000)) + " " + std::to_string(Worker) +
              " 10 100 1\n";
    Readings += 2;
    Clock += 10000;
  }
  return Notes + Ends + "done\n";
}

TEST(FinishFile, RoundTripsAndGivesEachCellItsFairness) {
  FinishTimes Read;
  std::string Why;
  ASSERT_TRUE(ParseFinishFile(FormatFinishFile(HalfThenAll()), &Read, &Why)) << Why;
  std::vector<Fairness> Shared;
  ASSERT_TRUE(CellFairness(CompleteReport, Read, Cells, MaxThreads, &Shared, &Why)) << Why;
  for (std::size_t Cell = 0; Cell < Cells; ++Cell) {
    const double N = static_cast<double>(Cell % MaxThreads + 1);
    // One worker shares nothing: neither figure. Else ends 0.5 and 1.
    EXPECT_DOUBLE_EQ(Shared[Cell].FullContention, N == 1 ? 0 : 0.5) << Cell;
    EXPECT_NEAR(Shared[Cell].Contending, N == 1 ? 0 : (N - 0.5) / N, 1e-12) << Cell;
  }
}

// Each cell's usage, summed over its workers, becomes sleeps per 1,000
// passes, hand-overs per measurement and the kernel share.
TEST(FinishFile, UsageGivesEachCellWhyFigures) {
  FinishTimes Read;
  std::string Why;
  ASSERT_TRUE(ParseFinishFile(FormatFinishFile(HalfThenAll()), &Read, &Why)) << Why;
  Sample Runs;
  ASSERT_TRUE(SampleOfBytes(CompleteReport, "report.txt", &Runs));
  std::vector<Fairness> Shared;
  ASSERT_TRUE(CellFairness(CompleteReport, Read, Cells, MaxThreads, &Shared, &Why)) << Why;
  Runs.Finish = {Shared};
  for (std::size_t Cell = 0; Cell < Cells; ++Cell) {
    const double N = static_cast<double>(Cell % MaxThreads + 1);
    const double Passes = Runs.Runs[0].Rows[Cell / MaxThreads].PassCount;
    ASSERT_TRUE(Shared[Cell].Usage) << Cell;
    // Workers 0 to N-1 slept 0 to N-1 times.
    EXPECT_DOUBLE_EQ(*SleepsFigure.Value(Runs, 0, Cell), 1000 * (N - 1) / 2 / Passes) << Cell;
    EXPECT_DOUBLE_EQ(*HandOversFigure.Value(Runs, 0, Cell), 10 * N) << Cell;
    EXPECT_DOUBLE_EQ(*KernelShareFigure.Value(Runs, 0, Cell), 1.0 / 101) << Cell;
  }
  // A file from before usage was observed has none, and says nothing of it.
  std::string First = FormatFinishFile(HalfThenAll());
  First.replace(0, First.find('\n'), "lockbench finish 1");
  std::string Line;
  std::istringstream Lines(First);
  std::string Stripped;
  while (std::getline(Lines, Line))
    Stripped += Line.substr(0, Line.find(" usage ")) + "\n";
  ASSERT_TRUE(ParseFinishFile(Stripped, &Read, &Why)) << Why;
  EXPECT_FALSE(Read.UsageObserved);
  EXPECT_EQ(Read.UsageMissing, "");
  ASSERT_TRUE(CellFairness(CompleteReport, Read, Cells, MaxThreads, &Shared, &Why)) << Why;
  Runs.Finish = {Shared};
  EXPECT_FALSE(SleepsFigure.Value(Runs, 0, 0));
  // Usage on some lines of a file that has it, and not on others, is refused.
  std::string Damaged = FormatFinishFile(HalfThenAll());
  const std::size_t Usage = Damaged.find(" usage ");
  Damaged.erase(Usage, Damaged.find('\n', Usage) - Usage);
  EXPECT_FALSE(ParseFinishFile(Damaged, &Read, &Why));
}

// Both figures span what a lock can give workers that all make the same
// passes: 1 when they all contend to the end; when they finish one after
// another, 1/N and (N+1)/(2N), the floors the legends state.
TEST(FinishFile, FairnessReachesTheEndsItsLegendStates) {
  const struct {
    const char* Name;
    FinishMeasurement Ends;
    double FullContention, Contending;
  } Cases[] = {
      {"all to the end", {1, 100, {100, 100, 100, 100}, std::nullopt}, 1, 1},
      {"one after another, 4", {1, 100, {25, 50, 75, 100}, std::nullopt}, 0.25, 5.0 / 8},
      {"one after another, 8",
       {1, 800, {100, 200, 300, 400, 500, 600, 700, 800}, std::nullopt},
       1.0 / 8,
       9.0 / 16},
      {"one left early", {1, 1000, {500, 1000, 1000}, std::nullopt}, 0.5, 2.5 / 3},
      {"one worker", {1, 100, {90}, std::nullopt}, 0, 0},
  };
  for (const auto& Case : Cases) {
    const Fairness Seen = FairnessOf(Case.Ends);
    EXPECT_DOUBLE_EQ(Seen.FullContention, Case.FullContention) << Case.Name;
    EXPECT_DOUBLE_EQ(Seen.Contending, Case.Contending) << Case.Name;
  }
}

// Text without its line number Index (from 0).
std::string WithoutLine(const std::string& Text, std::size_t Index) {
  std::string Kept;
  const std::vector<std::string> All = SplitLines(Text);
  for (std::size_t Line = 0; Line < All.size(); ++Line)
    if (Line != Index)
      Kept += All[Line] + "\n";
  return Kept;
}

TEST(FinishFile, DamagedOrForeignFilesAreRefused) {
  const std::string Digest = "report sha256 " + Sha256Hex(CompleteReport) + "\n";
  // The times alone, as the first form has them, then with usage.
  const std::string Head = "lockbench finish 1\n" + Digest;
  const std::string WithUsage = std::string(FinishFileHeader) + "\n" + Digest;
  const std::string Good = FormatFinishFile(HalfThenAll());
  const std::pair<const char*, std::string> Cases[] = {
      {"another header", "lockbench finish 3\n" + Digest + "2 100 50\n"},
      {"cut inside a line", Good.substr(0, Good.size() - 3)},
      {"no digest", "lockbench finish 1\n2 100 50\n"},
      {"a short digest", "lockbench finish 1\nreport sha256 abc\n2 100 50\n"},
      {"usage on no line", WithUsage + "2 100 50\n"},
      {"usage on one line of two", WithUsage + "2 100 50 usage 1 2 3 4\n3 100 50 60\n"},
      {"usage cut short", WithUsage + "2 100 50 usage 1 2 3\n"},
      {"usage in the first form", Head + "2 100 50 usage 1 2 3 4\n"},
      {"usage missing, and there", WithUsage + "usage missing: why\n2 100 50 usage 1 2 3 4\n"},
      {"usage missing without why", WithUsage + "usage missing: \n2 100 50\n"},
      {"lines out of order", Head + "3 100 50 60\n2 100 50\n"},
      {"a line twice", Head + "2 100 50\n2 100 50\n"},
      {"no worker", Head + "2 100\n"},
      {"a worker after the clock stopped", Head + "2 100 101\n"},
      {"a worker at the gate", Head + "2 100 0\n"},
      {"workers not earliest first", Head + "3 100 60 50\n"},
      {"a sign", Head + "2 100 +50\n"},
      {"a leading zero", Head + "2 100 050\n"},
      {"an endless number", Head + "2 100 " + std::string(40, '9') + "\n"},
      {"two spaces", Head + "2  100 50\n"},
      {"a NUL", Head + std::string("2 100 5\0\n", 9)},
      {"an empty reason", std::string(FinishFileHeader) + "\nmissing: \n"},
  };
  for (const auto& [Name, Bytes] : Cases) {
    FinishTimes Read;
    std::string Why;
    EXPECT_FALSE(ParseFinishFile(Bytes, &Read, &Why)) << Name;
    EXPECT_FALSE(Why.empty()) << Name;
  }
  // Whole, but not of this report: another report, a line that is no
  // measurement, a measurement with another count of workers.
  const std::pair<const char*, std::string> Foreign[] = {
      {"another report's",
       "lockbench finish 1\nreport sha256 " + Sha256Hex(CompleteReport + "x") + "\n2 100 50\n"},
      {"a header line", Head + "1 100 50\n"},
      {"three workers for one", Head + "2 100 50 60 70\n"},
      // record writes a line for every measurement: one cut at a line end,
      // or missing a line, would leave cells empty without a word.
      {"cut after the first row", Good.substr(0, Good.find("\n11 ") + 1)},
      {"a measurement's line deleted", WithoutLine(Good, 5)},
      {"a line more", Good + "9999 100 50 usage 0 0 0 0\n"},
  };
  for (const auto& [Name, Bytes] : Foreign) {
    FinishTimes Read;
    std::vector<Fairness> Shared;
    std::string Why;
    ASSERT_TRUE(ParseFinishFile(Bytes, &Read, &Why)) << Name << ": " << Why;
    EXPECT_FALSE(CellFairness(CompleteReport, Read, Cells, MaxThreads, &Shared, &Why)) << Name;
  }
}

// A checkout that turned LF into CR LF, in the report and in the file,
// changes no figure.
TEST(FinishFile, CrLfCheckoutsReadTheSame) {
  const auto CrLf = [](const std::string& Text) {
    return std::regex_replace(Text, std::regex("\n"), "\r\n");
  };
  const std::string Good = FormatFinishFile(HalfThenAll());
  std::vector<Fairness> Lf, Converted;
  FinishTimes Read;
  std::string Why;
  ASSERT_TRUE(ParseFinishFile(Good, &Read, &Why)) << Why;
  ASSERT_TRUE(CellFairness(CompleteReport, Read, Cells, MaxThreads, &Lf, &Why)) << Why;
  for (const auto& [Report, File] :
       {std::pair(CrLf(CompleteReport), CrLf(Good)), std::pair(CompleteReport, CrLf(Good)),
        std::pair(CrLf(CompleteReport), Good)}) {
    ASSERT_TRUE(ParseFinishFile(File, &Read, &Why)) << Why;
    ASSERT_TRUE(CellFairness(Report, Read, Cells, MaxThreads, &Converted, &Why)) << Why;
    for (std::size_t Cell = 0; Cell < Cells; ++Cell)
      EXPECT_EQ(Converted[Cell].FullContention, Lf[Cell].FullContention) << Cell;
  }
}

TEST(ObservedFinishes, NotesThatFitTheReportBecomeItsFile) {
  const FinishTimes Matched = MatchFinishes(NotesOfHalfThenAll(), CompleteReport);
  ASSERT_EQ(Matched.Missing, "");
  EXPECT_EQ(FormatFinishFile(Matched), FormatFinishFile(HalfThenAll()));
}

// A worker whose usage could not be read: the finish times are kept, and no
// measurement has usage, since a sum of the others' would read as fewer.
TEST(ObservedFinishes, UsageOfSomeWorkersIsNoneAtAll) {
  std::string Notes = NotesOfHalfThenAll();
  const std::string Line = "end 0 1000500 0 10 100 1\n";
  Notes.replace(Notes.find(Line), Line.size(), "end 0 1000500\n");
  const FinishTimes Matched = MatchFinishes(Notes, CompleteReport);
  ASSERT_EQ(Matched.Missing, "");
  EXPECT_EQ(Matched.UsageMissing, "a worker's resource usage could not be read");
  ASSERT_FALSE(Matched.Measurements.empty());
  for (const FinishMeasurement& Measurement : Matched.Measurements)
    EXPECT_FALSE(Measurement.Usage) << Measurement.Line;
  FinishTimes Read;
  std::string Why;
  ASSERT_TRUE(ParseFinishFile(FormatFinishFile(Matched), &Read, &Why)) << Why;
  EXPECT_EQ(Read.UsageMissing, Matched.UsageMissing);
  EXPECT_EQ(Read.Measurements.size(), Matched.Measurements.size());
}

// Anything that does not fit the report measurement for measurement is
// missing, with why, never a figure.
TEST(ObservedFinishes, NotesThatDoNotFitAreMissingWithWhy) {
  const std::string Notes = NotesOfHalfThenAll();
  const std::string Done = "done\n";
  const std::string Body = Notes.substr(0, Notes.size() - Done.size());
  const auto Without = [&](const std::string& Line) {
    std::string Changed = Notes;
    Changed.erase(Changed.find(Line), Line.size());
    return Changed;
  };
  const auto Replaced = [&](const std::string& Line, const std::string& By) {
    std::string Changed = Notes;
    Changed.replace(Changed.find(Line), Line.size(), By);
    return Changed;
  };
  const std::pair<const char*, std::string> Cases[] = {
      {"nothing: not loaded, or no exit", ""},
      {"cut short", Body},
      {"more than it keeps", Body + "overflow\n"},
      {"another header", "lockbench finish observer 9\n" + Notes.substr(28)},
      {"a damaged line", Body + "end x 5\n" + Done},
      {"a damaged usage", Replaced("end 0 1000500 0 10 100 1\n", "end 0 1000500 0 10 100\n")},
      {"a clock reading too many",
       LOCKBENCH_FINISH_OBSERVER_HEADER "\nclock 1\n" + Notes.substr(28)},
      {"a worker too few", Without("end 0 1000500 0 10 100 1\n")},
      {"a thread of no measurement", Body + "end 99999 1\n" + Done},
      {"a worker ending before the gate", Body + "end 0 999999\n" + Done},
      {"a report of another schedule", Notes},
  };
  for (const auto& [Name, Observed] : Cases) {
    const std::string Report =
        std::string(Name) == "a report of another schedule" ? ReportText(3, 0) : CompleteReport;
    const FinishTimes Matched = MatchFinishes(Observed, Report);
    EXPECT_TRUE(Matched.Measurements.empty()) << Name;
    EXPECT_NE(Matched.Missing, "") << Name;
  }
}

// Finish times for Report: in every measurement the first worker at Share of
// it, the rest at its end.
std::string FinishFileFor(const std::string& Report, double Share) {
  FinishTimes Times;
  Times.ReportDigest = Sha256Hex(Report);
  for (const MeasurementLine& Line : MeasurementLines(Report)) {
    FinishMeasurement Measurement{Line.Line,
                                  1000000,
                                  {static_cast<std::uint64_t>(std::llround(1000000 * Share))},
                                  std::nullopt};
    Measurement.Finishes.resize(static_cast<std::size_t>(Line.NumThread), 1000000);
    Times.Measurements.push_back(Measurement);
  }
  return FormatFinishFile(Times);
}

// Two programs, their workers' first finish at 0.9 and at 0.3 of every
// measurement (each run a little apart): compare, markdown and html judge B's
// figures against A's as they judge elapsed time, once elapsed time has an
// overall verdict, with the share of its level that verdict passes on.
TEST_F(Samples, CompareJudgesTheFinishTimes) {
  const auto Made = [&](double ElapsedB, int Runs) {
    std::system(("rm -rf '" + Directory + "/rec'").c_str());
    const std::string Recorded = ProgramsRecording({1.0, ElapsedB}, nullptr, Runs);
    for (int Program = 0; Program < 2; ++Program)
      for (int Run = 0; Run < Runs; ++Run) {
        const std::string Name = "rec/" + std::to_string(Program + 1) + "-p" +
                                 std::to_string(Program + 1) + "/run-" + std::to_string(Run + 1);
        WriteFile(Name + ".finish",
                  FinishFileFor(ReadBack(Name + ".txt"),
                                (Program == 0 ? 0.9 : 0.3) * Jitter[Run % 5] * (1 + 0.001 * Run)));
      }
    return Recorded;
  };
  // Elapsed time alike: the finish times are shown, not judged.
  const ProgramResult Alike = Tool({"compare", Made(1.0, 6)});
  ASSERT_EQ(Alike.ExitStatus, 0) << Alike.Stderr;
  EXPECT_NE(Alike.Stdout.find("\nfull contention, overall: 0.33"), std::string::npos)
      << Alike.Stdout;
  EXPECT_NE(Alike.Stdout.find(", not judged\ncontending share, overall: 0."), std::string::npos)
      << Alike.Stdout;
  EXPECT_EQ(Alike.Stdout.find("], lower"), std::string::npos) << Alike.Stdout;
  // B slower: half of its passed 1 % each, 0.4 % on each overall ratio,
  // which six runs a side can reach.
  const std::string Recorded = Made(1.5, 6);
  const ProgramResult Compared = Tool({"compare", Recorded});
  ASSERT_EQ(Compared.ExitStatus, 0) << Compared.Stderr;
  EXPECT_NE(Compared.Stdout.find("\nfull contention, overall: 0.33"), std::string::npos)
      << Compared.Stdout;
  EXPECT_NE(Compared.Stdout.find("], lower\ncontending share, overall: 0."), std::string::npos)
      << Compared.Stdout;
  std::string Reading = Compared.Stdout;
  std::replace(Reading.begin(), Reading.end(), '\n', ' ');
  EXPECT_NE(Reading.find("anywhere in this output, on any of the 3 figures, at most once in 20"),
            std::string::npos);
  // The summary's tables: a one-worker cell shares nothing and shows "-";
  // first end 0.902 of the measurement (the median), the rest at its end.
  const ProgramResult Summary = Tool({"summary", Recorded + "/1-p1"});
  EXPECT_NE(Summary.Stdout.find("\n        256        -    0.902    0.902"), std::string::npos)
      << Summary.Stdout;
  EXPECT_NE(Summary.Stdout.find("\n        256        -    0.951    0.967    0.976"),
            std::string::npos)
      << Summary.Stdout;
  const ProgramResult Markdown =
      Tool({"markdown", "--compare", Recorded + "/1-p1", Recorded + "/2-p2"});
  EXPECT_NE(Markdown.Stdout.find("**Full contention**: "), std::string::npos);
  EXPECT_NE(Markdown.Stdout.find("▼ **lower**"), std::string::npos);
  // A run without them: nothing of them is judged, and that is said.
  unlink((Recorded + "/2-p2/run-3.finish").c_str());
  const ProgramResult Partly = Tool({"compare", Recorded});
  EXPECT_EQ(Partly.Stdout.find("full contention, overall"), std::string::npos);
  EXPECT_NE(Partly.Stdout.find("finish times are not compared"), std::string::npos)
      << Partly.Stdout;
}

// Over the cells of the rows with 16 passes or more and 4 workers or more in
// the recording's runs 1 and 2 of Folder, the medians of the full contention
// and of the first worker's finish over the last's.
struct Medians {
  double FullContention = 0, FirstOverLast = 0;
};

Medians FinishMedians(const std::string& Folder, const std::string& Directory) {
  const auto Read = [&](const std::string& Name) {
    std::ifstream Stream(Directory + "/" + Folder + "/" + Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
  };
  std::vector<double> Contention, Spread;
  for (const std::string Run : {"run-1", "run-2"}) {
    FinishTimes Times;
    std::vector<Fairness> Shared;
    std::string Why;
    EXPECT_TRUE(ParseFinishFile(Read(Run + ".finish"), &Times, &Why)) << Why;
    EXPECT_TRUE(CellFairness(Read(Run + ".txt"), Times, Cells, MaxThreads, &Shared, &Why)) << Why;
    for (std::size_t Row = 0; Row < 5; ++Row)
      for (std::size_t Workers = 4; Workers <= MaxThreads; ++Workers)
        Contention.push_back(Shared[Row * MaxThreads + Workers - 1].FullContention);
    for (const FinishMeasurement& Measurement : Times.Measurements)
      if (Measurement.Finishes.size() >= 4 && Measurement.Line <= 5 * (MaxThreads + 1))
        Spread.push_back(static_cast<double>(Measurement.Finishes.front()) /
                         static_cast<double>(Measurement.Finishes.back()));
  }
  return {Median(Contention).value_or(std::nan("")), Median(Spread).value_or(std::nan(""))};
}

class FinishRecording : public ReportTool {
protected:
  // Tool: the lockbench-report to record with; Environment: added to the run's.
  ProgramResult Record(const std::vector<std::string>& Programs, bool Observed, int Runs = 1,
                       std::vector<std::string> Environment = {},
                       const std::string& Tool = LOCKBENCH_REPORT_PROGRAM) {
    ProgramOptions Options;
    Options.Arguments = {"record", "--wait-quiet",    "0", "-n", std::to_string(Runs),
                         "-o",     Directory + "/rec"};
    if (Observed)
      Options.Arguments.push_back("--finish-times");
    for (const std::string& Program : Programs) {
      Options.Arguments.push_back("--lockbench");
      Options.Arguments.push_back(Program);
    }
    Options.ExtraEnvironment = std::move(Environment);
    return RunProgram(Tool, Options);
  }

  // run-1.finish of the recording, read; fails the test when it is not one.
  FinishTimes FirstFinish() {
    FinishTimes Times;
    std::string Why;
    EXPECT_TRUE(ParseFinishFile(ReadBack("rec/run-1.finish"), &Times, &Why)) << Why;
    return Times;
  }

  void Forget() {
    std::system(("rm -rf '" + Directory + "/rec'").c_str());
  }
};

// The ticket lock hands over in arrival order, so its workers finish
// together, late in the measurement; the hogging lock lets the first worker
// that gets it do all its passes first, so it finishes after about 1/N.
TEST_F(FinishRecording, TicketWorkersFinishTogetherHoggingOnesOneByOne) {
  const ProgramResult Made =
      Record({LOCKBENCH_TICKET_TINY_PROGRAM, LOCKBENCH_HOGGING_TINY_PROGRAM}, true, 2);
  ASSERT_EQ(Made.ExitStatus, 0) << Made.Stderr;
  const Medians Ticket = FinishMedians("1-lockbench-ticket-tiny", Directory + "/rec");
  const Medians Hogging = FinishMedians("2-lockbench-hogging-tiny", Directory + "/rec");
  std::printf("median full contention: ticket %.3f, hogging %.3f; first over last finish: ticket "
              "%.3f, hogging %.3f\n",
              Ticket.FullContention, Hogging.FullContention, Ticket.FirstOverLast,
              Hogging.FirstOverLast);
  // Unloaded, about 0.75 and 0.15. The margins are for a loaded machine,
  // where a ticket lock's worker that has no ticket yet falls behind while
  // it is not running (about 0.4 to 0.85 seen with the machine's processors
  // busy with a recording, the hogging lock's 0.03 to 0.3, and up to 0.37
  // beside a sanitizer build's tests).
  EXPECT_GT(Ticket.FullContention, 0.3);
  EXPECT_GT(Ticket.FirstOverLast, 0.3);
  EXPECT_LT(Hogging.FullContention, 0.5);
  EXPECT_LT(Hogging.FirstOverLast, 0.5);
  EXPECT_GT(Ticket.FullContention, 1.5 * Hogging.FullContention);
  EXPECT_GT(Ticket.FirstOverLast, 1.5 * Hogging.FirstOverLast);
  // Every view reads them.
  const ProgramResult Summary = Tool({"summary", Directory + "/rec/2-lockbench-hogging-tiny"});
  EXPECT_NE(Summary.Stdout.find("Full contention"), std::string::npos) << Summary.Stdout;
  EXPECT_NE(Summary.Stdout.find("Contending share"), std::string::npos);
  // Processor time may be missing (a sanitizer's own process at exit): its
  // column comes and goes; the finish times' and the usage's are the last.
  const ProgramResult Csv = Tool({"csv", Directory + "/rec/1-lockbench-ticket-tiny"});
  const std::string Header = SplitLines(Csv.Stdout).at(0);
  const std::string Observed =
      ",full_contention,contending_share,sleeps_per_1000_passes,handovers,kernel_share";
  EXPECT_EQ(Header.rfind("run,buffer_size,pass_count,threads,elapsed_ms,", 0), 0u) << Header;
  ASSERT_GT(Header.size(), Observed.size());
  EXPECT_EQ(Header.substr(Header.size() - Observed.size()), Observed) << Header;
  const ProgramResult Json = Tool({"json", Directory + "/rec/1-lockbench-ticket-tiny"});
  EXPECT_NE(Json.Stdout.find("\"contending_share\": "), std::string::npos);
}

// Each cell's workers' usage summed from the run-N.finish of a recording of
// Program, by cell; fails the test where a cell has none.
std::vector<WorkerUsage> CellUsages(const std::string& Folder) {
  Sample Runs;
  EXPECT_TRUE(ReadSample({Folder}, &Runs));
  std::vector<WorkerUsage> Usages(Cells);
  for (std::size_t Run = 0; Run < Runs.Runs.size(); ++Run)
    for (std::size_t Cell = 0; Cell < Cells; ++Cell) {
      EXPECT_TRUE(Run < Runs.Finish.size() && Runs.Finish[Run][Cell].Usage) << Folder << Cell;
      if (Run < Runs.Finish.size() && Runs.Finish[Run][Cell].Usage) {
        Usages[Cell].Voluntary += Runs.Finish[Run][Cell].Usage->Voluntary;
        Usages[Cell].Involuntary += Runs.Finish[Run][Cell].Usage->Involuntary;
      }
    }
  return Usages;
}

// Summed over the cells with Workers workers.
std::uint64_t Sum(const std::vector<WorkerUsage>& Usages, std::size_t Workers,
                  std::uint64_t WorkerUsage::*Count) {
  std::uint64_t Total = 0;
  for (std::size_t Row = 0; Row < ScheduleRows; ++Row)
    Total += Usages[Row * MaxThreads + Workers - 1].*Count;
  return Total;
}

// The mutex's eight workers on two processors wait in the kernel for it
// (and at the gate, held while they start); the ticket lock's spin and never
// sleep for it. Pinned to one processor, the spinning workers are made to
// give way: every yield to another runnable worker, and every spin to the
// end of a time slice, is an involuntary switch, which one worker alone,
// with nobody to yield to, does not make.
TEST_F(FinishRecording, WorkersThatSleepOrAreMadeToGiveWayAreCounted) {
  const ProgramResult Made =
      Record({LOCKBENCH_TINY_PROGRAM, LOCKBENCH_TICKET_TINY_PROGRAM}, true, 2);
  ASSERT_EQ(Made.ExitStatus, 0) << Made.Stderr;
  const std::vector<WorkerUsage> Mutex = CellUsages(Directory + "/rec/1-lockbench-tiny");
  const std::vector<WorkerUsage> Ticket = CellUsages(Directory + "/rec/2-lockbench-ticket-tiny");
  std::printf("sleeps with 8 workers: mutex %llu, ticket %llu\n",
              static_cast<unsigned long long>(Sum(Mutex, 8, &WorkerUsage::Voluntary)),
              static_cast<unsigned long long>(Sum(Ticket, 8, &WorkerUsage::Voluntary)));
  EXPECT_GE(Sum(Mutex, 8, &WorkerUsage::Voluntary), 8u);
  EXPECT_GT(Sum(Mutex, 8, &WorkerUsage::Voluntary), Sum(Ticket, 8, &WorkerUsage::Voluntary));

  Forget();
  ProgramOptions Pinned;
  Pinned.Arguments = {"-c",
                      "0",
                      LOCKBENCH_REPORT_PROGRAM,
                      "record",
                      "--wait-quiet",
                      "0",
                      "-n",
                      "1",
                      "--finish-times",
                      "-o",
                      Directory + "/rec",
                      "--lockbench",
                      LOCKBENCH_TICKET_TINY_PROGRAM};
  const ProgramResult OneProcessor = RunProgram("/usr/bin/taskset", Pinned);
  ASSERT_EQ(OneProcessor.ExitStatus, 0) << OneProcessor.Stderr;
  const std::vector<WorkerUsage> Spun = CellUsages(Directory + "/rec");
  std::uint64_t Contended = 0;
  for (std::size_t Workers = 2; Workers <= MaxThreads; ++Workers)
    Contended += Sum(Spun, Workers, &WorkerUsage::Involuntary);
  const std::uint64_t Alone = Sum(Spun, 1, &WorkerUsage::Involuntary);
  std::printf("involuntary switches pinned to one processor: %llu with 2 to 8 workers, %llu "
              "with one\n",
              static_cast<unsigned long long>(Contended), static_cast<unsigned long long>(Alone));
  // Each row's passes yield to another worker at least once a pass for all
  // but the last worker standing.
  EXPECT_GE(Contended, 255u);
  EXPECT_GT(Contended, 10 * Alone);
  // Each worker's own: one worker alone makes fewer than one a pass (511 in
  // all), where the whole process's usage would hold every earlier worker's.
  EXPECT_LT(Alone, 511u);
}

// Without the option record makes today's files; with it the report is still
// lockbench's own, figure for figure in the same lines.
TEST_F(FinishRecording, ObservedOrNotTheReportIsLockbenchsOwn) {
  ASSERT_EQ(Record({LOCKBENCH_TINY_PROGRAM}, false).ExitStatus, 0);
  std::vector<std::string> Files;
  for (const char* Name : {"machine.txt", "runs.txt", "run-1.txt", "run-1.cpu", "run-1.finish"})
    if (access((Directory + "/rec/" + Name).c_str(), F_OK) == 0)
      Files.push_back(Name);
  EXPECT_EQ(Files, (std::vector<std::string>{"machine.txt", "runs.txt", "run-1.txt", "run-1.cpu"}));
  const std::string Plain = ReadBack("rec/run-1.txt");
  const ProgramResult Summary = Tool({"summary", Directory + "/rec"});
  EXPECT_EQ(Summary.Stdout.find("Full contention"), std::string::npos);
  std::system(("rm -rf '" + Directory + "/rec'").c_str());

  ASSERT_EQ(Record({LOCKBENCH_TINY_PROGRAM}, true).ExitStatus, 0);
  const std::string Observed = ReadBack("rec/run-1.txt");
  // The same lines, the figures aside.
  const auto Shape = [](const std::string& Text) {
    return std::regex_replace(Text, std::regex("[0-9]+"), "0");
  };
  EXPECT_EQ(Shape(Observed), Shape(Plain));
  FinishTimes Times;
  std::string Why;
  ASSERT_TRUE(ParseFinishFile(ReadBack("rec/run-1.finish"), &Times, &Why)) << Why;
  EXPECT_EQ(Times.Missing, "");
  EXPECT_EQ(Times.Measurements.size(), static_cast<std::size_t>(ScheduleRows * MaxThreads));
}

// A damaged finish-time file, or another run's, is refused by name; one that
// says missing is read with its reason shown.
TEST_F(FinishRecording, DamagedOrAnotherRunsFileIsRefusedByName) {
  ASSERT_EQ(Record({LOCKBENCH_TINY_PROGRAM}, true, 2).ExitStatus, 0);
  ASSERT_EQ(Tool({"summary", Directory + "/rec"}).ExitStatus, 0);
  const std::string First = ReadBack("rec/run-1.finish"), Second = ReadBack("rec/run-2.finish");
  ASSERT_NE(First, Second);
  const std::pair<const char*, std::string> Cases[] = {
      {"damaged", First + "9999 1 x\n"},
      {"another run's", Second},
  };
  for (const auto& [Name, Bytes] : Cases) {
    WriteFile("rec/run-1.finish", Bytes);
    const ProgramResult Refused = Tool({"summary", Directory + "/rec"});
    EXPECT_EQ(Refused.ExitStatus, 2) << Name;
    EXPECT_NE(Refused.Stderr.find("rec/run-1.finish: not a finish-time file record wrote"),
              std::string::npos)
        << Name << ": " << Refused.Stderr;
  }
  WriteFile("rec/run-1.finish", std::string(FinishFileHeader) + "\nmissing: no loader here\n");
  const ProgramResult Read = Tool({"summary", Directory + "/rec"});
  EXPECT_EQ(Read.ExitStatus, 0) << Read.Stderr;
  EXPECT_NE(Read.Stdout.find("run-1.txt: not observed: no loader here"), std::string::npos)
      << Read.Stdout;
}

// A program the observer cannot be loaded into (here a script) is run and
// kept as ever; its file says why there are no finish times.
TEST_F(FinishRecording, AProgramThatCannotLoadTheObserverSaysWhy) {
  const std::string Script =
      WriteFile("lockbench-script", "#!/bin/sh\nexec '" LOCKBENCH_TINY_PROGRAM "'\n");
  ASSERT_EQ(chmod(Script.c_str(), 0755), 0);
  const ProgramResult Made = Record({Script}, true);
  ASSERT_EQ(Made.ExitStatus, 0) << Made.Stderr;
  EXPECT_EQ(ReadBack("rec/run-1.finish"),
            std::string(FinishFileHeader) +
                "\nmissing: the program is not an ELF executable, which the observer is loaded "
                "into\n");
}

// A program that closes the descriptors it inherited and opens files of its
// own gets one on the notes' number: the observer writes into none of them,
// and the finish times are missing. One that forks a child that exits
// normally keeps its finish times: only the process that loaded the
// observer writes notes.
TEST_F(FinishRecording, TheObserverWritesOnlyItsOwnNotesFromItsOwnProcess) {
  const std::string Data = Directory + "/data";
  ASSERT_EQ(mkdir(Data.c_str(), 0755), 0);
  const ProgramResult Closing = Record({LOCKBENCH_UNRULY_TINY_PROGRAM}, true, 1,
                                       {"LOCKBENCH_TEST_UNRULY=close-descriptors " + Data});
  ASSERT_EQ(Closing.ExitStatus, 0) << Closing.Stderr;
  for (int Descriptor = 3; Descriptor <= 20; ++Descriptor)
    EXPECT_EQ(ReadBack("data/data-" + std::to_string(Descriptor) + ".txt"), "") << Descriptor;
  EXPECT_NE(FirstFinish().Missing, "");
  Forget();

  const ProgramResult Forking =
      Record({LOCKBENCH_UNRULY_TINY_PROGRAM}, true, 1, {"LOCKBENCH_TEST_UNRULY=fork"});
  ASSERT_EQ(Forking.ExitStatus, 0) << Forking.Stderr;
  const FinishTimes Times = FirstFinish();
  EXPECT_EQ(Times.Missing, "");
  EXPECT_EQ(Times.Measurements.size(), Cells);
}

// Preloaded first, whatever the observer offered would take the place of the
// program's own: it offers the two calls it wraps, and no C++ runtime.
TEST(FinishObserver, OffersOnlyTheTwoCallsItWraps) {
  void* const Library = dlopen(LOCKBENCH_FINISH_OBSERVER, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(Library, nullptr) << dlerror();
  const auto FromObserver = [&](const char* Name) {
    void* const Found = dlsym(Library, Name);
    Dl_info Where{};
    return Found != nullptr && dladdr(Found, &Where) != 0 && Where.dli_fname != nullptr &&
           std::string(Where.dli_fname).find("lockbench-finish-observer") != std::string::npos;
  };
  EXPECT_TRUE(FromObserver("clock_gettime"));
  EXPECT_TRUE(FromObserver("pthread_create"));
  for (const char* Runtime :
       {"__cxa_throw", "__gxx_personality_v0", "__cxa_guard_acquire", "_ZdlPv", "_Znwm", "_Znwj",
        "_ZSt9terminatev", "_ZTVN10__cxxabiv117__class_type_infoE"})
    EXPECT_FALSE(FromObserver(Runtime)) << Runtime;
  dlclose(Library);
}

// Installed under a folder whose name has a space (which the loader's list
// would split), the observer is still loaded; a damaged one is named as the
// damaged file, not blamed on the program.
TEST_F(FinishRecording, AnObserverInAnyFolderIsLoadedAndADamagedOneNamed) {
  const std::string Folder = Directory + "/Program Files";
  ASSERT_EQ(mkdir(Folder.c_str(), 0755), 0);
  const std::string Tool = Folder + "/lockbench-report";
  const std::string Observer = Folder + "/lockbench-finish-observer.so";
  std::filesystem::copy_file(LOCKBENCH_REPORT_PROGRAM, Tool);
  std::filesystem::copy_file(LOCKBENCH_FINISH_OBSERVER, Observer);
  const ProgramResult Made = Record({LOCKBENCH_TINY_PROGRAM}, true, 1, {}, Tool);
  ASSERT_EQ(Made.ExitStatus, 0) << Made.Stderr;
  const FinishTimes Times = FirstFinish();
  EXPECT_EQ(Times.Missing, "");
  EXPECT_EQ(Times.Measurements.size(), Cells);
  Forget();

  WriteFile("Program Files/lockbench-finish-observer.so", "not a library\n");
  ASSERT_EQ(Record({LOCKBENCH_TINY_PROGRAM}, true, 1, {}, Tool).ExitStatus, 0);
  const std::string Missing = FirstFinish().Missing;
  EXPECT_NE(Missing.find("record's finish-time observer " + Observer + " is not an ELF library"),
            std::string::npos)
      << Missing;
}

} // namespace
