// lockbench-report json: Google Benchmark's format, read back here and by
// Google Benchmark's own compare.py.
#include "../RunProgram.h"
#include "ReportFixtures.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

using nlohmann::json;

// Builds the name Google Benchmark gives one cell, such as "lockbench/BufferSize:256/threads:1"
// for row 0 with one thread. Row indexes ScheduleBufferSizes, so it must lie in [0, ScheduleRows).
std::string CellName(int Row, int NumThread) {
  return "lockbench/BufferSize:" + std::to_string(ScheduleBufferSizes[Row]) +
         "/threads:" + std::to_string(NumThread);
}

class BenchmarkJson : public Samples {
protected:
  // Runs the tool's json subcommand on Files, in the given order, and parses what it printed. A
  // nonzero exit is recorded as a failure, but parsing still goes ahead, so bad output also makes
  // json::parse throw.
  json Json(const std::vector<std::string>& Files) {
    std::vector<std::string> Arguments = {"json"};
    Arguments.insert(Arguments.end(), Files.begin(), Files.end());
    const ProgramResult Result = Tool(Arguments);
    EXPECT_EQ(Result.ExitStatus, 0) << Result.Stderr;
    return json::parse(Result.Stdout);
  }
};

// A complete report holds 9 rows of 8 thread counts, so there are 72 entries, ordered row by row.
TEST_F(BenchmarkJson, OneRunIsOneIterationPerCell) {
  const json Document = Json({WriteFile("run.txt", CompleteReport)});
  const json& Benchmarks = Document["benchmarks"];
  ASSERT_EQ(Benchmarks.size(), 72u);
  for (int Row = 0; Row < ScheduleRows; ++Row) {
    for (int NumThread = 1; NumThread <= 8; ++NumThread) {
      // Row 2 with 3 threads sits at 8 * 2 + 3 - 1 = 18.
      const int Index = 8 * Row + NumThread - 1;
      const json& Cell = Benchmarks[Index];
      SCOPED_TRACE(Cell.dump());
      EXPECT_EQ(Cell["name"], CellName(Row, NumThread));
      EXPECT_EQ(Cell["run_name"], Cell["name"]);
      EXPECT_EQ(Cell["run_type"], "iteration");
      EXPECT_EQ(Cell["per_family_instance_index"], Index);
      EXPECT_EQ(Cell["threads"], NumThread);
      EXPECT_EQ(Cell["repetitions"], 1);
      EXPECT_EQ(Cell["repetition_index"], 0);
      EXPECT_EQ(Cell["iterations"], 1);
      EXPECT_EQ(Cell["time_unit"], "ms");
      // The complete report's figures follow 100 * (row + 1) + threads, so row 0 with one thread
      // reads 101 ms.
      EXPECT_EQ(Cell["real_time"], 100 * (Row + 1) + NumThread);
      EXPECT_EQ(Cell["cpu_time"], Cell["real_time"]);
    }
  }
  // A single file says nothing of the machine.
  EXPECT_FALSE(Document["context"].contains("date"));
  // Without a machine.txt there is no count of processors to report.
  EXPECT_FALSE(Document["context"].contains("num_cpus"));
  EXPECT_EQ(Document["context"]["lockbench_report_version"], LOCKBENCH_VERSION);
}

// Runs 1..3 of a cell of ReportText x10: 1010, 1020 and 1000 for the first.
TEST_F(BenchmarkJson, SeveralRunsAreRepetitionsFollowedByTheirAggregates) {
  // Three runs make each cell three repetitions followed by four aggregates, so there are 7
  // entries per cell.
  const json Benchmarks = Json({Recording("a", 1.0, 3)})["benchmarks"];
  ASSERT_EQ(Benchmarks.size(), 72u * 7);
  // The mean and median of 1000, 1010 and 1020 are 1010. Their sample standard deviation is
  // sqrt((100 + 0 + 100) / 2) = 10. The cv is that deviation over the mean, kept as a fraction
  // even though its unit reads "percentage".
  const double Expected[] = {1010, 1020, 1000, 1010, 1010, 10, 10.0 / 1010};
  const char* const Kinds[] = {"", "", "", "_mean", "_median", "_stddev", "_cv"};
  for (int Index = 0; Index < 7; ++Index) {
    const json& Entry = Benchmarks[Index];
    SCOPED_TRACE(Entry.dump());
    EXPECT_EQ(Entry["name"], CellName(0, 1) + Kinds[Index]);
    EXPECT_EQ(Entry["run_name"], CellName(0, 1));
    EXPECT_EQ(Entry["repetitions"], 3);
    EXPECT_NEAR(Entry["real_time"].get<double>(), Expected[Index], 1e-9);
    EXPECT_EQ(Entry["cpu_time"], Entry["real_time"]);
    if (Index < 3) {
      EXPECT_EQ(Entry["run_type"], "iteration");
      EXPECT_EQ(Entry["repetition_index"], Index);
    } else {
      EXPECT_EQ(Entry["run_type"], "aggregate");
      // The aggregate's name is its suffix without the underscore, so "_mean" becomes "mean".
      EXPECT_EQ(Entry["aggregate_name"], std::string(Kinds[Index]).substr(1));
      EXPECT_EQ(Entry["aggregate_unit"], Index == 6 ? "percentage" : "time");
      EXPECT_EQ(Entry["iterations"], 3);
    }
  }
  // A cell's seven entries come together, so the next cell starts at index 7.
  EXPECT_EQ(Benchmarks[7]["name"], CellName(0, 2));
}

TEST_F(BenchmarkJson, CellsOfAnIncompleteRunAreRepetitionsWhereItHasThem) {
  // The cut report keeps 2 of the 9 rows. Its cells for the other seven rows come from the whole
  // run alone.
  const ProgramResult Result = Tool({"json", WriteFile("whole.txt", ScaledReport(1.0, 0)),
                                     WriteFile("cut.txt", ScaledReport(1.0, 1, 2))});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  // The cut run is still read, and stderr names it.
  EXPECT_NE(Result.Stderr.find("cut.txt"), std::string::npos) << Result.Stderr;
  std::set<std::string> Aggregated, Single;
  const json Document = json::parse(Result.Stdout);
  for (const json& Entry : Document["benchmarks"]) {
    // Aggregates are counted by run_name, so each cell counts once however many aggregates it has.
    // Single-run cells are counted by name.
    if (Entry["run_type"] == "aggregate")
      Aggregated.insert(Entry["run_name"].get<std::string>());
    else if (Entry["repetitions"] == 1)
      Single.insert(Entry["name"].get<std::string>());
  }
  // 2 rows of 8 threads have two repetitions, and 7 rows of 8 have one.
  EXPECT_EQ(Aggregated.size(), 16u); // the two rows both runs hold
  EXPECT_EQ(Single.size(), 56u);
  EXPECT_EQ(Aggregated.count(CellName(1, 8)), 1u);
  EXPECT_EQ(Single.count(CellName(2, 1)), 1u);
}

// Machine is the text of the recording's machine.txt, and Key is the context key the test checks.
struct ContextCase {
  const char* Name;
  const char* Machine; // machine.txt
  const char* Key;
  json Expected; // null: the key is absent
};

// Offsets such as +0000 gain a colon. Each cache's four fields become type, level, size and
// num_sharing. A powersave governor means scaling. Facts with a Google Benchmark key appear only
// under that key. Other facts get a lockbench_ prefix unless they already carry one.
const ContextCase ContextCases[] = {
    {"DateInGoogleBenchmarksForm", "date: 2026-12-12T10:00:00+0000\n", "date",
     "2026-12-12T10:00:00+00:00"},
    {"DateWestOfGreenwich", "date: 2026-12-12T10:00:00-0530\n", "date",
     "2026-12-12T10:00:00-05:30"},
    {"HostName", "host_name: vm\n", "host_name", "vm"},
    {"MhzIsANumber", "mhz_per_cpu: 2596\n", "mhz_per_cpu", 2596},
    {"CachesAreObjects", "caches: Data 1 32768 1; Unified 3 33554432 2\n", "caches",
     json::parse(R"([{"type": "Data", "level": 1, "size": 32768, "num_sharing": 1},
                     {"type": "Unified", "level": 3, "size": 33554432, "num_sharing": 2}])")},
    {"UnreadableCachesAreLeftOut", "caches: Data one\n", "caches", nullptr},
    {"LoadIsThreeNumbers", "load_avg: 0.5 1.25 2\n", "load_avg", json::parse("[0.5, 1.25, 2]")},
    {"FactsAsGoogleBenchmarkKeysAreNotSaidTwice",
     "lockbench: /opt/lockbench\nlogical_cpus: 2\nhost_name: vm\n", "lockbench_logical_cpus",
     nullptr},
    {"LogicalCpusAreANumber", "logical_cpus: 16\n", "num_cpus", 16},
    {"UnknownCpusAreLeftOut", "logical_cpus: unknown\n", "num_cpus", nullptr},
    {"PowersaveScales", "governor: powersave\n", "cpu_scaling_enabled", true},
    {"PerformanceDoesNotScale", "governor: performance\n", "cpu_scaling_enabled", false},
    {"NoCpufreqDoesNotScale", "governor: none (no cpufreq)\n", "cpu_scaling_enabled", false},
    {"ExecutableIsTheLockbenchRun", "lockbench: /opt/lockbench\n", "executable", "/opt/lockbench"},
    {"OtherFactsKeepTheirNames", "cpu: Example CPU\n", "lockbench_cpu", "Example CPU"},
    {"BuildIsNotPrefixedTwice", "lockbench_build: version 1\n", "lockbench_build", "version 1"},
};

class BenchmarkJsonContext : public BenchmarkJson,
                             public testing::WithParamInterface<ContextCase> {};

TEST_P(BenchmarkJsonContext, ComesFromTheRecordingsMachineFacts) {
  // The recording is made first, and its machine.txt is then replaced with the case's text.
  const std::string Path = Recording("r", 1.0, 1);
  WriteFile("r/machine.txt", GetParam().Machine);
  const json Context = Json({Path})["context"];
  if (GetParam().Expected.is_null())
    EXPECT_FALSE(Context.contains(GetParam().Key)) << Context.dump();
  else
    EXPECT_EQ(Context[GetParam().Key], GetParam().Expected) << Context.dump();
}

INSTANTIATE_TEST_SUITE_P(Facts, BenchmarkJsonContext, testing::ValuesIn(ContextCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// JSON text is UTF-8; a file name need not be.
// A name's bytes that are not UTF-8 are shown escaped, as everywhere else.
TEST_F(BenchmarkJson, FileNameThatIsNotUtf8IsEscapedNotFatal) {
  // Byte 0xff cannot stand in JSON text. It is expected as the four characters \xff inside
  // lockbench_source.
  const json Context = Json({WriteFile("run-\xff.txt", CompleteReport)})["context"];
  EXPECT_NE(Context["lockbench_source"].get<std::string>().find("run-\\xff.txt"),
            std::string::npos);
}

#ifdef LOCKBENCH_GBENCH_REFERENCE
// Collects an object's key names in the order items() yields them.
std::vector<std::string> Keys(const json& Object) {
  std::vector<std::string> Names;
  for (const auto& Item : Object.items())
    Names.push_back(Item.key());
  return Names;
}

// The same keys in the same order, and each value of the same JSON type, as
// in the file Debian's Google Benchmark writes itself; the date in its form.
TEST_F(BenchmarkJson, SameKeysAndFormsAsGoogleBenchmarksOwn) {
  ProgramOptions Options;
  // The reference binary writes its own results as JSON, to compare against.
  Options.Arguments = {"--benchmark_format=json"};
  const ProgramResult Reference = RunProgram(LOCKBENCH_GBENCH_REFERENCE, Options);
  ASSERT_EQ(Reference.ExitStatus, 0) << Reference.Stderr;
  const json Theirs = json::parse(Reference.Stdout);

  // Two runs give each cell both repetitions and aggregates, so both run types exist for the key
  // checks below.
  const std::string Path = Recording("r", 1.0, 2);
  WriteFile("r/machine.txt", "date: 2026-12-12T10:00:00+0100\nhost_name: vm\n"
                             "lockbench: /opt/lockbench\nlogical_cpus: 2\nmhz_per_cpu: 2596\n"
                             "governor: performance\ncaches: Data 1 32768 1; Unified 2 1048576 1\n"
                             "load_avg: 0.5 1.25 2\n");
  const json Ours = Json({Path});

  // Every context key of theirs that a recording can know, in their order;
  // library_build_type is their library's, which lockbench has not.
  std::vector<std::string> Expected = Keys(Theirs["context"]);
  // Their library_build_type is dropped because lockbench has no equivalent to report.
  Expected.erase(std::remove(Expected.begin(), Expected.end(), "library_build_type"),
                 Expected.end());
  // Our keys that theirs also has, kept in our order. Comparing this list with theirs checks both
  // the set of keys and their order.
  std::vector<std::string> Shared;
  for (const std::string& Key : Keys(Ours["context"]))
    if (Theirs["context"].contains(Key))
      Shared.push_back(Key);
  EXPECT_EQ(Shared, Expected);
  // Values must agree in JSON type, for example both "number" or both "string".
  for (const std::string& Key : Shared)
    EXPECT_EQ(Ours["context"][Key].type_name(), std::string(Theirs["context"][Key].type_name()))
        << Key;
  // The offset must be written as hours:minutes, such as +01:00, in both files.
  const std::regex Date(
      "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}");
  EXPECT_TRUE(std::regex_match(Theirs["context"]["date"].get<std::string>(), Date));
  EXPECT_TRUE(std::regex_match(Ours["context"]["date"].get<std::string>(), Date));
  EXPECT_EQ(Keys(Ours["context"]["caches"][0]), Keys(Theirs["context"]["caches"][0]));

  // A repetition and an aggregate: the same keys, in the same order.
  const auto First = [](const json& Document, const char* RunType) {
    for (const json& Entry : Document["benchmarks"])
      if (Entry["run_type"] == RunType)
        return Keys(Entry);
    return std::vector<std::string>();
  };
  for (const char* RunType : {"iteration", "aggregate"}) {
    // Their file must hold the run type. Otherwise two empty lists would compare equal and the
    // check would prove nothing.
    EXPECT_FALSE(First(Theirs, RunType).empty()) << RunType;
    EXPECT_EQ(First(Ours, RunType), First(Theirs, RunType)) << RunType;
  }
}
#endif

#ifdef LOCKBENCH_GBENCH_COMPARE
// Debian's libbenchmark-tools: the comparison people already run on Google
// Benchmark results, here on lockbench's.
class GoogleBenchmarkCompare : public Samples {
protected:
  // Converts each side with the json subcommand and runs compare.py on the two files. It then
  // reads the diff that compare.py writes to diff.json, rather than parsing its printed table.
  json CompareWithGoogleBenchmark(const std::string& A, const std::string& B) {
    const std::string PathA = WriteFile("a.json", Tool({"json", A}).Stdout);
    const std::string PathB = WriteFile("b.json", Tool({"json", B}).Stdout);
    ProgramOptions Options;
    Options.Arguments = {LOCKBENCH_GBENCH_COMPARE,
                         "--no-color",
                         "-d",
                         Directory + "/diff.json",
                         "benchmarks",
                         PathA,
                         PathB};
    const ProgramResult Result = RunProgram(LOCKBENCH_GBENCH_PYTHON, Options);
    EXPECT_EQ(Result.ExitStatus, 0) << Result.Stdout << Result.Stderr;
    std::ifstream Diff(Directory + "/diff.json");
    return json::parse(Diff);
  }
};

void ExpectEveryCellChangedBy(const json& Diff, double Change, bool Repeated) {
  std::set<std::string> Cells;
  // Aggregates are skipped here, so each remaining entry is one cell.
  for (const json& Benchmark : Diff) {
    if (Benchmark["run_type"] == "aggregate")
      continue;
    Cells.insert(Benchmark["name"].get<std::string>());
    // Repeated recordings have three runs a side, so each cell carries three measurements.
    ASSERT_EQ(Benchmark["measurements"].size(), Repeated ? 3u : 1u) << Benchmark.dump();
    for (const json& Measurement : Benchmark["measurements"]) {
      EXPECT_NEAR(Measurement["time"].get<double>(), Change, 0.002) << Benchmark.dump();
      EXPECT_EQ(Measurement["cpu"], Measurement["time"]);
    }
    // The Mann-Whitney U test needs repetitions; it ran on them.
    if (Repeated) {
      EXPECT_TRUE(Benchmark["utest"].contains("time_pvalue")) << Benchmark.dump();
    }
  }
  // Every one of the 72 cells must appear, and no other.
  std::set<std::string> Expected;
  for (int Row = 0; Row < ScheduleRows; ++Row)
    for (int NumThread = 1; NumThread <= 8; ++NumThread)
      Expected.insert(CellName(Row, NumThread));
  EXPECT_EQ(Cells, Expected);
}

TEST_F(GoogleBenchmarkCompare, ReadsEveryCellOfTwoRuns) {
  // Single runs give one measurement per cell and no U test.
  ExpectEveryCellChangedBy(CompareWithGoogleBenchmark(WriteFile("a.txt", ScaledReport(1.0, 0)),
                                                      WriteFile("b.txt", ScaledReport(1.5, 0))),
                           0.5, false);
}

TEST_F(GoogleBenchmarkCompare, ReadsRepetitionsAndComparesTheirAggregates) {
  // Side B is twice as fast, which gives a change of -0.5 in every cell.
  const json Diff = CompareWithGoogleBenchmark(Recording("a", 1.0, 3), Recording("b", 0.5, 3));
  ExpectEveryCellChangedBy(Diff, -0.5, true);
  // Its own aggregates and the geometric mean over all cells it adds.
  std::set<std::string> Aggregates;
  for (const json& Benchmark : Diff) {
    if (Benchmark["run_type"] != "aggregate")
      continue;
    const std::string Name = Benchmark["aggregate_name"];
    Aggregates.insert(Name);
    // Only measures of location are checked against -0.5. The stddev and cv are left unchecked.
    if (Name == "median" || Name == "mean" || Name == "geomean") {
      EXPECT_NEAR(Benchmark["measurements"][0]["time"].get<double>(), -0.5, 0.002)
          << Benchmark.dump();
    }
  }
  EXPECT_EQ(Aggregates, (std::set<std::string>{"mean", "median", "stddev", "cv", "geomean"}));
}

#endif

} // namespace
