#include "report/read/Sample.h"

#include "report/files/Files.h"
#include "report/read/Printable.h"
#include "report/read/Sha256.h"
#include "report/recording/CpuFile.h"
#include "report/recording/Layout.h"

#include "common/Schedule.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// A recording's side files (machine.txt, runs.txt) are a few KiB.
constexpr std::size_t SideFileLimit = 256 * 1024;

void Complain(const std::string& Name, const std::string& Problem) {
  std::fprintf(stderr, "lockbench-report: %s: %s\n", Printable(Name).c_str(),
               Printable(Problem).c_str());
}

// A program named where a report belongs: its executable format's mark.
bool LooksLikeAProgram(const std::string& Bytes) {
  return Bytes.rfind("\x7f"
                     "ELF",
                     0) == 0 ||
         Bytes.rfind("MZ", 0) == 0 || Bytes.rfind("\xcf\xfa\xed\xfe", 0) == 0;
}

bool ReadReportText(const std::string& Bytes, const std::string& Name, Report* Parsed) {
  const ParseResult Result = ReadReportBytes(Bytes);
  if (!Result.Ok && LooksLikeAProgram(Bytes)) {
    Complain(Name, "a program, not a report: record its runs first, then read the recording "
                   "(lockbench-report record -n 5 -o DIR --lockbench A --lockbench B; "
                   "lockbench-report compare DIR)");
    return false;
  }
  if (!Result.Ok) {
    std::fprintf(stderr, "lockbench-report: %s:%d: %s\n", Printable(Name).c_str(), Result.Line,
                 Result.Error.c_str());
    return false;
  }
  *Parsed = Result.Parsed;
  return true;
}

const std::string TooLarge = "larger than " + std::to_string(ReportSizeLimit / 1024) +
                             " KiB, so not a lockbench report (a complete one is under 3 KiB)";

// Bytes read up to one past the size limit.
bool ReadBoundedReport(const std::string& Bytes, const std::string& Name, Report* Parsed) {
  if (Bytes.size() > ReportSizeLimit) {
    Complain(Name, TooLarge);
    return false;
  }
  return ReadReportText(Bytes, Name, Parsed);
}

// Keeps one report, named alone, as a run of Result.
void AddNamedRun(const Report& Parsed, const std::string& Path, const std::string& Name,
                 Sample* Result) {
  Result->Runs.push_back(Parsed);
  Result->Cpu.emplace_back();
  Result->CpuMissing.emplace_back();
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

// The lines of a side file; none when it does not exist. False, with a word
// on standard error, when it cannot be read or is not a plain small file.
bool SideFileLines(const std::filesystem::path& Path, std::vector<std::string>* Result) {
  const FileRead Read = ReadRegularFile(Path.string(), SideFileLimit);
  if (Read.Status == ReadStatus::Missing)
    return true;
  if (Read.Status == ReadStatus::TooLarge) {
    Complain(Path.string(), "larger than " + std::to_string(SideFileLimit / 1024) +
                                " KiB, so not a file record wrote");
    return false;
  }
  if (Read.Status != ReadStatus::Ok) {
    Complain(Path.string(), Read.Problem);
    return false;
  }
  std::size_t Start = 0;
  while (Start < Read.Bytes.size()) {
    std::size_t End = Read.Bytes.find('\n', Start);
    if (End == std::string::npos)
      End = Read.Bytes.size();
    std::string_view Line(Read.Bytes.data() + Start, End - Start);
    if (!Line.empty() && Line.back() == '\r')
      Line.remove_suffix(1);
    Result->push_back(Printable(Line));
    Start = End + 1;
  }
  return true;
}

bool Facts(const std::filesystem::path& Path,
           std::vector<std::pair<std::string, std::string>>* Result) {
  std::vector<std::string> Found;
  if (!SideFileLines(Path, &Found))
    return false;
  for (auto& Fact : ParseFacts(Found))
    Result->push_back(std::move(Fact));
  return true;
}

// The folders of a recording of several programs, in program order.
std::vector<std::string> ProgramFolders(const std::string& Directory) {
  std::vector<std::pair<unsigned long, std::string>> Found;
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator(Directory, Error)) {
    const std::string Name = Entry.path().filename().string();
    if (!IsProgramFolderName(Name) || !Entry.is_directory(Error))
      continue;
    Found.emplace_back(std::stoul(Name.substr(0, Name.find('-'))), Name);
  }
  std::sort(Found.begin(), Found.end());
  std::vector<std::string> Folders;
  for (const auto& Folder : Found)
    Folders.push_back(Folder.second);
  return Folders;
}

// A program's folder of a recording of several: the machine's facts are the
// parent's, with this program's as the "lockbench" facts, and its notes are
// the parent's notes on its runs. Not found (false, *Found false) when the
// parent names no such folder.
bool ReadParentFacts(const std::filesystem::path& Folder, Sample* Result, bool* Found) {
  const std::filesystem::path Parent = Folder.parent_path();
  const std::string Name = Folder.filename().string();
  std::vector<std::pair<std::string, std::string>> All;
  std::vector<std::string> Notes;
  *Found = false;
  if (!Facts(Parent / MachineFileName, &All))
    return false;
  std::string Prefix;
  for (const auto& [Key, Value] : All)
    if (Key.rfind("program_", 0) == 0 && Key.size() > 7 &&
        Key.compare(Key.size() - 7, 7, "_folder") == 0 && Value == Printable(Name))
      Prefix = Key.substr(0, Key.size() - 7);
  if (Prefix.empty())
    return true;
  *Found = true;
  for (const auto& [Key, Value] : All) {
    if (Key.rfind("program_", 0) != 0)
      Result->Machine.emplace_back(Key, Value);
    else if (Key.rfind(Prefix, 0) == 0 &&
             (Key.size() == Prefix.size() || Key[Prefix.size()] == '_') &&
             Key != Prefix + "_folder")
      Result->Machine.emplace_back("lockbench" + Key.substr(Prefix.size()), Value);
  }
  if (!SideFileLines(Parent / NotesFileName, &Notes))
    return false;
  for (const std::string& Line : Notes)
    if (Line.rfind(Printable(Name) + "/", 0) == 0)
      Result->RunNotes.push_back(Line);
  return true;
}

// Where a directory's runs were recorded: the recording, and the program's
// folder in it; and whether the recording keeps a runs.txt.
struct Origin {
  std::string Recording, ProgramFolder;
  bool KeepsNotes = false;
};

// The recording's facts and notes: its own, or its parent's for a program's
// folder. The folder's real place decides, so that one read through a link
// still finds its recording's notes on which runs to leave out.
bool ReadRecordingFacts(const std::string& Directory, Sample* Result, std::string* NotePrefix,
                        Origin* From) {
  std::error_code Error;
  std::filesystem::path Here = std::filesystem::absolute(Directory, Error).lexically_normal();
  if (Here.filename().empty())
    Here = Here.parent_path();
  std::filesystem::path Resolved = std::filesystem::weakly_canonical(Here, Error);
  if (Error)
    Resolved = Here;
  if (!std::filesystem::exists(Resolved / MachineFileName, Error)) {
    bool Found = false;
    if (!ReadParentFacts(Resolved, Result, &Found))
      return false;
    if (Found) {
      *NotePrefix = Printable(Resolved.filename().string()) + "/";
      *From = {Resolved.parent_path().string(), Resolved.filename().string(),
               std::filesystem::exists(Resolved.parent_path() / NotesFileName, Error)};
      return true;
    }
    // Copied out of its recording, a program's folder has lost the notes
    // that say which of its runs failed: reading it would count them.
    if (IsProgramFolderName(Resolved.filename().string()) &&
        !std::filesystem::exists(Resolved / NotesFileName, Error)) {
      Complain(Directory, "one program's folder of a recording, without the recording's "
                          "machine.txt and runs.txt, which say which of its runs to leave out: "
                          "read it inside its recording");
      return false;
    }
  }
  *From = {Resolved.string(), "", std::filesystem::exists(Resolved / NotesFileName, Error)};
  if (!Facts(Resolved / MachineFileName, &Result->Machine))
    return false;
  // Every record that names its own build writes runs.txt from the start:
  // without it, the runs it left out would be read as good.
  if (!From->KeepsNotes && FindFact(*Result, "report_build") != nullptr) {
    Complain(Directory, "runs.txt is missing: record wrote it with this recording to say "
                        "which runs to leave out, and without it a failed run would be read "
                        "as good; put it back, or name the runs to read one by one");
    return false;
  }
  return SideFileLines(Resolved / NotesFileName, &Result->RunNotes);
}

// The runs of a recording, in order, with a word on standard error for each
// gap and each name that only looks like a run's.
bool ListRuns(const std::string& Directory,
              std::vector<std::pair<unsigned long, std::string>>* Runs) {
  std::error_code Error;
  std::vector<std::string> Strays;
  for (const auto& Entry : std::filesystem::directory_iterator(Directory, Error)) {
    unsigned long Number = 0;
    const std::string FileName = Entry.path().filename().string();
    if (RunNumber(FileName, &Number))
      Runs->emplace_back(Number, FileName);
    else if (LooksLikeARun(FileName))
      Strays.push_back(FileName);
  }
  if (Error) {
    Complain(Directory, Error.message());
    return false;
  }
  std::sort(Runs->begin(), Runs->end());
  std::sort(Strays.begin(), Strays.end());
  for (const std::string& Stray : Strays)
    Complain(Directory,
             Stray + " ignored: a run's file is run-<n>.txt, n from 1 without a leading zero");
  unsigned long Expected = 1;
  for (const auto& Run : *Runs) {
    const std::string First = "run-" + std::to_string(Expected) + ".txt";
    if (Run.first == Expected + 1)
      Complain(Directory, First + " is missing");
    else if (Run.first > Expected)
      Complain(Directory, First + " to run-" + std::to_string(Run.first - 1) + ".txt are missing");
    Expected = Run.first + 1;
  }
  return true;
}

// run-N.cpu beside the run's report, when record made one: a file that is
// not what record writes is refused, never read as a measurement.
bool ReadCpu(const std::string& ReportPath, const std::string& ReportBytes, Sample* Result) {
  const std::string Path = CpuFileOf(ReportPath);
  const FileRead File = ReadRegularFile(Path, SideFileLimit);
  CpuReadings Readings;
  std::string Why;
  if (File.Status == ReadStatus::Missing) {
    Result->Cpu.emplace_back();
    Result->CpuMissing.emplace_back();
    return true;
  }
  if (File.Status != ReadStatus::Ok || !ParseCpuFile(File.Bytes, &Readings, &Why)) {
    Complain(Path, File.Status == ReadStatus::TooLarge
                       ? "larger than " + std::to_string(SideFileLimit / 1024) +
                             " KiB, so not a file record wrote"
                   : File.Status != ReadStatus::Ok
                       ? File.Problem
                       : "not a processor-time file record wrote: " + Why);
    return false;
  }
  Result->Cpu.push_back(Readings.Missing.empty()
                            ? CellCpu(ReportBytes, Readings, ScheduleRows * MaxThreads, MaxThreads)
                            : std::vector<double>());
  Result->CpuMissing.push_back(Printable(Readings.Missing));
  return true;
}

bool ReadDirectory(const std::string& Directory, Sample* Result, Origin* From) {
  std::vector<std::pair<unsigned long, std::string>> Runs;
  if (!ListRuns(Directory, &Runs))
    return false;
  if (Runs.empty()) {
    const std::vector<std::string> Folders = ProgramFolders(Directory);
    if (!Folders.empty())
      Complain(Directory, "holds the runs of " + std::to_string(Folders.size()) +
                              " programs, one folder each: name one, such as " +
                              Printable(Directory) + "/" + Printable(Folders[0]));
    else
      Complain(Directory, "no run-<n>.txt in this directory");
    Result->WithoutRuns = Folders.empty();
    return false;
  }
  std::string NotePrefix;
  if (!ReadRecordingFacts(Directory, Result, &NotePrefix, From))
    return false;
  const std::size_t Before = Result->Runs.size();
  for (const auto& Run : Runs) {
    const std::string Path = (std::filesystem::path(Directory) / Run.second).string();
    const std::string Note = NoteOf(Result->RunNotes, NotePrefix, Run.second);
    std::string Why = WhyLeftOut(OutcomeOf(Note), From->KeepsNotes);
    // A run noted as left out is never opened: whatever its file became, it is not read.
    const FileRead File = Why.empty() ? ReadRegularFile(Path, ReportSizeLimit) : FileRead{};
    if (Why.empty() && File.Status == ReadStatus::Ok && File.Bytes.empty())
      Why = "empty: the run wrote nothing";
    if (!Why.empty()) {
      std::fprintf(stderr, "lockbench-report: %s left out: %s\n", Printable(Path).c_str(),
                   Printable(Why).c_str());
      Result->LeftOut.push_back(Run.second + ": left out: " + Why);
      continue;
    }
    if (File.Status != ReadStatus::Ok) {
      Complain(Path, File.Status == ReadStatus::TooLarge ? TooLarge : File.Problem);
      return false;
    }
    // Something that wrote to the report after record judged it: what is
    // read now is not what was judged good.
    const std::string Noted = DigestOf(Note);
    if (!Noted.empty() && Noted != Sha256Hex(File.Bytes)) {
      Complain(Path, "changed since record judged it (runs.txt notes the report's SHA-256 " +
                         Printable(Noted) + "): not the run that was recorded");
      return false;
    }
    Report Parsed;
    if (!ReadReportText(File.Bytes, Path, &Parsed) || !ReadCpu(Path, File.Bytes, Result))
      return false;
    Result->Runs.push_back(Parsed);
    Result->RunNames.push_back(Printable(Run.second));
    Result->RunPaths.push_back(Path);
  }
  if (Result->Runs.size() == Before) {
    Complain(Directory, "no good run to read: every run was left out");
    Result->WithoutRuns = true;
    return false;
  }
  return true;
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

// The recording made until decided that the run file at Path belongs to (its
// folder, or the recording above a program's folder), or empty: its runs are
// judged only at the look that stopped it, which a file named alone loses.
std::string DecidedRecordingOf(const std::string& Path) {
  std::error_code Error;
  const std::filesystem::path Folder =
      std::filesystem::weakly_canonical(std::filesystem::absolute(Path, Error), Error)
          .parent_path();
  for (const std::filesystem::path& Place : {Folder, Folder.parent_path()}) {
    std::vector<std::pair<std::string, std::string>> Found;
    const FileRead Read = ReadRegularFile((Place / MachineFileName).string(), SideFileLimit);
    if (Read.Status != ReadStatus::Ok || !Facts(Place / MachineFileName, &Found))
      continue;
    for (const auto& [Key, Value] : Found)
      if (Key == "until_decided_max_runs")
        return Place.string();
  }
  return "";
}

} // namespace

Sample SampleOf(const Report& Parsed, const std::string& Name) {
  Sample One;
  One.Name = Name;
  One.RunNames = {Name};
  One.Runs = {Parsed};
  return One;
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

bool IsRecordingOfPrograms(const std::string& Path) {
  std::error_code Error;
  if (Path == "-" || !std::filesystem::is_directory(Path, Error))
    return false;
  if (ProgramFolders(Path).empty())
    return false;
  for (const auto& Entry : std::filesystem::directory_iterator(Path, Error)) {
    unsigned long Number = 0;
    if (RunNumber(Entry.path().filename().string(), &Number))
      return false;
  }
  return true;
}

bool ReadPrograms(const std::string& Directory, std::vector<Sample>* Programs) {
  for (const std::string& Folder : ProgramFolders(Directory)) {
    Sample Program;
    const bool Read = ReadSample({(std::filesystem::path(Directory) / Folder).string()}, &Program);
    Programs->push_back(std::move(Program));
    if (!Read)
      return false;
  }
  return true;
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
      std::error_code Error;
      if (std::filesystem::equivalent(*Paths[First], *Paths[Second], Error)) {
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
  for (std::size_t Index = 0; Index < Paths.size(); ++Index) {
    const std::string& Path = Paths[Index];
    std::error_code Error;
    const std::string Name = Path == "-" ? "<stdin>" : Path;
    Origin From;
    if (Path != "-" && std::filesystem::is_directory(Path, Error)) {
      if (!ReadDirectory(Path, Result, &From))
        return false;
      if (Index == 0)
        Result->Recording = From.Recording, Result->ProgramFolder = From.ProgramFolder;
    } else {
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
  if (!OneSchedule(*Result))
    return false;
  ReadAsTrial(Result);
  return true;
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
