#include "report/views/BenchmarkJson.h"

#include "common/RunState.h"
#include "common/Schedule.h"
#include "report/stats/Statistics.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <numeric>

namespace {

// Google Benchmark's own key order, which people reading the file expect.
using Json = nlohmann::ordered_json;

std::string MachineFact(const Sample& Runs, const std::string& Key) {
  for (const auto& [Name, Value] : Runs.Machine)
    if (Name == Key)
      return Value == "unknown" ? "" : Value;
  return "";
}

Json Context(const Sample& Runs, const std::string& ToolVersion) {
  Json Result = Json::object();
  // Google Benchmark's keys first, where the recording knows them.
  if (const std::string Date = MachineFact(Runs, "date"); !Date.empty())
    Result["date"] = Date;
  if (const std::string Lockbench = MachineFact(Runs, "lockbench"); !Lockbench.empty())
    Result["executable"] = Lockbench;
  const std::string Cpus = MachineFact(Runs, "logical_cpus");
  if (!Cpus.empty() && Cpus.size() < 9 && Cpus.find_first_not_of("0123456789") == std::string::npos)
    Result["num_cpus"] = std::stoi(Cpus);
  if (const std::string Governor = MachineFact(Runs, "governor"); !Governor.empty())
    Result["cpu_scaling_enabled"] = Governor.rfind("none", 0) != 0 && Governor != "performance";
  // Then everything the recording holds, under its own names.
  for (const auto& [Name, Value] : Runs.Machine)
    if (Name != "date")
      Result[Name.rfind("lockbench", 0) == 0 ? Name : "lockbench_" + Name] = Value;
  Result["lockbench_report_version"] = ToolVersion;
  Result["lockbench_source"] = Runs.Name;
  return Result;
}

Json Entry(const std::string& Name, int Instance, int NumThread, std::size_t Repetitions) {
  Json Result;
  Result["name"] = Name;
  Result["family_index"] = 0;
  Result["per_family_instance_index"] = Instance;
  Result["run_name"] = Name;
  Result["run_type"] = "iteration";
  Result["repetitions"] = Repetitions;
  Result["repetition_index"] = 0;
  Result["threads"] = NumThread;
  return Result;
}

void SetTime(Json* Result, std::size_t Iterations, double Milliseconds) {
  (*Result)["iterations"] = Iterations;
  (*Result)["real_time"] = Milliseconds;
  (*Result)["cpu_time"] = Milliseconds;
  (*Result)["time_unit"] = "ms";
}

// Mean, median, sample standard deviation and coefficient of variation, as
// Google Benchmark computes them over repetitions.
void AddAggregates(Json* Benchmarks, const Json& Cell, const std::vector<double>& Values) {
  const double Count = static_cast<double>(Values.size());
  const double Mean = std::accumulate(Values.begin(), Values.end(), 0.0) / Count;
  double Squares = 0;
  for (double Value : Values)
    Squares += (Value - Mean) * (Value - Mean);
  const double Deviation = std::sqrt(Squares / (Count - 1));
  const std::pair<const char*, double> Aggregates[] = {
      {"mean", Mean}, {"median", *Median(Values)}, {"stddev", Deviation}, {"cv", 0}};
  for (const auto& [Name, Value] : Aggregates) {
    const bool Relative = std::string(Name) == "cv";
    if (Relative && Mean == 0)
      continue; // no relative deviation of nothing; JSON has no NaN
    Json Aggregate;
    Aggregate["name"] = Cell["run_name"].get<std::string>() + "_" + Name;
    for (const char* Key : {"family_index", "per_family_instance_index", "run_name"})
      Aggregate[Key] = Cell[Key];
    Aggregate["run_type"] = "aggregate";
    Aggregate["repetitions"] = Values.size();
    Aggregate["threads"] = Cell["threads"];
    Aggregate["aggregate_name"] = Name;
    Aggregate["aggregate_unit"] = Relative ? "percentage" : "time";
    SetTime(&Aggregate, Values.size(), Relative ? Deviation / Mean : Value);
    Benchmarks->push_back(Aggregate);
  }
}

} // namespace

std::string FormatBenchmarkJson(const Sample& Runs, const std::string& ToolVersion) {
  Json Benchmarks = Json::array();
  int Instance = 0;
  for (std::size_t Row = 0; Row < RowCount(Runs) && Row < ScheduleRows; ++Row) {
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      const std::vector<double> Values = CellValues(Runs, Row, NumThread);
      if (Values.empty())
        continue;
      const std::string Name = "lockbench/BufferSize:" + std::to_string(ScheduleBufferSizes[Row]) +
                               "/threads:" + std::to_string(NumThread);
      Json Cell = Entry(Name, Instance++, NumThread, Values.size());
      for (std::size_t Repetition = 0; Repetition < Values.size(); ++Repetition) {
        Cell["repetition_index"] = Repetition;
        SetTime(&Cell, 1, Values[Repetition]);
        Benchmarks.push_back(Cell);
      }
      if (Values.size() > 1)
        AddAggregates(&Benchmarks, Cell, Values);
    }
  }
  Json Document;
  Document["context"] = Context(Runs, ToolVersion);
  Document["benchmarks"] = Benchmarks;
  // A file name need not be UTF-8; JSON text must be.
  return Document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
