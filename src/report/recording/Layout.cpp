/*
 * Names a recording's files and reads and writes the small texts beside the reports: run file
 * names and numbers, the .cpu and .finish paths, program folders, machine.txt's facts and
 * runs.txt's lines. FormatRunNote builds a run's line, and NoteOf, OutcomeOf, DigestOf,
 * WithoutDigest and WhyLeftOut take it apart, relying on its order with the digest field last.
 */
#include "report/recording/Layout.h"

#include "report/basics/Printable.h"

#include <cctype>
#include <filesystem>

const char* const MachineFileName = "machine.txt";
const char* const NotesFileName = "runs.txt";

namespace {

// The field a digest is noted in, last on a run's line.
const std::string DigestField = "; report sha256 ";

} // namespace

std::string RunFileName(unsigned long Number) {
  return "run-" + std::to_string(Number) + ".txt";
}

bool RunNumber(const std::string& FileName, unsigned long* Number) {
  // Lengths 9 to 17 leave one to nine digits between "run-" and ".txt", so the number fits an
  // unsigned long; "run-12.txt" gives 12, "run-01.txt" is refused.
  if (FileName.rfind("run-", 0) != 0 || FileName.size() <= 8 || FileName.size() > 17 ||
      FileName.compare(FileName.size() - 4, 4, ".txt") != 0)
    return false;
  const std::string Digits = FileName.substr(4, FileName.size() - 8);
  if (Digits.find_first_not_of("0123456789") != std::string::npos || Digits[0] == '0')
    return false;
  *Number = std::stoul(Digits);
  return true;
}

bool LooksLikeARun(const std::string& FileName) {
  // RunNumber's frame without its digit rules, so a name like run-01.txt can still be named.
  return FileName.rfind("run-", 0) == 0 && FileName.size() > 8 &&
         FileName.compare(FileName.size() - 4, 4, ".txt") == 0;
}

std::string CpuFileOf(const std::string& RunPath) {
  // RunPath must end in ".txt", whose four characters are swapped: "d/run-3.txt" becomes
  // "d/run-3.cpu".
  return RunPath.substr(0, RunPath.size() - 4) + ".cpu";
}

std::string FinishFileOf(const std::string& RunPath) {
  return RunPath.substr(0, RunPath.size() - 4) + ".finish";
}

std::string ProgramFolderName(std::size_t Index, const std::string& Program) {
  std::string Name = std::filesystem::path(Program).filename().string();
  for (char& Letter : Name)
    if (!std::isalnum(static_cast<unsigned char>(Letter)) && Letter != '-' && Letter != '_' &&
        Letter != '.')
      Letter = '_';
  // Index 0 with "/opt/my lock" gives "1-my_lock".
  return std::to_string(Index + 1) + "-" + Name;
}

bool IsProgramFolderName(const std::string& Name) {
  const std::size_t Dash = Name.find('-');
  // One or two digits, the dash, then at least one character: "12-x" passes, "123-x" and "1-" do
  // not.
  return Dash != std::string::npos && Dash > 0 && Dash <= 2 &&
         Name.find_first_not_of("0123456789") == Dash && Dash + 1 < Name.size();
}

std::string FormatFacts(const std::vector<std::pair<std::string, std::string>>& Facts) {
  std::string Text;
  // One fact a line: a line break in a value (a program's path may hold
  // one) is kept as \x0a, as the readers show it, not turned into a space.
  for (const auto& [Key, Value] : Facts)
    Text += Key + ": " + (Value.empty() ? "unknown" : Printable(Value)) + "\n";
  return Text;
}

std::vector<std::pair<std::string, std::string>> ParseFacts(const std::vector<std::string>& Lines) {
  std::vector<std::pair<std::string, std::string>> Facts;
  for (const std::string& Line : Lines) {
    const std::size_t Colon = Line.find(": ");
    // A bare "key:" without spaces is a fact with an empty value; other lines without ": " are
    // ignored.
    if (Colon != std::string::npos)
      Facts.emplace_back(Line.substr(0, Colon), Line.substr(Colon + 2));
    else if (Line.size() > 1 && Line.back() == ':' && Line.find(' ') == std::string::npos)
      Facts.emplace_back(Line.substr(0, Line.size() - 1), "");
  }
  return Facts;
}

std::string FormatRunNote(const RunNote& Note) {
  // As in "run-2.txt: good: exit status 0, complete report; BUSY; report sha256 HEX".
  return Printable(Note.Run) + ": " + (Note.Good ? "good: " : "left out: ") + Note.Ended + ", " +
         Note.Report + "; " + Note.Busy + (Note.Digest.empty() ? "" : DigestField + Note.Digest) +
         "\n";
}

std::string NoteOf(const std::vector<std::string>& Notes, const std::string& Prefix,
                   const std::string& Run) {
  // The trailing ": " keeps run-1.txt from matching run-10.txt; the first match wins.
  const std::string Start = Prefix + Run + ": ";
  for (const std::string& Note : Notes)
    if (Note.rfind(Start, 0) == 0)
      return Note.substr(Start.size());
  return "";
}

std::string OutcomeOf(const std::string& Note) {
  return Note.substr(0, Note.find(';'));
}

std::string DigestOf(const std::string& Note) {
  const std::size_t At = Note.rfind(DigestField);
  return At == std::string::npos ? "" : Note.substr(At + DigestField.size());
}

std::string WithoutDigest(const std::string& Note) {
  // Without a digest, rfind gives npos and the whole note is kept.
  return Note.substr(0, Note.rfind(DigestField));
}

std::string WhyLeftOut(const std::string& Outcome, bool KeepsNotes) {
  if (Outcome.rfind("left out: ", 0) == 0)
    return Outcome.substr(10);
  if (Outcome.empty() && KeepsNotes)
    return "no outcome in runs.txt: record was stopped, or could not write it, before this run "
           "ended, or the run is still going";
  return "";
}
