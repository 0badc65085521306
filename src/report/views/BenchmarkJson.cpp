#include "report/views/BenchmarkJson.h"

#include "report/views/SampleCells.h"

#include "common/Schedule.h"
#include "report/stats/Statistics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <sstream>

namespace {

// Google Benchmark's own key order, which people reading the file expect.
using Json = nlohmann::ordered_json;

std::string MachineFact(const Sample& Runs, const std::string& Key) {
  const std::string* Value = FindFact(Runs, Key);
  return Value == nullptr || *Value == "unknown" ? "" : *Value;
}

bool IsNumber(const std::string& Text) {
  return !Text.empty() && Text.size() < 10 &&
         Text.find_first_not_of("0123456789") == std::string::npos;
}

// Google Benchmark writes the zone as "+00:00"; a recording as "+0000".
std::string GoogleDate(std::string Date) {
  const std::size_t Size = Date.size();
  if (Size > 5 && (Date[Size - 5] == '+' || Date[Size - 5] == '-') &&
      IsNumber(Date.substr(Size - 4)))
    Date.insert(Size - 2, ":");
  return Date;
}

// "Data 1 32768 1; ..." as Google Benchmark's list of caches.
Json CacheList(const std::string& Text) {
  Json Caches = Json::array();
  std::istringstream Entries(Text);
  for (std::string Entry; std::getline(Entries, Entry, ';');) {
    std::istringstream Fields(Entry);
    std::string Type;
    long long Level = 0, Size = 0, Sharing = 0;
    if (!(Fields >> Type >> Level >> Size >> Sharing))
      return Json::array();
    Json Cache;
    Cache["type"] = Type;
    Cache["level"] = Level;
    Cache["size"] = Size;
    Cache["num_sharing"] = Sharing;
    Caches.push_back(Cache);
  }
  return Caches;
}

Json Numbers(const std::string& Text) {
  Json List = Json::array();
  std::istringstream Fields(Text);
  for (double Value; Fields >> Value;)
    List.push_back(Value);
  return List;
}

// The machine's facts under Google Benchmark's context keys where it has one
// for them, in its order (library_build_type is its own library's, which
// lockbench has not), then every other fact under its own name: none twice.
Json Context(const Sample& Runs, const std::string& ToolVersion) {
  Json Result = Json::object();
  const auto Fact = [&](const char* Key) { return MachineFact(Runs, Key); };
  if (!Fact("date").empty())
    Result["date"] = GoogleDate(Fact("date"));
  if (!Fact("host_name").empty())
    Result["host_name"] = Fact("host_name");
  if (!Fact("lockbench").empty())
    Result["executable"] = Fact("lockbench");
  if (IsNumber(Fact("logical_cpus")))
    Result["num_cpus"] = std::stoi(Fact("logical_cpus"));
  if (IsNumber(Fact("mhz_per_cpu")))
    Result["mhz_per_cpu"] = std::stoi(Fact("mhz_per_cpu"));
  if (!Fact("governor").empty())
    Result["cpu_scaling_enabled"] =
        Fact("governor").rfind("none", 0) != 0 && Fact("governor") != "performance";
  if (const Json Caches = CacheList(Fact("caches")); !Caches.empty())
    Result["caches"] = Caches;
  if (const Json Load = Numbers(Fact("load_avg")); Load.size() == 3)
    Result["load_avg"] = Load;
  const char* const Mapped[] = {"date",        "host_name", "lockbench", "logical_cpus",
                                "mhz_per_cpu", "caches",    "load_avg"};
  for (const auto& [Name, Value] : Runs.Machine)
    if (std::find(std::begin(Mapped), std::end(Mapped), Name) == std::end(Mapped))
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

// Processor time where record took it; elsewhere it repeats the elapsed
// time, since the format requires the field.
void SetTime(Json* Result, std::size_t Iterations, double Milliseconds,
             std::optional<double> Cpu = std::nullopt) {
  (*Result)["iterations"] = Iterations;
  (*Result)["real_time"] = Milliseconds;
  (*Result)["cpu_time"] = Cpu ? *Cpu : Milliseconds;
  (*Result)["time_unit"] = "ms";
}

// Mean, median, sample standard deviation and coefficient of variation, as
// Google Benchmark computes them over repetitions.
struct Aggregated {
  double Mean = 0, Median = 0, Deviation = 0;
};

Aggregated Aggregate(const std::vector<double>& Values) {
  const double Count = static_cast<double>(Values.size());
  const double Mean = std::accumulate(Values.begin(), Values.end(), 0.0) / Count;
  double Squares = 0;
  for (double Value : Values)
    Squares += (Value - Mean) * (Value - Mean);
  return {Mean, *Median(Values), std::sqrt(Squares / (Count - 1))};
}

// Cpu: every repetition's processor time, or empty.
void AddAggregates(Json* Benchmarks, const Json& Cell, const std::vector<double>& Values,
                   const std::vector<double>& Cpu) {
  const auto [Mean, Middle, Deviation] = Aggregate(Values);
  const std::optional<Aggregated> Used =
      Cpu.size() == Values.size() ? std::optional<Aggregated>(Aggregate(Cpu)) : std::nullopt;
  struct Figure {
    const char* Name;
    double Value;
    std::optional<double> Cpu;
  };
  const Figure Aggregates[] = {
      {"mean", Mean, Used ? std::optional<double>(Used->Mean) : std::nullopt},
      {"median", Middle, Used ? std::optional<double>(Used->Median) : std::nullopt},
      {"stddev", Deviation, Used ? std::optional<double>(Used->Deviation) : std::nullopt},
      {"cv", 0,
       Used && Used->Mean > 0 ? std::optional<double>(Used->Deviation / Used->Mean)
                              : std::nullopt}};
  for (const auto& [Name, Value, CpuValue] : Aggregates) {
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
    SetTime(&Aggregate, Values.size(), Relative ? Deviation / Mean : Value, CpuValue);
    Benchmarks->push_back(Aggregate);
  }
}

} // namespace

namespace {

// Whether record took the processor time of every cell every run holds: only
// then is cpu_time processor time throughout, never elapsed time in places.
bool CpuEverywhere(const Sample& Runs) {
  for (std::size_t Run = 0; Run < Runs.Runs.size(); ++Run)
    for (std::size_t Row = 0; Row < Runs.Runs[Run].Rows.size(); ++Row)
      for (std::size_t Cell = 0; Cell < Runs.Runs[Run].Rows[Row].Elapsed.size(); ++Cell)
        if (!ProcessorTimeFigure.Value(Runs, Run, Row * MaxThreads + Cell))
          return false;
  return !Runs.Runs.empty();
}

} // namespace

std::string FormatBenchmarkJson(const Sample& Runs, const std::string& ToolVersion) {
  const bool Cpu = CpuEverywhere(Runs);
  Json Benchmarks = Json::array();
  int Instance = 0;
  for (std::size_t Row = 0; Row < RowCount(Runs) && Row < ScheduleRows; ++Row) {
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      const std::vector<double> Values = CellValues(Runs, Row, NumThread);
      if (Values.empty())
        continue;
      // The processor time of the runs that hold the cell, in their order.
      std::vector<std::optional<double>> CellCpu;
      std::vector<std::size_t> Holding;
      const std::size_t Index = Row * MaxThreads + static_cast<std::size_t>(NumThread - 1);
      for (std::size_t Run = 0; Run < Runs.Runs.size(); ++Run) {
        const std::vector<ReportRow>& Held = Runs.Runs[Run].Rows;
        if (Row >= Held.size() || static_cast<std::size_t>(NumThread) > Held[Row].Elapsed.size())
          continue;
        if (Cpu)
          CellCpu.push_back(ProcessorTimeFigure.Value(Runs, Run, Index));
        Holding.push_back(Run);
      }
      std::vector<double> EveryCpu;
      for (const std::optional<double>& Used : CellCpu)
        EveryCpu.push_back(*Used);
      const std::string Name = "lockbench/BufferSize:" + std::to_string(ScheduleBufferSizes[Row]) +
                               "/threads:" + std::to_string(NumThread);
      Json Cell = Entry(Name, Instance++, NumThread, Values.size());
      for (std::size_t Repetition = 0; Repetition < Values.size(); ++Repetition) {
        Cell["repetition_index"] = Repetition;
        SetTime(&Cell, 1, Values[Repetition],
                Repetition < CellCpu.size() ? CellCpu[Repetition] : std::nullopt);
        // The other figures as user counters, as Google Benchmark writes
        // them, where the run has them.
        Json Entry = Cell;
        for (const Figure* Declared : FigureTable())
          if (Declared->Counter != nullptr && Repetition < Holding.size())
            if (const std::optional<double> Value =
                    Declared->Value(Runs, Holding[Repetition], Index))
              Entry[Declared->Counter] = *Value;
        Benchmarks.push_back(Entry);
      }
      if (Values.size() > 1)
        AddAggregates(&Benchmarks, Cell, Values, EveryCpu);
    }
  }
  Json Document;
  Document["context"] = Context(Runs, ToolVersion);
  Document["context"]["lockbench_cpu_time"] =
      Cpu ? "processor time of each measurement, taken by record"
          : "real_time repeated: record took no processor time for some measurement";
  Document["benchmarks"] = Benchmarks;
  // A file name need not be UTF-8; JSON text must be.
  return Document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
