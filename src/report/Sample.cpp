/*
 * Gathers lockbench reports into a Sample from three kinds of path: a report file, standard input
 * ("-"), or a directory holding run-<n>.txt files, which are read in numeric order along with
 * optional machine.txt facts and runs.txt notes. A directory of several programs holds numbered
 * folders such as 1-NAME. Each folder is read as its own Sample, taking its machine facts and run
 * notes from the parent directory when it has no machine.txt of its own. Reading stops at the
 * first report that cannot be read or parsed, after saying why on standard error. CellValues and
 * RowCount then look across the gathered runs by row index and thread count.
 */
#include "report/Sample.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Reads one report; on failure says why on standard error.
bool ReadReportFile(const std::string& Path, const std::string& Name, Report* Parsed) {
  // "-" means standard input, which is read but never closed here.
  const bool Standard = Path == "-";
  std::FILE* File = Standard ? stdin : std::fopen(Path.c_str(), "rb");
  if (File == nullptr) {
    std::fprintf(stderr, "lockbench-report: %s: %s\n", Name.c_str(), std::strerror(errno));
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
  // errno is saved before fclose, which could change it.
  const bool ReadFailed = std::ferror(File) != 0;
  const int ReadError = errno;
  if (!Standard)
    std::fclose(File);
  if (ReadFailed) {
    std::fprintf(stderr, "lockbench-report: %s: %s\n", Name.c_str(), std::strerror(ReadError));
    return false;
  }
  // Size can pass the limit by at most the one extra byte.
  if (Size > ReportSizeLimit) {
    std::fprintf(stderr,
                 "lockbench-report: %s: larger than %zu KiB, so not a lockbench report (a "
                 "complete one is under 3 KiB)\n",
                 Name.c_str(), ReportSizeLimit / 1024);
    return false;
  }
  const ParseResult Result = ReadReportBytes(Bytes);
  if (!Result.Ok) {
    std::fprintf(stderr, "%s:%d: %s\n", Name.c_str(), Result.Line, Result.Error.c_str());
    return false;
  }
  *Parsed = Result.Parsed;
  return true;
}

// run-<n>.txt, in the order of n.
bool RunNumber(const std::string& FileName, unsigned long* Number) {
  // "run-12.txt" passes: its size of 10 is over 8, and Digits is substr(4, 2), giving "12".
  // "run-.txt" has a size of exactly 8 and is rejected, so at least one digit is required.
  if (FileName.rfind("run-", 0) != 0 || FileName.size() <= 8 ||
      FileName.compare(FileName.size() - 4, 4, ".txt") != 0)
    return false;
  const std::string Digits = FileName.substr(4, FileName.size() - 8);
  // At most 9 digits keeps the value below 1e9, so stoul cannot overflow even a 32-bit unsigned
  // long.
  if (Digits.find_first_not_of("0123456789") != std::string::npos || Digits.size() > 9)
    return false;
  *Number = std::stoul(Digits);
  return true;
}

// A file that is missing or unreadable gives an empty vector. Trailing CRs are dropped so CRLF
// files read the same as LF ones.
std::vector<std::string> Lines(const std::filesystem::path& Path) {
  std::vector<std::string> Result;
  std::ifstream Stream(Path);
  for (std::string Line; std::getline(Stream, Line);) {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    Result.push_back(Line);
  }
  return Result;
}

// Splits each line at its first ": ". Lines without one are skipped, and repeated keys are kept in
// file order.
std::vector<std::pair<std::string, std::string>> Facts(const std::filesystem::path& Path) {
  std::vector<std::pair<std::string, std::string>> Result;
  for (const std::string& Line : Lines(Path)) {
    const std::size_t Colon = Line.find(": ");
    if (Colon != std::string::npos)
      Result.emplace_back(Line.substr(0, Colon), Line.substr(Colon + 2));
  }
  return Result;
}

// The folders of a recording of several programs, in program order: 1-NAME,
// 2-NAME, ...
std::vector<std::string> ProgramFolders(const std::string& Directory) {
  std::vector<std::pair<unsigned long, std::string>> Found;
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator(Directory, Error)) {
    const std::string Name = Entry.path().filename().string();
    const std::size_t Dash = Name.find('-');
    // Accepts 1 or 2 digits then '-': "3-x" has Dash 1 and its first non-digit at 1, so it is
    // accepted. "123-x" has Dash 3 and "a-b" has its first non-digit at 0, so both are rejected.
    if (Dash == std::string::npos || Dash == 0 || Dash > 2 ||
        Name.find_first_not_of("0123456789") != Dash || !Entry.is_directory(Error))
      continue;
    Found.emplace_back(std::stoul(Name.substr(0, Dash)), Name);
  }
  // Sorting by number first puts "2-b" before "10-a".
  std::sort(Found.begin(), Found.end());
  std::vector<std::string> Folders;
  for (const auto& Folder : Found)
    Folders.push_back(Folder.second);
  return Folders;
}

// A program's folder of a recording of several: the machine's facts are the
// parent's, with this program's as the "lockbench" facts, and its notes are
// the parent's notes on its runs.
bool ReadParentFacts(const std::filesystem::path& Folder, Sample* Result) {
  const std::filesystem::path Parent = Folder.parent_path();
  const std::string Name = Folder.filename().string();
  const auto All = Facts(Parent / "machine.txt");
  std::string Prefix;
  // The key program_X_folder whose value is this folder's name gives Prefix "program_X". If
  // several keys match, the last one wins.
  for (const auto& [Key, Value] : All)
    if (Key.rfind("program_", 0) == 0 && Key.size() > 7 &&
        Key.compare(Key.size() - 7, 7, "_folder") == 0 && Value == Name)
      Prefix = Key.substr(0, Key.size() - 7);
  if (Prefix.empty())
    return false;
  // Keys outside program_ are shared machine facts. This program's keys are renamed, so
  // "program_2_version" becomes "lockbench_version". The '_' test keeps "program_20_x" out of
  // Prefix "program_2".
  for (const auto& [Key, Value] : All) {
    if (Key.rfind("program_", 0) != 0)
      Result->Machine.emplace_back(Key, Value);
    else if (Key.rfind(Prefix, 0) == 0 &&
             (Key.size() == Prefix.size() || Key[Prefix.size()] == '_') &&
             Key != Prefix + "_folder")
      Result->Machine.emplace_back("lockbench" + Key.substr(Prefix.size()), Value);
  }
  // Only notes starting with "NAME/" belong to this program.
  for (const std::string& Line : Lines(Parent / "runs.txt"))
    if (Line.rfind(Name + "/", 0) == 0)
      Result->RunNotes.push_back(Line);
  return true;
}

bool ReadDirectory(const std::string& Directory, Sample* Result) {
  // Pairs of number and name sort run-2 before run-10. Equal numbers such as run-02 and run-2 then
  // fall back to name order.
  std::vector<std::pair<unsigned long, std::string>> Runs;
  std::error_code Error;
  for (const auto& Entry : std::filesystem::directory_iterator(Directory, Error)) {
    unsigned long Number = 0;
    const std::string FileName = Entry.path().filename().string();
    if (RunNumber(FileName, &Number))
      Runs.emplace_back(Number, FileName);
  }
  if (Error) {
    std::fprintf(stderr, "lockbench-report: %s: %s\n", Directory.c_str(), Error.message().c_str());
    return false;
  }
  if (Runs.empty()) {
    const std::vector<std::string> Folders = ProgramFolders(Directory);
    if (!Folders.empty())
      std::fprintf(stderr,
                   "lockbench-report: %s: holds the runs of %zu programs, one folder each: name "
                   "one, such as %s/%s\n",
                   Directory.c_str(), Folders.size(), Directory.c_str(), Folders[0].c_str());
    else
      std::fprintf(stderr, "lockbench-report: %s: no run-<n>.txt in this directory\n",
                   Directory.c_str());
    return false;
  }
  // Every run is parsed before the facts are read; one bad run fails the whole directory.
  std::sort(Runs.begin(), Runs.end());
  for (const auto& Run : Runs) {
    Report Parsed;
    // The full path is used as the report's name in messages, while RunNames keeps only the file
    // name.
    const std::string Path = (std::filesystem::path(Directory) / Run.second).string();
    if (!ReadReportFile(Path, Path, &Parsed))
      return false;
    Result->Runs.push_back(Parsed);
    Result->RunNames.push_back(Run.second);
  }
  // lexically_normal leaves "dir/" with an empty filename. Taking parent_path then makes
  // Here.filename() the folder's name, which ReadParentFacts matches.
  std::filesystem::path Here = std::filesystem::absolute(Directory, Error).lexically_normal();
  if (Here.filename().empty())
    Here = Here.parent_path();
  // The parent is consulted only when this directory has no machine.txt. ReadParentFacts returns
  // false before touching Result, so the fallback starts clean; missing files give empty facts and
  // notes.
  if (std::filesystem::exists(Here / "machine.txt", Error) || !ReadParentFacts(Here, Result)) {
    Result->Machine = Facts(Here / "machine.txt");
    Result->RunNotes = Lines(Here / "runs.txt");
  }
  return true;
}

} // namespace

// NumThread is 1-based, so Elapsed[0] is one thread. Runs lacking the row or that thread count are
// skipped, so the result may be shorter than the number of runs, or empty when NumThread is below
// 1.
std::vector<double> CellValues(const Sample& Runs, std::size_t Row, int NumThread) {
  std::vector<double> Values;
  for (const Report& Run : Runs.Runs)
    if (Row < Run.Rows.size() && NumThread >= 1 &&
        static_cast<std::size_t>(NumThread) <= Run.Rows[Row].Elapsed.size())
      Values.push_back(Run.Rows[Row].Elapsed[NumThread - 1]);
  return Values;
}

// The largest row count of any run, so some rows may exist in only some runs.
std::size_t RowCount(const Sample& Runs) {
  std::size_t Count = 0;
  for (const Report& Run : Runs.Runs)
    Count = std::max(Count, Run.Rows.size());
  return Count;
}

// True only for a directory with numbered program folders and no run-<n>.txt at its top; a
// directory that has both is read as a plain recording.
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

// Each folder goes through ReadSample and so through ReadDirectory. On failure, Programs keeps the
// folders read before it.
bool ReadPrograms(const std::string& Directory, std::vector<Sample>* Programs) {
  for (const std::string& Folder : ProgramFolders(Directory)) {
    Sample Program;
    if (!ReadSample({(std::filesystem::path(Directory) / Folder).string()}, &Program))
      return false;
    Programs->push_back(std::move(Program));
  }
  return true;
}

// Appends to Result, so the runs of several paths accumulate in order. Name joins the paths with
// ", ".
bool ReadSample(const std::vector<std::string>& Paths, Sample* Result) {
  for (const std::string& Path : Paths) {
    std::error_code Error;
    if (Path != "-" && std::filesystem::is_directory(Path, Error)) {
      if (!ReadDirectory(Path, Result))
        return false;
    } else {
      Report Parsed;
      const std::string Name = Path == "-" ? "<stdin>" : Path;
      if (!ReadReportFile(Path, Name, &Parsed))
        return false;
      Result->Runs.push_back(Parsed);
      Result->RunNames.push_back(Name);
    }
    Result->Name += (Result->Name.empty() ? "" : ", ") + (Path == "-" ? "<stdin>" : Path);
  }
  return true;
}
