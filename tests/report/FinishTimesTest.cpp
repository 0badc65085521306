// The workers' finish times: the file record keeps beside each run, what it
// makes of the observer's notes, and recordings of a lock that hands over in
// turn and of one that lets a worker keep it.
#include "../RunProgram.h"
#include "ReportFixtures.h"
#include "ToolFixture.h"

#include "report/basics/Sha256.h"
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
#include <string>
#include <vector>

namespace {

constexpr std::size_t Cells = ScheduleRows * MaxThreads;

// Finish times for every measurement of CompleteReport: the first worker at
// half the measurement, the others at its end.
FinishTimes HalfThenAll() {
  FinishTimes Times;
  Times.ReportDigest = Sha256Hex(CompleteReport);
  for (const MeasurementLine& Line : MeasurementLines(CompleteReport)) {
    FinishMeasurement Measurement{Line.Line, 1000, {500}};
    Measurement.Finishes.resize(static_cast<std::size_t>(Line.NumThread), 1000);
    Times.Measurements.push_back(Measurement);
  }
  return Times;
}

// The observer's notes for CompleteReport as HalfThenAll has them, the
// clock at 10,000 ns per measurement.
std::string NotesOfHalfThenAll() {
  std::string Notes = "lockbench finish observer 1\n";
  std::string Ends;
  std::uint64_t Clock = 1000000;
  std::size_t Readings = 0;
  for (const MeasurementLine& Line : MeasurementLines(CompleteReport)) {
    Notes += "clock " + std::to_string(Clock) + "\nclock " + std::to_string(Clock + 1000) + "\n";
    for (int Worker = 0; Worker < Line.NumThread; ++Worker)
      Ends += "end " + std::to_string(Readings) + " " +
              std::to_string(Clock + (Worker == 0 ? 500 : 1000)) + "\n";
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

// Both figures span what a lock can give workers that all make the same
// passes: 1 when they all contend to the end; when they finish one after
// another, 1/N and (N+1)/(2N), the floors the legends state.
TEST(FinishFile, FairnessReachesTheEndsItsLegendStates) {
  const struct {
    const char* Name;
    FinishMeasurement Ends;
    double FullContention, Contending;
  } Cases[] = {
      {"all to the end", {1, 100, {100, 100, 100, 100}}, 1, 1},
      {"one after another, 4", {1, 100, {25, 50, 75, 100}}, 0.25, 5.0 / 8},
      {"one after another, 8",
       {1, 800, {100, 200, 300, 400, 500, 600, 700, 800}},
       1.0 / 8,
       9.0 / 16},
      {"one left early", {1, 1000, {500, 1000, 1000}}, 0.5, 2.5 / 3},
      {"one worker", {1, 100, {90}}, 0, 0},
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
  const std::string Head = std::string(FinishFileHeader) + "\n" + Digest;
  const std::string Good = FormatFinishFile(HalfThenAll());
  const std::pair<const char*, std::string> Cases[] = {
      {"another header", "lockbench finish 2\n" + Digest + "2 100 50\n"},
      {"cut inside a line", Good.substr(0, Good.size() - 3)},
      {"no digest", std::string(FinishFileHeader) + "\n2 100 50\n"},
      {"a short digest", std::string(FinishFileHeader) + "\nreport sha256 abc\n2 100 50\n"},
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
      {"another report's", std::string(FinishFileHeader) + "\nreport sha256 " +
                               Sha256Hex(CompleteReport + "x") + "\n2 100 50\n"},
      {"a header line", Head + "1 100 50\n"},
      {"three workers for one", Head + "2 100 50 60 70\n"},
      // record writes a line for every measurement: one cut at a line end,
      // or missing a line, would leave cells empty without a word.
      {"cut after the first row", Good.substr(0, Good.find("\n11 ") + 1)},
      {"a measurement's line deleted", WithoutLine(Good, 5)},
      {"a line more", Good + "9999 100 50\n"},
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
  const std::pair<const char*, std::string> Cases[] = {
      {"nothing: not loaded, or no exit", ""},
      {"cut short", Body},
      {"more than it keeps", Body + "overflow\n"},
      {"another header", "lockbench finish observer 2\n" + Notes.substr(28)},
      {"a damaged line", Body + "end x 5\n" + Done},
      {"a clock reading too many", "lockbench finish observer 1\nclock 1\n" + Notes.substr(28)},
      {"a worker too few", Without("end 0 1000500\n")},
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
    FinishMeasurement Measurement{
        Line.Line, 1000000, {static_cast<std::uint64_t>(std::llround(1000000 * Share))}};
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
  // column comes and goes; the finish times' are the last two.
  const ProgramResult Csv = Tool({"csv", Directory + "/rec/1-lockbench-ticket-tiny"});
  const std::string Header = SplitLines(Csv.Stdout).at(0);
  EXPECT_EQ(Header.rfind("run,buffer_size,pass_count,threads,elapsed_ms,", 0), 0u) << Header;
  EXPECT_EQ(Header.substr(Header.size() - 33), ",full_contention,contending_share") << Header;
  const ProgramResult Json = Tool({"json", Directory + "/rec/1-lockbench-ticket-tiny"});
  EXPECT_NE(Json.Stdout.find("\"contending_share\": "), std::string::npos);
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
