#include "report/read/RecordingRead.h"

#include "report/basics/Printable.h"
#include "report/basics/Sha256.h"
#include "report/files/Files.h"
#include "report/read/ReportText.h"
#include "report/recording/CpuFile.h"
#include "report/recording/FinishFile.h"
#include "report/recording/Layout.h"

#include "common/Schedule.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// A recording's side files (machine.txt, runs.txt) are a few KiB.
constexpr std::size_t SideFileLimit = 256 * 1024;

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
  std::vector<DirectoryEntry> Entries;
  std::string Problem;
  ListDirectory(Directory, &Entries, &Problem);
  for (const DirectoryEntry& Entry : Entries)
    if (IsProgramFolderName(Entry.Name) && Entry.Directory)
      Found.emplace_back(std::stoul(Entry.Name.substr(0, Entry.Name.find('-'))), Entry.Name);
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

// Every record that names its own build writes runs.txt from the start:
// without it, the runs it left out would be read as good. An older
// recording, which never had outcomes, is read with a word that they are
// unknown.
bool OutcomesKnown(const std::string& Directory, const Sample& Facts, const Origin& From) {
  if (From.KeepsNotes)
    return true;
  if (FindFact(Facts, "report_build") != nullptr) {
    Complain(Directory, "runs.txt is missing: record wrote it with this recording to say "
                        "which runs to leave out, and without it a failed run would be read "
                        "as good; put it back, or name the runs to read one by one");
    return false;
  }
  // A program's folder is record's work alone, which had runs.txt beside it.
  if (!From.ProgramFolder.empty())
    Complain(Directory, "warning: the recording has no runs.txt, so which runs record left "
                        "out is unknown: every run is read as good");
  return true;
}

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
  if (!Exists((Resolved / MachineFileName).string())) {
    bool Found = false;
    if (!ReadParentFacts(Resolved, Result, &Found))
      return false;
    if (Found) {
      *NotePrefix = Printable(Resolved.filename().string()) + "/";
      *From = {Resolved.parent_path().string(), Resolved.filename().string(),
               Exists((Resolved.parent_path() / NotesFileName).string())};
      return OutcomesKnown(Directory, *Result, *From);
    }
    // Copied out of its recording, a program's folder has lost the notes
    // that say which of its runs failed: reading it would count them.
    if (IsProgramFolderName(Resolved.filename().string()) &&
        !Exists((Resolved / NotesFileName).string())) {
      Complain(Directory, "one program's folder of a recording, without the recording's "
                          "machine.txt and runs.txt, which say which of its runs to leave out: "
                          "read it inside its recording");
      return false;
    }
  }
  *From = {Resolved.string(), "", Exists((Resolved / NotesFileName).string())};
  if (!Facts(Resolved / MachineFileName, &Result->Machine))
    return false;
  return OutcomesKnown(Directory, *Result, *From) &&
         SideFileLines(Resolved / NotesFileName, &Result->RunNotes);
}

// The runs of a recording, in order, with a word on standard error for each
// gap and each name that only looks like a run's.
bool ListRuns(const std::string& Directory,
              std::vector<std::pair<unsigned long, std::string>>* Runs) {
  std::vector<std::string> Strays;
  std::vector<DirectoryEntry> Entries;
  std::string Problem;
  if (!ListDirectory(Directory, &Entries, &Problem)) {
    Complain(Directory, Problem);
    return false;
  }
  for (const DirectoryEntry& Entry : Entries) {
    unsigned long Number = 0;
    if (RunNumber(Entry.Name, &Number))
      Runs->emplace_back(Number, Entry.Name);
    else if (LooksLikeARun(Entry.Name))
      Strays.push_back(Entry.Name);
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

// Why a side file beside a run (run-N.cpu, run-N.finish) is refused: too
// large or unreadable as a file, or else Refusal, what its content is not.
std::string SideFileProblem(const FileRead& File, const std::string& Refusal) {
  if (File.Status == ReadStatus::TooLarge)
    return "larger than " + std::to_string(SideFileLimit / 1024) +
           " KiB, so not a file record wrote";
  return File.Status != ReadStatus::Ok ? File.Problem : Refusal;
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
  // record reads the clock at every line the run ended: a file with another
  // count of lines was cut or edited, and its cells would go empty.
  const auto Ended =
      static_cast<std::size_t>(std::count(ReportBytes.begin(), ReportBytes.end(), '\n'));
  if (File.Status == ReadStatus::Ok && ParseCpuFile(File.Bytes, &Readings, &Why) &&
      Readings.Missing.empty() && Readings.ByLine.size() != Ended)
    Why = "it has " + std::to_string(Readings.ByLine.size()) + " lines for the report's " +
          std::to_string(Ended) + ": cut short or edited";
  if (File.Status != ReadStatus::Ok || !Why.empty()) {
    Complain(Path, SideFileProblem(File, "not a processor-time file record wrote: " + Why));
    return false;
  }
  Result->Cpu.push_back(Readings.Missing.empty()
                            ? CellCpu(ReportBytes, Readings, ScheduleRows * MaxThreads, MaxThreads)
                            : std::vector<double>());
  Result->CpuMissing.push_back(Printable(Readings.Missing));
  return true;
}

// run-N.finish beside the run's report, when record made one: refused by name
// when it is not what record writes or does not fit the report.
bool ReadFinish(const std::string& ReportPath, const std::string& ReportBytes, Sample* Result) {
  const std::string Path = FinishFileOf(ReportPath);
  const FileRead File = ReadRegularFile(Path, SideFileLimit);
  FinishTimes Times;
  std::vector<Fairness> Cells;
  std::string Why;
  if (File.Status == ReadStatus::Missing) {
    Result->Finish.emplace_back();
    Result->FinishMissing.emplace_back();
    Result->UsageMissing.emplace_back();
    return true;
  }
  if (File.Status != ReadStatus::Ok || !ParseFinishFile(File.Bytes, &Times, &Why) ||
      (Times.Missing.empty() &&
       !CellFairness(ReportBytes, Times, ScheduleRows * MaxThreads, MaxThreads, &Cells, &Why))) {
    Complain(Path,
             SideFileProblem(File, "not a finish-time file record wrote for this run: " + Why));
    return false;
  }
  Result->Finish.push_back(Cells);
  Result->FinishMissing.push_back(Printable(Times.Missing));
  Result->UsageMissing.push_back(
      !Times.UsageObserved ? ""
                           : Printable(Times.Missing.empty() ? Times.UsageMissing : Times.Missing));
  return true;
}

} // namespace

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
  // This recording's facts and notes alone judge its runs: those of another
  // recording read before it into the same sample name runs of the same names.
  Sample Own;
  if (!ReadRecordingFacts(Directory, &Own, &NotePrefix, From))
    return false;
  Result->Machine.insert(Result->Machine.end(), Own.Machine.begin(), Own.Machine.end());
  Result->RunNotes.insert(Result->RunNotes.end(), Own.RunNotes.begin(), Own.RunNotes.end());
  // A record that notes the report's digest notes it for every run it
  // judged good: a good run's line without one was edited.
  const bool Digested =
      std::any_of(Own.RunNotes.begin(), Own.RunNotes.end(),
                  [](const std::string& Note) { return !DigestOf(Note).empty(); });
  const std::size_t Before = Result->Runs.size();
  for (const auto& Run : Runs) {
    const std::string Path = (std::filesystem::path(Directory) / Run.second).string();
    const std::string Note = NoteOf(Own.RunNotes, NotePrefix, Run.second);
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
    if (Noted.empty() && Digested) {
      Complain(Path, "runs.txt notes no SHA-256 for this run where it notes one for the others: "
                     "its line was edited, so what is read now may not be what was judged");
      return false;
    }
    if (!Noted.empty() && !TextDigestMatches(Noted, File.Bytes)) {
      Complain(Path, "changed since record judged it (runs.txt notes the report's SHA-256 " +
                         Printable(Noted) + "): not the run that was recorded");
      return false;
    }
    Report Parsed;
    if (!ReadReportText(File.Bytes, Path, &Parsed) || !ReadCpu(Path, File.Bytes, Result) ||
        !ReadFinish(Path, File.Bytes, Result))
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

bool IsRecordingOfPrograms(const std::string& Path) {
  if (Path == "-" || !IsDirectory(Path) || ProgramFolders(Path).empty())
    return false;
  std::vector<DirectoryEntry> Entries;
  std::string Problem;
  ListDirectory(Path, &Entries, &Problem);
  for (const DirectoryEntry& Entry : Entries) {
    unsigned long Number = 0;
    if (RunNumber(Entry.Name, &Number))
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
