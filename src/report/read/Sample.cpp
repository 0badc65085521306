#include "report/read/Sample.h"

#include "report/basics/Printable.h"
#include "report/files/Files.h"
#include "report/read/RecordingRead.h"
#include "report/read/ReportText.h"
#include "report/read/ScheduleMark.h"

#include "common/Schedule.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

namespace {

// Keeps one report, named alone, as a run of Result.
void AddNamedRun(const Report& Parsed, const std::string& Path, const std::string& Name,
                 Sample* Result) {
  Result->Runs.push_back(Parsed);
  Result->Cpu.emplace_back();
  Result->CpuMissing.emplace_back();
  Result->Finish.emplace_back();
  Result->FinishMissing.emplace_back();
  Result->UsageMissing.emplace_back();
  Result->RunNames.push_back(Printable(Name));
  Result->RunPaths.push_back(Path);
}

// A report named on the command line: a file, or a pipe the user made
// (standard input, a process substitution), read up to the size limit.
bool ReadNamedReport(const std::string& Path, const std::string& Name, Report* Parsed) {
  const bool Standard = Path == "-";
  std::FILE* File = Standard ? stdin : std::fopen(Path.c_str(), "rb");
  if (File == nullptr) {
    Complain(Name, std::strerror(errno));
    return false;
  }
  // One byte past the limit tells a report that is too large, without
  // reading the rest of it.
  std::string Bytes(ReportSizeLimit + 1, '\0');
  std::size_t Size = 0;
  while (Size < Bytes.size()) {
    const std::size_t Count = std::fread(&Bytes[Size], 1, Bytes.size() - Size, File);
    if (Count == 0)
      break;
    Size += Count;
  }
  Bytes.resize(Size);
  const bool ReadFailed = std::ferror(File) != 0;
  const int ReadError = errno;
  if (!Standard)
    std::fclose(File);
  if (ReadFailed) {
    Complain(Name, std::strerror(ReadError));
    return false;
  }
  return ReadBoundedReport(Bytes, Name, Parsed);
}

// Whether every run of Runs is of one schedule, each judged on its own: a
// trial's or a test build's report among real ones would be averaged in as a
// run. The shortest and the longest run decide.
bool OneSchedule(const Sample& Runs) {
  std::optional<std::size_t> Shortest, Longest;
  std::vector<double> Medians(Runs.Runs.size(), 0);
  for (std::size_t Run = 0; Run < Runs.Runs.size(); ++Run) {
    const std::optional<double> Median = UncontendedMedian(&Runs.Runs[Run], 1);
    if (!Median)
      continue;
    Medians[Run] = *Median;
    if (!Shortest || *Median < Medians[*Shortest])
      Shortest = Run;
    if (!Longest || *Median > Medians[*Longest])
      Longest = Run;
  }
  if (!Shortest || !SchedulesApart(Medians[*Shortest], Medians[*Longest]))
    return true;
  std::fprintf(stderr,
               "lockbench-report: %s: not a run of the same schedule as %s: with one thread a "
               "row took %.0f ms against %.0f ms (medians), %.0f times apart or more; "
               "lockbench-trial's schedule is 125 times shorter than lockbench's own, a test "
               "build's shorter still\n",
               Runs.RunNames[*Shortest].c_str(), Runs.RunNames[*Longest].c_str(),
               Medians[*Shortest], Medians[*Longest], ScheduleApart);
  return false;
}

// The schedule a recording's machine facts, those from First on, note from
// its program's mark; empty when they note none (an older recording) or
// record found no mark.
std::string NotedSchedule(const Sample& Read, std::size_t First) {
  ScheduleTable Rows;
  for (std::size_t Fact = First; Fact < Read.Machine.size(); ++Fact)
    if (Read.Machine[Fact].first == "lockbench_schedule")
      return ParseSchedule(Read.Machine[Fact].second, &Rows) ? Read.Machine[Fact].second : "";
  return "";
}

// Gives every run the pass counts of Schedule, the mark of the program that
// made it; refused where a run's rows are not the mark's.
bool TakePassCounts(const std::string& Schedule, Sample* Runs) {
  ScheduleTable Rows;
  ParseSchedule(Schedule, &Rows);
  for (std::size_t Run = 0; Run < Runs->Runs.size(); ++Run)
    for (std::size_t Row = 0; Row < Runs->Runs[Run].Rows.size(); ++Row) {
      ReportRow& Line = Runs->Runs[Run].Rows[Row];
      if (Row >= Rows.size() || Line.BufferSize != Rows[Row].first) {
        Complain(Runs->RunNames[Run],
                 "its row " + std::to_string(Row + 1) +
                     " (BufferSize=" + std::to_string(Line.BufferSize) +
                     ") is not in the schedule record noted for its program (" + Schedule + ")");
        return false;
      }
      Line.PassCount = Rows[Row].second;
    }
  return true;
}

} // namespace

Sample SampleOf(const Report& Parsed, const std::string& Name) {
  Sample One;
  One.Name = Name;
  One.RunNames = {Name};
  One.Runs = {Parsed};
  return One;
}

void KeepRun(const Sample& From, std::size_t Run, Sample* Into) {
  Into->Runs.push_back(From.Runs[Run]);
  Into->RunNames.push_back(Run < From.RunNames.size() ? From.RunNames[Run] : "");
  Into->RunPaths.push_back(Run < From.RunPaths.size() ? From.RunPaths[Run] : "");
  const auto Side = [&](const auto& Kept, auto* Copy) {
    Copy->push_back(Run < Kept.size() ? Kept[Run]
                                      : typename std::decay_t<decltype(Kept)>::value_type());
  };
  Side(From.Cpu, &Into->Cpu);
  Side(From.CpuMissing, &Into->CpuMissing);
  Side(From.Finish, &Into->Finish);
  Side(From.FinishMissing, &Into->FinishMissing);
  Side(From.UsageMissing, &Into->UsageMissing);
}

Sample WithoutRuns(const Sample& Runs) {
  Sample Kept = Runs;
  Kept.Runs.clear();
  Kept.RunNames.clear();
  Kept.RunPaths.clear();
  Kept.Cpu.clear();
  Kept.CpuMissing.clear();
  Kept.Finish.clear();
  Kept.FinishMissing.clear();
  Kept.UsageMissing.clear();
  return Kept;
}

std::vector<double> CellValues(const Sample& Runs, std::size_t Row, int NumThread) {
  std::vector<double> Values;
  for (const Report& Run : Runs.Runs)
    if (Row < Run.Rows.size() && NumThread >= 1 &&
        static_cast<std::size_t>(NumThread) <= Run.Rows[Row].Elapsed.size())
      Values.push_back(Run.Rows[Row].Elapsed[NumThread - 1]);
  return Values;
}

std::size_t RowCount(const Sample& Runs) {
  std::size_t Count = 0;
  for (const Report& Run : Runs.Runs)
    Count = std::max(Count, Run.Rows.size());
  return Count;
}

const std::string* FindFact(const Sample& Side, const std::string& Key) {
  for (const auto& [Name, Value] : Side.Machine)
    if (Name == Key)
      return &Value;
  return nullptr;
}

namespace {

// Whole reports of a test build's tiny schedule, under a second in all and
// most cells a millisecond or two (under Wine, on a coarse clock), can repeat
// figure for figure; a run of lockbench's schedule or the trial's cannot.
bool SameReport(const Report& First, const Report& Second) {
  // Whole runs: a cut one is compared only where a side has no whole run.
  if (!First.Complete || !Second.Complete || First.Rows.size() != Second.Rows.size())
    return false;
  double Total = 0;
  for (const ReportRow& Row : First.Rows)
    for (std::uint32_t Elapsed : Row.Elapsed)
      Total += Elapsed;
  if (Total < 1000)
    return false;
  for (std::size_t Row = 0; Row < First.Rows.size(); ++Row)
    if (First.Rows[Row].Elapsed != Second.Rows[Row].Elapsed)
      return false;
  return true;
}

// A run as a message names it: its path, or standard input.
std::string RunShown(const Sample& Side, std::size_t Run) {
  return Side.RunPaths[Run] == "-" ? "<stdin>" : Printable(Side.RunPaths[Run]);
}

std::string SameReportWhy(const std::string& First, const std::string& Second) {
  return First + " and " + Second +
         " hold the same report, figure for figure: no two runs do, so one is a copy of the "
         "other; name each run once";
}

} // namespace

bool SharesRun(const Sample& Profile, const std::vector<const Sample*>& Sides, std::string* Why) {
  for (std::size_t Run = 0; Run < Profile.Runs.size(); ++Run)
    for (const Sample* Side : Sides)
      for (std::size_t Other = 0; Other < Side->Runs.size(); ++Other)
        if (SameReport(Profile.Runs[Run], Side->Runs[Other])) {
          *Why = SameReportWhy(RunShown(Profile, Run), RunShown(*Side, Other));
          return true;
        }
  return false;
}

bool RunReadTwice(const std::vector<const Sample*>& Samples, std::string* Why) {
  std::vector<const std::string*> Paths;
  for (const Sample* Side : Samples)
    for (const std::string& Path : Side->RunPaths)
      if (Path != "-")
        Paths.push_back(&Path);
  for (std::size_t First = 0; First < Paths.size(); ++First)
    for (std::size_t Second = First + 1; Second < Paths.size(); ++Second) {
      if (SameFile(*Paths[First], *Paths[Second])) {
        *Why = Printable(*Paths[First]) + " and " + Printable(*Paths[Second]) +
               " are the same file: each run counts once, so name it once";
        return true;
      }
    }
  std::vector<std::pair<const Sample*, std::size_t>> Runs;
  for (const Sample* Side : Samples)
    for (std::size_t Run = 0; Run < Side->Runs.size(); ++Run)
      Runs.emplace_back(Side, Run);
  for (std::size_t First = 0; First < Runs.size(); ++First)
    for (std::size_t Second = First + 1; Second < Runs.size(); ++Second)
      if (SameReport(Runs[First].first->Runs[Runs[First].second],
                     Runs[Second].first->Runs[Runs[Second].second])) {
        *Why = SameReportWhy(RunShown(*Runs[First].first, Runs[First].second),
                             RunShown(*Runs[Second].first, Runs[Second].second));
        return true;
      }
  return false;
}

bool RecordedTogether(const Sample& A, const Sample& B) {
  return !A.Recording.empty() && A.Recording == B.Recording && !A.ProgramFolder.empty() &&
         !B.ProgramFolder.empty() && A.ProgramFolder != B.ProgramFolder;
}

bool ReadSample(const std::vector<std::string>& Paths, Sample* Result) {
  // One recording's runs of one program, each judged by runs.txt, are of
  // one schedule by how record made them: it runs the same file throughout
  // (by its SHA-256) and notes every run it made. Their timings, which a
  // loaded machine stretches, are not asked again.
  bool OneProgramRecorded = Paths.size() == 1;
  // Each recording's note of its program's schedule mark, in path order;
  // empty for a path that has none.
  std::vector<std::string> Schedules;
  for (std::size_t Index = 0; Index < Paths.size(); ++Index) {
    const std::string& Path = Paths[Index];
    const std::string Name = Path == "-" ? "<stdin>" : Path;
    Origin From;
    if (Path != "-" && IsDirectory(Path)) {
      const std::size_t FactsBefore = Result->Machine.size();
      if (!ReadDirectory(Path, Result, &From))
        return false;
      Schedules.push_back(NotedSchedule(*Result, FactsBefore));
      if (Index == 0)
        Result->Recording = From.Recording, Result->ProgramFolder = From.ProgramFolder;
      OneProgramRecorded =
          OneProgramRecorded && From.KeepsNotes && FindFact(*Result, "lockbench_sha256") != nullptr;
    } else {
      OneProgramRecorded = false;
      Schedules.emplace_back();
      if (const std::string Decided = Path == "-" ? "" : DecidedRecordingOf(Path);
          !Decided.empty()) {
        Complain(Name, "a run of " + Decided +
                           ", recorded until decided: its runs are judged at the look that "
                           "stopped it, which a file named alone would lose; name the recording "
                           "(or its program folders) instead");
        return false;
      }
      Report Parsed;
      if (!ReadNamedReport(Path, Name, &Parsed))
        return false;
      AddNamedRun(Parsed, Path, Name, Result);
    }
    if (From.Recording != Result->Recording || From.ProgramFolder != Result->ProgramFolder)
      Result->Recording.clear(), Result->ProgramFolder.clear();
    Result->Name += (Result->Name.empty() ? "" : ", ") + Printable(Name);
  }
  // Where every run's program is known by its mark, the marks alone decide:
  // a loaded machine's timings cannot split one schedule, nor a fast one's
  // join two.
  const bool Marked =
      !Schedules.empty() && std::none_of(Schedules.begin(), Schedules.end(),
                                         [](const std::string& Rows) { return Rows.empty(); });
  if (Marked) {
    for (std::size_t Index = 1; Index < Schedules.size(); ++Index)
      if (Schedules[Index] != Schedules[0]) {
        Complain(Printable(Paths[Index]), "not a run of the same schedule as " +
                                              Printable(Paths[0]) +
                                              ": record noted its program's schedule as " +
                                              Schedules[Index] + " against " + Schedules[0]);
        return false;
      }
    Result->Schedule = Schedules[0];
    return TakePassCounts(Result->Schedule, Result);
  }
  if (!OneProgramRecorded && !OneSchedule(*Result))
    return false;
  ReadAsTrial(Result);
  return true;
}

std::string ScheduleGuessed(const Sample& Runs) {
  if (!Runs.Schedule.empty() || Runs.Runs.empty())
    return "";
  const bool Trial =
      !Runs.Runs[0].Rows.empty() && Runs.Runs[0].Rows[0].PassCount != SchedulePassCounts[0];
  return std::string("a guess from the timings, read as ") +
         (Trial ? "lockbench-trial's" : "lockbench's own") +
         " schedule: a report does not name its schedule, and no recording around it notes "
         "its program's";
}

bool SampleOfBytes(const std::string& Bytes, const std::string& Path, Sample* Result) {
  const std::string Name = Path == "-" ? "<stdin>" : Path;
  Report Parsed;
  if (!ReadBoundedReport(Bytes, Name, &Parsed))
    return false;
  AddNamedRun(Parsed, Path, Name, Result);
  Result->Name = Printable(Name);
  ReadAsTrial(Result);
  return true;
}

bool SchedulesApart(double First, double Second) {
  const double Low = std::max(std::min(First, Second), 1.0), High = std::max(First, Second);
  return High >= ScheduleApart * Low;
}

void ReadAsTrial(Sample* Runs) {
  const std::optional<double> Median = UncontendedMedian(Runs->Runs.data(), Runs->Runs.size());
  if (!Median || *Median >= TrialLine)
    return;
  for (Report& Run : Runs->Runs)
    for (std::size_t Row = 0; Row < Run.Rows.size() && Row < ScheduleRows; ++Row)
      Run.Rows[Row].PassCount = SchedulePassCounts[Row] / TrialDivisor;
}

std::optional<double> UncontendedMedian(const Report* Runs, std::size_t Count) {
  std::vector<double> Cells;
  for (std::size_t Run = 0; Run < Count; ++Run)
    for (const ReportRow& Row : Runs[Run].Rows)
      if (!Row.Elapsed.empty())
        Cells.push_back(Row.Elapsed[0]);
  if (Cells.empty())
    return std::nullopt;
  std::sort(Cells.begin(), Cells.end());
  const std::size_t Middle = Cells.size() / 2;
  return Cells.size() % 2 == 1 ? Cells[Middle] : (Cells[Middle - 1] + Cells[Middle]) / 2;
}
