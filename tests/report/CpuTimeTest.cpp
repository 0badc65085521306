// Processor time per cell: the file record keeps beside each run, read back
// into cells, and what record takes of a stand-in that works for a known
// while before some lines and sleeps before others.
#include "../RunProgram.h"
#include "ReportFixtures.h"
#include "ToolFixture.h"

#include "report/recording/CpuFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Cells = ScheduleRows * MaxThreads;

// Readings 0.1 s apart for every line of a complete report.
CpuReadings Steady() {
  CpuReadings Readings;
  for (int Line = 0; Line < ScheduleRows * 9; ++Line)
    Readings.ByLine.push_back(0.1 * Line);
  return Readings;
}

TEST(CpuFile, RoundTripsAndFillsEveryCell) {
  CpuReadings Readings = Steady();
  Readings.ByLine[5].reset(); // arrived with the next line
  CpuReadings Read;
  std::string Why;
  ASSERT_TRUE(ParseCpuFile(FormatCpuFile(Readings), &Read, &Why)) << Why;
  ASSERT_EQ(Read.ByLine.size(), Readings.ByLine.size());
  const std::vector<double> Cpu = CellCpu(CompleteReport, Read, Cells, MaxThreads);
  // Line 6 is the first row's fifth measurement: it and the next cannot be told apart.
  for (std::size_t Cell = 0; Cell < Cells; ++Cell)
    if (Cell == 4 || Cell == 5)
      EXPECT_TRUE(std::isnan(Cpu[Cell])) << Cell;
    else
      EXPECT_NEAR(Cpu[Cell], 0.1, 1e-6) << Cell;

  CpuReadings Missing;
  Missing.Missing = "its processor-time clock: Operation not permitted";
  ASSERT_TRUE(ParseCpuFile(FormatCpuFile(Missing), &Read, &Why));
  EXPECT_EQ(Read.Missing, Missing.Missing);
  EXPECT_TRUE(Read.ByLine.empty());
}

// Anything record would not have written is refused: a reading is never
// made up from a damaged file.
TEST(CpuFile, DamagedFilesAreRefused) {
  const std::string Good = FormatCpuFile(Steady());
  const std::pair<const char*, std::string> Cases[] = {
      {"another header", "lockbench cpu 2\n1 0.1\n"},
      {"cut inside a line", Good.substr(0, Good.size() - 3)},
      {"a line out of order", "lockbench cpu 1\n1 0.1\n3 0.2\n"},
      {"a negative reading", "lockbench cpu 1\n1 -0.1\n"},
      {"not a number", "lockbench cpu 1\n1 0.1x\n"},
      {"an endless number", "lockbench cpu 1\n1 " + std::string(400, '9') + "\n"},
      {"a NUL", std::string("lockbench cpu 1\n1 0.1\0\n", 22)},
  };
  for (const auto& [Name, Bytes] : Cases) {
    CpuReadings Read;
    std::string Why;
    EXPECT_FALSE(ParseCpuFile(Bytes, &Read, &Why)) << Name;
    EXPECT_FALSE(Why.empty()) << Name;
  }
}

class CpuRecording : public ReportTool {
protected:
  // Records one run of the scripted stand-in, playing Script (see
  // ScriptedStandIn.cpp), in rec/; *Cpu gets each cell's processor time
  // from its run-1.cpu.
  void RecordStandIn(const std::string& Script, std::vector<double>* Cpu) {
    const std::string Program = Directory + "/lockbench-worker";
    ASSERT_EQ(symlink(LOCKBENCH_SCRIPTED_STANDIN, Program.c_str()), 0);
    WriteFile("lockbench-worker.script", Script);
    ASSERT_EQ(Tool({"record", "--wait-quiet", "0", "-n", "1", "-o", Directory + "/rec",
                    "--lockbench", Program})
                  .ExitStatus,
              0);
    CpuReadings Read;
    std::string Why;
    ASSERT_TRUE(ParseCpuFile(ReadBack("rec/run-1.cpu"), &Read, &Why)) << Why;
    *Cpu = CellCpu(ReadBack("rec/run-1.txt"), Read, Cells, MaxThreads);
  }
};

// A stand-in that works before the lines of 1 and 3 threads, three times as
// long before those of 3, and sleeps before those of 2: the processor time
// record takes follows the work and not the sleep.
TEST_F(CpuRecording, FollowsTheWorkNotTheSleep) {
  std::string Script;
  for (int Row = 0; Row < ScheduleRows; ++Row) {
    Script += "say BufferSize=" + std::to_string(ScheduleBufferSizes[Row]) + "\\n\n";
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      if (Row == 0 && NumThread <= 3)
        Script += NumThread == 2 ? "pause 0.3\n" : NumThread == 1 ? "busy 0.1\n" : "busy 0.3\n";
      // Apart from the next line, so that record sees each arrive alone.
      if (Row == 0 && NumThread == 4)
        Script += "pause 0.2\n";
      Script += "say NumThread=" + std::to_string(NumThread) + "\\tElapsed\\t" +
                std::to_string(1000 + NumThread) + "\\tmsec\\n\n";
    }
  }
  std::vector<double> Cpu;
  ASSERT_NO_FATAL_FAILURE(RecordStandIn(Script, &Cpu));
  const double Work = Cpu[0], Sleep = Cpu[1], MoreWork = Cpu[2];
  ASSERT_FALSE(std::isnan(Work) || std::isnan(Sleep) || std::isnan(MoreWork))
      << ReadBack("rec/run-1.cpu");
  EXPECT_GT(Work, 5 * Sleep) << Work << " " << Sleep;
  EXPECT_GT(MoreWork, 1.5 * Work) << MoreWork << " " << Work;
  EXPECT_LT(MoreWork, 6 * Work) << MoreWork << " " << Work;

  // Every view of the recording shows it.
  const ProgramResult Summary = Tool({"summary", Directory + "/rec"});
  EXPECT_NE(Summary.Stdout.find("Processors kept busy"), std::string::npos) << Summary.Stdout;
  const ProgramResult Csv = Tool({"csv", Directory + "/rec"});
  EXPECT_NE(Csv.Stdout.find("threads,elapsed_ms,cpu_ms\n"), std::string::npos) << Csv.Stdout;
  const nlohmann::json Json = nlohmann::json::parse(Tool({"json", Directory + "/rec"}).Stdout);
  const nlohmann::json& First = Json["benchmarks"][0];
  EXPECT_EQ(First["name"], "lockbench/BufferSize:256/threads:1");
  EXPECT_EQ(First["real_time"], 1001.0);
  // The stand-in's later lines may arrive together, their cells' time then
  // unknown: cpu_time repeats real_time throughout rather than in places.
  if (Json["context"]["lockbench_cpu_time"] ==
      "processor time of each measurement, taken by record")
    EXPECT_NEAR(First["cpu_time"].get<double>(), Work * 1000, 1e-3);
  else
    EXPECT_EQ(First["cpu_time"], 1001.0);
}

// A later row's heading and its first measurement in one write, after work
// of their own: that cell is charged the work since the line before it, not
// the run's whole time so far. The stand-in works three times as long
// before the first row's first line as before the second row's.
TEST_F(CpuRecording, AHeadingArrivingWithItsMeasurementKeepsTheLastReading) {
  std::string Script;
  for (int Row = 0; Row < ScheduleRows; ++Row) {
    const std::string Heading = "BufferSize=" + std::to_string(ScheduleBufferSizes[Row]) + "\\n";
    if (Row < 2)
      Script += Row == 0 ? "busy 0.3\n" : "busy 0.1\n";
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      Script += "say " + std::string(NumThread == 1 ? Heading : "") +
                "NumThread=" + std::to_string(NumThread) + "\\tElapsed\\t" +
                std::to_string(1000 + NumThread) + "\\tmsec\\n\n";
      // Each of the first two rows' first lines, and the first row's last,
      // apart from the next, so that record sees them arrive alone.
      if (Row < 2 && (NumThread == 1 || (Row == 0 && NumThread == MaxThreads)))
        Script += "pause 0.2\n";
    }
  }
  std::vector<double> Cpu;
  ASSERT_NO_FATAL_FAILURE(RecordStandIn(Script, &Cpu));
  const double First = Cpu[0], Second = Cpu[MaxThreads];
  // On a machine loaded enough to hold record back for the stand-in's
  // pauses, the lines arrive together and their cells are rightly unknown.
  if (std::isnan(First) || std::isnan(Second))
    GTEST_SKIP() << "the lines arrived together: " << ReadBack("rec/run-1.cpu");
  EXPECT_GT(Second, 0) << ReadBack("rec/run-1.cpu");
  EXPECT_LT(Second, First) << ReadBack("rec/run-1.cpu");
}

// Work done in a process the run started and waited for is in no line's
// reading: the run's processor time is then missing, with why, rather than
// short by that work, or charged to the last cell.
TEST_F(CpuRecording, WorkInAProcessItStartedMakesTheTimeMissing) {
  std::string Script = "child 0.1\n";
  for (int Row = 0; Row < ScheduleRows; ++Row) {
    Script += "say BufferSize=" + std::to_string(ScheduleBufferSizes[Row]) + "\\n\n";
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
      Script += "say NumThread=" + std::to_string(NumThread) + "\\tElapsed\\t1000\\tmsec\\n\n";
  }
  std::vector<double> Cpu;
  ASSERT_NO_FATAL_FAILURE(RecordStandIn(Script, &Cpu));
  EXPECT_TRUE(std::isnan(Cpu[0]));
  EXPECT_NE(ReadBack("rec/run-1.cpu").find("missing: processes it started used "),
            std::string::npos)
      << ReadBack("rec/run-1.cpu");
}

// A recording with a damaged processor-time file is refused by name; one
// whose times were not taken says why, and its elapsed times read as ever.
TEST_F(CpuRecording, DamagedFileIsRefusedAndMissingOneSaysWhy) {
  mkdir((Directory + "/rec").c_str(), 0755);
  WriteFile("rec/run-1.txt", CompleteReport);
  WriteFile("rec/run-1.cpu", "lockbench cpu 1\n1 0.1\n2 nonsense\n");
  const ProgramResult Refused = Tool({"summary", Directory + "/rec"});
  EXPECT_EQ(Refused.ExitStatus, 2);
  EXPECT_NE(Refused.Stderr.find("run-1.cpu: not a processor-time file record wrote"),
            std::string::npos)
      << Refused.Stderr;
  // record reads the clock at every line: a file cut at a line end, or with
  // a line more, is as damaged as one cut inside a line.
  for (const std::size_t Lines : {std::size_t(40), std::size_t(80), std::size_t(82)}) {
    CpuReadings Readings;
    for (std::size_t Line = 1; Line <= Lines; ++Line)
      Readings.ByLine.push_back(0.01 * static_cast<double>(Line));
    WriteFile("rec/run-1.cpu", FormatCpuFile(Readings));
    const ProgramResult Cut = Tool({"summary", Directory + "/rec"});
    EXPECT_EQ(Cut.ExitStatus, 2) << Lines;
    EXPECT_NE(Cut.Stderr.find("run-1.cpu: not a processor-time file record wrote: it has " +
                              std::to_string(Lines) + " lines for the report's 81"),
              std::string::npos)
        << Cut.Stderr;
  }
  WriteFile("rec/run-1.cpu", "lockbench cpu 1\nmissing: no /proc here\n");
  const ProgramResult Read = Tool({"summary", Directory + "/rec"});
  EXPECT_EQ(Read.ExitStatus, 0) << Read.Stderr;
  EXPECT_NE(Read.Stdout.find("run-1.txt: not taken: no /proc here"), std::string::npos)
      << Read.Stdout;
}

// Two programs, both with processor time: compare puts its ratio beside the
// elapsed one and judges it the same way.
// Processor time has no level of its own: it is judged once elapsed time has
// an overall verdict, with the share that verdict passes on.
TEST_F(CpuRecording, CompareJudgesProcessorTimeToo) {
  const auto Write = [&](double ElapsedB) {
    for (const char* Side : {"a", "b"}) {
      mkdir((Directory + "/" + Side).c_str(), 0755);
      for (int Run = 0; Run < 5; ++Run) {
        const std::string Name = std::string(Side) + "/run-" + std::to_string(Run + 1);
        WriteFile(Name + ".txt",
                  ScaledReport(Side[0] == 'b' ? ElapsedB : 1, Run + (Side[0] == 'b' ? 5 : 0)));
        CpuReadings Readings;
        // B keeps twice the processors busy for as long.
        const double Scale = (Side[0] == 'b' ? 2 : 1) * (1 + 0.01 * Run);
        for (int Line = 0; Line < ScheduleRows * 9; ++Line)
          Readings.ByLine.push_back(Scale * Line);
        WriteFile(Name + ".cpu", FormatCpuFile(Readings));
      }
    }
  };
  Write(1);
  const ProgramResult Alike = Tool({"compare", Directory + "/a", Directory + "/b"});
  ASSERT_EQ(Alike.ExitStatus, 0) << Alike.Stderr;
  EXPECT_NE(Alike.Stdout.find("processor time, overall: 2.0"), std::string::npos);
  EXPECT_NE(Alike.Stdout.find(", not judged\n"), std::string::npos) << Alike.Stdout;
  EXPECT_EQ(Alike.Stdout.find(", slower\n"), std::string::npos) << Alike.Stdout;
  Write(1.5);
  const ProgramResult Compared = Tool({"compare", Directory + "/a", Directory + "/b"});
  ASSERT_EQ(Compared.ExitStatus, 0) << Compared.Stderr;
  EXPECT_NE(Compared.Stdout.find("cpu B/A"), std::string::npos) << Compared.Stdout;
  EXPECT_NE(Compared.Stdout.find("\nprocessor time, overall: 2.0"), std::string::npos)
      << Compared.Stdout;
  const std::string Cpu = Compared.Stdout.substr(Compared.Stdout.find("\nprocessor time, overall"));
  EXPECT_NE(Cpu.find(", slower\n"), std::string::npos) << Cpu.substr(0, 80);
  const ProgramResult Markdown = Tool({"markdown", "-a", Directory + "/a", "-b", Directory + "/b"});
  EXPECT_NE(Markdown.Stdout.find("**Processor time**: B's processor time"), std::string::npos)
      << Markdown.Stdout;

  // One run without it: no processor-time comparison, and every view says
  // which run lacks it and why, rather than leave it out without a word.
  WriteFile("b/run-3.cpu", "lockbench cpu 1\nmissing: no /proc here\n");
  const std::string Lacks = "these runs lack it: B run-3.txt (no /proc here)";
  const ProgramResult Text = Tool({"compare", Directory + "/a", Directory + "/b"});
  EXPECT_EQ(Text.ExitStatus, 0) << Text.Stderr;
  EXPECT_EQ(Text.Stdout.find("cpu B/A"), std::string::npos) << Text.Stdout;
  EXPECT_NE(Text.Stdout.find("processor time is not compared"), std::string::npos) << Text.Stdout;
  const ProgramResult Pasted = Tool({"markdown", "-a", Directory + "/a", "-b", Directory + "/b"});
  EXPECT_NE(Pasted.Stdout.find(Lacks), std::string::npos) << Pasted.Stdout;
  const std::string Page = Directory + "/page.html";
  ASSERT_EQ(Tool({"html", "-o", Page, "-a", Directory + "/a", "-b", Directory + "/b"}).ExitStatus,
            0);
  EXPECT_NE(ReadBack("page.html").find(Lacks), std::string::npos);
}

// cpu_time in Google Benchmark's JSON is processor time only where record
// took it for every measurement; one run without it makes every entry repeat
// real_time, never a mix of the two, and the context says which.
TEST_F(CpuRecording, JsonNeverMixesElapsedIntoProcessorTime) {
  mkdir((Directory + "/a").c_str(), 0755);
  for (int Run = 0; Run < 2; ++Run) {
    const std::string Name = "a/run-" + std::to_string(Run + 1);
    WriteFile(Name + ".txt", ScaledReport(1, Run));
    CpuReadings Readings;
    for (int Line = 0; Line < ScheduleRows * 9; ++Line)
      Readings.ByLine.push_back(0.5 * Line);
    WriteFile(Name + ".cpu", FormatCpuFile(Readings));
  }
  const auto Entries = [this](int* Differ, int* Same, std::string* Said) {
    const ProgramResult Written = Tool({"json", Directory + "/a"});
    ASSERT_EQ(Written.ExitStatus, 0) << Written.Stderr;
    const nlohmann::json Read = nlohmann::json::parse(Written.Stdout);
    *Differ = *Same = 0;
    for (const auto& Entry : Read["benchmarks"])
      ++(Entry["cpu_time"] == Entry["real_time"] ? *Same : *Differ);
    *Said = Read["context"]["lockbench_cpu_time"].get<std::string>();
  };
  int Differ = 0, Same = 0;
  std::string Said;
  Entries(&Differ, &Same, &Said);
  EXPECT_EQ(Same, 0);
  EXPECT_EQ(Differ, 72 * 2 + 72 * 4); // two repetitions and four aggregates a cell
  EXPECT_EQ(Said, "processor time of each measurement, taken by record");
  WriteFile("a/run-2.cpu", "lockbench cpu 1\nmissing: no /proc here\n");
  Entries(&Differ, &Same, &Said);
  EXPECT_EQ(Differ, 0);
  EXPECT_EQ(Said, "real_time repeated: record took no processor time for some measurement");
}

} // namespace
