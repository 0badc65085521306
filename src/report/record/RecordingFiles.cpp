#include "report/record/RecordingFiles.h"

#include "report/basics/Printable.h"
#include "report/basics/Sha256.h"
#include "report/machine/Machine.h"
#include "report/machine/ProgramIdentity.h"
#include "report/recording/Layout.h"
#include "report/stats/NoiseProfile.h"
#include "report/views/Tables.h"

#include <filesystem>
#include <system_error>

namespace {

std::string MachineFacts(const Plan& Made, const NoiseProfile* Profile) {
  std::vector<std::pair<std::string, std::string>> Facts = PlatformMachineFacts();
  for (auto& Limit : PlatformRunLimits())
    Facts.push_back(Limit);
  for (std::size_t Index = 0; Index < Made.Programs.size(); ++Index) {
    const std::string Prefix =
        Made.Programs.size() == 1 ? "lockbench" : "program_" + std::to_string(Index + 1);
    for (auto& Fact : ProgramFacts(Made.Programs[Index], Prefix))
      Facts.push_back(Fact);
    if (Made.Programs.size() > 1)
      Facts.emplace_back(Prefix + "_folder", Made.Folders[Index]);
  }
  // The rule a recording that stops when decided was made with: its looks
  // are judged again by it wherever the recording is read.
  if (Made.UntilDecided) {
    Facts.emplace_back("until_decided_max_runs", std::to_string(Made.Count));
    if (Made.MaxMinutes > 0)
      Facts.emplace_back("until_decided_max_minutes", FormatNumber("%g", Made.MaxMinutes));
    if (Made.FailAbove)
      Facts.emplace_back("until_decided_fail_above", FormatNumber("%g", *Made.FailAbove));
    if (Made.Precision)
      Facts.emplace_back("until_decided_precision", FormatNumber("%g", *Made.Precision));
    if (Made.Question)
      Facts.emplace_back("until_decided_question", QuestionText(*Made.Question));
    if (!Made.Every.empty())
      Facts.emplace_back("until_decided_every", Made.Every);
    if (Profile != nullptr) {
      std::error_code Error;
      const std::filesystem::path Where = std::filesystem::canonical(Made.Profile, Error);
      Facts.emplace_back("until_decided_profile", Error ? Made.Profile : Where.string());
      // The weights themselves: the profile's runs may move or change.
      Facts.emplace_back("until_decided_profile_runs", std::to_string(Profile->Runs));
      const std::string Variances = FormatVariances(*Profile);
      Facts.emplace_back("until_decided_profile_variances", Variances);
      Facts.emplace_back("until_decided_profile_sha256", Sha256Hex(Variances));
    }
  }
#if defined(__clang__)
  const std::string Compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
  const std::string Compiler = "GCC " __VERSION__;
#elif defined(_MSC_VER)
  const std::string Compiler = "MSVC " + std::to_string(_MSC_FULL_VER);
#else
  const std::string Compiler = "an unknown compiler";
#endif
  Facts.emplace_back("report_build",
                     "lockbench-report's own build, not the program's: version " LOCKBENCH_VERSION
                     ", " +
                         Compiler + ", " LOCKBENCH_BUILD_TYPE);
  return FormatFacts(Facts);
}

// The SHA-256 of the program at Path, or why it cannot be read, as its facts say.
std::string Digest(const std::string& Path) {
  for (const auto& [Key, Value] : ProgramFacts(Path, "p"))
    if (Key == "p_sha256")
      return Value;
  return "";
}

} // namespace

// Whether Program is still the file the recording began with: a rebuild
// during a recording would file a new build's runs under the old one's name.
bool SameProgram(const Recording& Being, std::size_t Program) {
  const std::string Now = Digest(Being.Made.Programs[Program]);
  if (Now == Being.Digests[Program])
    return true;
  Say(Printable(Being.Made.Programs[Program]) +
      " is not the program the recording began with (SHA-256 " + Being.Digests[Program] + ", now " +
      Printable(Now) + "): a rebuild would mix two builds' runs; the recording stops, " +
      Plural(Being.Seen.Done, "finished run") + " kept in " + Printable(Being.Made.Directory));
  return false;
}

// The directory, new or empty and never a link, with a folder per program,
// all held.
bool PrepareDirectory(Recording* Being) {
  const Plan& Made = Being->Made;
  const std::string Shown = Printable(Made.Directory);
  std::string Problem;
  Being->Top = HoldDirectory(Made.Directory, &Problem);
  if (Being->Top == nullptr) {
    Say("cannot make a recording in " + Shown + ": " + Problem);
    return false;
  }
  bool Empty = false;
  if (!HeldDirectoryEmpty(Being->Top, &Empty, &Problem)) {
    Say("cannot list " + Shown + ": " + Problem);
    return false;
  }
  if (!Empty) {
    Say(Shown + " is not empty: a recording goes into a new or empty directory, so that "
                "nothing in it is overwritten or mixed in");
    return false;
  }
  for (const std::string& Folder : Made.Folders) {
    Being->Folders.push_back(Folder.empty() ? Being->Top
                                            : HoldFolder(Being->Top, Folder, &Problem));
    if (Being->Folders.back() == nullptr) {
      Say("cannot create " + Shown + "/" + Printable(Folder) + ": " + Problem);
      return false;
    }
  }
  return true;
}

// Whether the recording's directory and Program's folder are still where
// their names lead: one moved away, or swapped for a link, stops the
// recording rather than have its runs read from elsewhere.
bool FoldersInPlace(const Recording& Being, std::size_t Program) {
  std::string Problem;
  for (HeldDirectory* Held : {Being.Top, Being.Folders[Program]})
    if (!StillInPlace(Held, &Problem)) {
      const std::string& Folder = Being.Made.Folders[Program];
      Say(Printable(Being.Made.Directory) +
          (Held == Being.Top || Folder.empty() ? "" : "/" + Printable(Folder)) + ": " + Problem +
          ": the recording stops");
      return false;
    }
  return true;
}

// machine.txt, written once, and runs.txt, opened for the runs' lines.
bool StartFiles(Recording* Being, const Deciding& Judging) {
  const std::string Directory = Printable(Being->Made.Directory);
  for (const std::string& Program : Being->Made.Programs)
    Being->Digests.push_back(Digest(Program));
  std::string Problem;
  NewFile* Machine = CreateNewFileIn(Being->Top, "machine.txt", &Problem);
  const std::string Facts =
      MachineFacts(Being->Made, Judging.WithProfile ? &Judging.Profile : nullptr);
  if (Machine == nullptr || !WriteNewFile(Machine, Facts, &Problem) ||
      !CloseNewFile(Machine, &Problem)) {
    Say("cannot write " + Directory + "/machine.txt: " + Problem);
    return false;
  }
  Being->Notes = CreateNewFileIn(Being->Top, "runs.txt", &Problem);
  if (Being->Notes == nullptr) {
    Say("cannot create " + Directory + "/runs.txt: " + Problem);
    return false;
  }
  return true;
}

void ReleaseAll(Recording* Being) {
  std::string Problem;
  if (Being->Notes != nullptr)
    CloseNewFile(Being->Notes, &Problem);
  for (HeldDirectory* Folder : Being->Folders)
    if (Folder != nullptr && Folder != Being->Top)
      ReleaseDirectory(Folder);
  if (Being->Top != nullptr)
    ReleaseDirectory(Being->Top);
  Being->Notes = nullptr;
  Being->Folders.clear();
  Being->Top = nullptr;
}
