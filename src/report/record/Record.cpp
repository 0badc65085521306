// lockbench-report record: runs lockbench repeatedly, keeps each report as it
// is written, and notes the machine, the programs, and how quiet the machine
// was before and during each run. Several programs run in turns, in a fresh
// random order each round, so that the machine's drift falls on all alike.
#include "report/record/Record.h"

#include "report/files/Files.h"
#include "report/judge/SidesJudged.h"
#include "report/machine/Machine.h"
#include "report/machine/MachineShare.h"
#include "report/machine/ProgramIdentity.h"
#include "report/process/LockbenchRun.h"
#include "report/process/ReportProcess.h"
#include "report/read/Printable.h"
#include "report/read/ReportFile.h"
#include "report/read/Sha256.h"
#include "report/record/UntilDecided.h"
#include "report/recording/CpuFile.h"
#include "report/recording/Layout.h"
#include "report/stats/NoiseProfile.h"
#include "report/views/Tables.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

const char* const RecordHelp =
    "usage: lockbench-report record [--wait-quiet SECONDS] -n N -o DIR [--lockbench PATH]...\n"
    "       lockbench-report record --until-decided [--max-runs N] [--max-time MINUTES]\n"
    "              [--fail-above PCT] [--profile DIR] -o DIR --lockbench PATH --lockbench PATH...\n"
    "Runs lockbench N times and keeps in DIR (created, or an empty directory):\n"
    "  run-1.txt ... run-N.txt  each report as lockbench wrote it, line by line as it ran\n"
    "  machine.txt              the machine, the limits on the run's processors, the\n"
    "                           program (path, size, SHA-256, build ID) and, labelled as\n"
    "                           such, lockbench-report's own build, as 'key: value' lines\n"
    "  runs.txt                 per run: the share of its processors that others took in\n"
    "                           a look before it (a second, shorter before runs under a\n"
    "                           second) and while it ran, and the steal time;\n"
    "                           above 5 % the run is marked disturbed, and record says so\n"
    "With --lockbench given twice or more, the programs run in turns, N runs each, in a\n"
    "fresh random order each round; each keeps its runs in its own folder of DIR\n"
    "(1-NAME, 2-NAME, ...), with one machine.txt and runs.txt (in the order run) for all:\n"
    "the way to compare two builds or two locks on one machine ('compare DIR' compares\n"
    "the first program with the second; 'summary DIR' shows each).\n"
    "Each run's line in runs.txt begins with how it ended: 'good: exit status 0, complete\n"
    "report', or 'left out: ' and why (its exit status or signal, an incomplete report,\n"
    "not a report, interrupted, too long: ended past 64 KiB, or processes it started\n"
    "left running: ended with it before its report was judged); a run left out keeps\n"
    "its file but is never read as a run. The line ends with the report's SHA-256, and\n"
    "a report changed since is refused by every reader.\n"
    "Every file is created new: DIR must be new or empty, and a file or link that\n"
    "appears in it while recording stops the recording rather than be written through.\n"
    "The lockbench run is the one beside lockbench-report, or PATH. Progress goes to\n"
    "standard error, with the time left at the pace so far after each run. Before the\n"
    "first run record looks at the machine for a second: when others took more than 5 %\n"
    "it says so and waits up to --wait-quiet SECONDS (default 120; 0 starts at once\n"
    "without looking, a tenth of a second's look noted for the first run) for a quiet\n"
    "second, then records anyway, saying so.\n"
    "Exit status: 0 when every run was good; 1 when a run of lockbench\n"
    "failed (the recording stops; what was written is kept); 2 on bad usage, when\n"
    "lockbench cannot be started or a file cannot be made, or when a program is no\n"
    "longer the file the recording began with (checked by SHA-256 before every run: a\n"
    "rebuild meanwhile stops the recording, the runs made kept); 130 when interrupted\n"
    "(Ctrl-C, SIGINT, SIGTERM or SIGHUP: passed on to lockbench, which a second request,\n"
    "or 5 seconds, ends for good; the finished runs are kept, the stopped one is marked).\n"
    "--until-decided (two programs or more): rounds go on until every program's comparison\n"
    "with the first is decided: after each round it is judged as compare judges the\n"
    "recording so far, and decided when the overall ratio has a verdict, or, with\n"
    "--fail-above PCT, when its interval lies wholly above or wholly below 1 + PCT/100\n"
    "(the gate's answer, either way). The overall ratio's 4 % is spent over the looks, so\n"
    "that looking after every round adds no false verdicts, nor, under --fail-above,\n"
    "more false passes of a program truly slower than PCT %; the first look comes after\n"
    "round 5 (round 4 with --max-runs 4). It stops there, at --max-runs N runs of each\n"
    "program (default 10, from 4 to 99), or before a round that would end past\n"
    "--max-time MINUTES, and says which.\n"
    "machine.txt keeps the rule, so compare, markdown, html and the gate judge the\n"
    "recording at the look that stopped it. --profile DIR weighs the cells by a noise\n"
    "profile (see compare --help), refused when made on another machine.\n";

namespace {

constexpr int Failure = 2;
constexpr int Interrupted = 130;

struct Plan {
  long Count = 0; // runs of each program; with UntilDecided, the most
  bool UntilDecided = false;
  double MaxMinutes = 0; // 0: no limit
  long WaitQuiet = 120;  // seconds to wait for a busy machine before the first run
  std::optional<double> FailAbove;
  std::string Profile;
  std::string Directory;
  std::vector<std::string> Programs;
  std::vector<std::string> Folders; // per program, "" when there is one
};

int UsageError(const std::string& Message) {
  std::fprintf(stderr, "lockbench-report: record: %s\n%s", Message.c_str(), RecordHelp);
  return Failure;
}

// A message on standard error; names in it are Printable.
void Say(const std::string& Message) {
  std::fprintf(stderr, "lockbench-report: record: %s\n", Message.c_str());
}

// Returns -1 when the arguments make a plan, else the exit status.
int ParseArguments(const std::vector<std::string>& Arguments, Plan* Made) {
  long MaxRuns = 0;
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    const bool HasValue = Index + 1 < Arguments.size() && !Arguments[Index + 1].empty();
    if (Argument == "-n" && HasValue) {
      const std::string& Text = Arguments[++Index];
      if (Text.find_first_not_of("0123456789") != std::string::npos || Text.size() > 4)
        return UsageError("-n takes a number of runs from 1 to 9999");
      Made->Count = std::stol(Text);
    } else if (Argument == "-o" && HasValue) {
      Made->Directory = Arguments[++Index];
    } else if (Argument == "--until-decided") {
      Made->UntilDecided = true;
    } else if (Argument == "--max-runs" && HasValue) {
      const std::string& Text = Arguments[++Index];
      if (Text.find_first_not_of("0123456789") != std::string::npos || Text.size() > 2 ||
          std::stol(Text) < static_cast<long>(RunsNeeded(OverallLevel)))
        return UsageError("--max-runs takes a number of runs of each program from " +
                          std::to_string(RunsNeeded(OverallLevel)) + " (fewer cannot decide) to " +
                          std::to_string(MaxRoundsLimit));
      MaxRuns = std::stol(Text);
    } else if (Argument == "--max-time" && HasValue) {
      const std::string& Text = Arguments[++Index];
      char* End = nullptr;
      Made->MaxMinutes = std::strtod(Text.c_str(), &End);
      if (Text.find_first_not_of("0123456789.") != std::string::npos || *End != '\0' ||
          !(Made->MaxMinutes > 0) || Made->MaxMinutes > 100000)
        return UsageError("--max-time takes a number of minutes, such as 90");
    } else if (Argument == "--fail-above" && HasValue) {
      const std::string& Text = Arguments[++Index];
      char* End = nullptr;
      const double Percent = std::strtod(Text.c_str(), &End);
      if (Text.find_first_not_of("0123456789.") != std::string::npos || *End != '\0' ||
          Percent > 1000 || Made->FailAbove)
        return UsageError("--fail-above takes one percentage from 0 to 1000, such as 5");
      Made->FailAbove = Percent;
    } else if (Argument == "--wait-quiet" && HasValue) {
      const std::string& Text = Arguments[++Index];
      if (Text.find_first_not_of("0123456789") != std::string::npos || Text.size() > 4 ||
          std::stol(Text) > 3600)
        return UsageError("--wait-quiet takes a number of seconds from 0 to 3600");
      Made->WaitQuiet = std::stol(Text);
    } else if (Argument == "--profile" && HasValue && Made->Profile.empty()) {
      Made->Profile = Arguments[++Index];
    } else if (Argument == "--lockbench" && HasValue) {
      Made->Programs.push_back(Arguments[++Index]);
    } else if (!HasValue &&
               (Argument == "-n" || Argument == "-o" || Argument == "--max-runs" ||
                Argument == "--max-time" || Argument == "--fail-above" || Argument == "--profile" ||
                Argument == "--lockbench" || Argument == "--wait-quiet")) {
      return UsageError(Argument + " needs a value, and an empty one is none");
    } else {
      return UsageError("unexpected argument '" + Argument + "'");
    }
  }
  if (Made->UntilDecided) {
    if (Made->Count > 0)
      return UsageError("--until-decided stops by itself: give --max-runs N, not -n N");
    Made->Count = MaxRuns > 0 ? MaxRuns : 10;
  } else if (MaxRuns > 0 || Made->MaxMinutes > 0 || Made->FailAbove || !Made->Profile.empty()) {
    return UsageError("--max-runs, --max-time, --fail-above and --profile go with --until-decided");
  }
  if (Made->Count < 1)
    return UsageError("-n N is required, N from 1 to 9999");
  if (Made->Directory.empty())
    return UsageError("-o DIR is required");
  if (Made->Programs.empty())
    Made->Programs.push_back(DefaultLockbench());
  if (Made->Programs.size() > 99)
    return UsageError("at most 99 programs");
  if (Made->UntilDecided && Made->Programs.size() < 2)
    return UsageError("--until-decided compares programs: name two or more with --lockbench");
  for (std::size_t Index = 0; Index < Made->Programs.size(); ++Index)
    Made->Folders.push_back(
        Made->Programs.size() == 1 ? "" : ProgramFolderName(Index, Made->Programs[Index]));
  return -1;
}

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
    if (Profile != nullptr) {
      std::error_code Error;
      const std::filesystem::path Where = std::filesystem::canonical(Made.Profile, Error);
      Facts.emplace_back("until_decided_profile", Error ? Made.Profile : Where.string());
      // The weights themselves: the profile's runs may move or change.
      Facts.emplace_back("until_decided_profile_runs", std::to_string(Profile->Runs));
      Facts.emplace_back("until_decided_profile_variances", FormatVariances(*Profile));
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

std::string Clock(double Seconds) {
  const auto Total = static_cast<long>(Seconds + 0.5);
  char Text[32];
  std::snprintf(Text, sizeof Text, "%ld:%02ld", Total / 60, Total % 60);
  return Text;
}

// Where the run is: the last line lockbench wrote, from the end of its file
// (a run that writes megabytes of something else costs no more).
std::string Position(const std::string& Path) {
  std::string Size = "?", Threads = "0";
  std::istringstream Lines(ReadFileEnd(Path, 4096));
  for (std::string Line; std::getline(Lines, Line);) {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    if (Line.rfind("BufferSize=", 0) == 0 && Line.size() < 24) {
      Size = Line.substr(11);
      Threads = "0";
    } else if (Line.rfind("NumThread=", 0) == 0) {
      Threads = Line.substr(10, std::min<std::size_t>(Line.find('\t'), 12) - 10);
    }
  }
  return Printable("BufferSize=" + Size + ", " + Threads + "/8 done");
}

// A progress line rewritten in place: the new text over the old, padded,
// which every terminal shows without escape sequences.
void ShowProgress(const std::string& Text, std::size_t* Shown) {
  std::fprintf(stderr, "\r%s%*s\r%s", Text.c_str(),
               static_cast<int>(*Shown > Text.size() ? *Shown - Text.size() : 0), "", Text.c_str());
  *Shown = Text.size();
}

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

struct Progress {
  bool Terminal = false;
  long Total = 0; // runs in all
  long Done = 0;
  double Spent = 0;
  std::size_t Shown = 0;
};

void ShowRunning(const std::string& Label, const std::string& Path, double Elapsed,
                 Progress* Seen) {
  const std::string Left = Seen->Done > 0
                               ? "about " +
                                     Clock(Seen->Spent / static_cast<double>(Seen->Done) *
                                               static_cast<double>(Seen->Total - Seen->Done) -
                                           Elapsed) +
                                     " left"
                               : "time left known after the first run";
  ShowProgress(Label + ": " + Position(Path) + ", " + Clock(Seen->Spent + Elapsed) + " spent, " +
                   Left,
               &Seen->Shown);
}

// The run's processor time as each line of its report arrives: read the
// moment a write wakes record, so that the difference between two lines is
// the measurement between them and the driver's few calls around it.
struct CpuWatch {
  CpuReadings Readings;
  std::uint64_t Offset = 0; // of the report read so far
  std::string Pending;      // the start of a line not yet ended
  double Last = 0;          // the last reading, 0 at the run's start
  bool TooLong = false;     // the report passed what any report holds
};

// The lines ended since the last look: the last measurement among them, and
// the lines after it, get Reading; a measurement before it arrived with it,
// so its time cannot be told apart. A row's heading follows the line before
// it at once and costs nothing to speak of, so it never hides a measurement.
// The report's lines written since the last look, read before the clock so
// that each line's reading is taken after it ended.
// Read through the file record made, never by its name: a link or a FIFO
// put in its place is not followed.
std::string NewBytes(CpuWatch* Watch, NewFile* Output) {
  if (Watch->TooLong)
    return "";
  const FileRead Read = ReadNewFile(Output, Watch->Offset, ReportSizeLimit - Watch->Offset);
  Watch->TooLong = Read.Status == ReadStatus::TooLarge;
  if (Read.Status != ReadStatus::Ok && !Watch->TooLong && Watch->Readings.Missing.empty())
    Watch->Readings.Missing = "its report could not be read as it ran: " + Read.Problem;
  Watch->Offset += Read.Bytes.size();
  return Read.Bytes;
}

void NoteLines(CpuWatch* Watch, const std::string& Bytes, std::optional<double> Reading) {
  if (!Watch->Readings.Missing.empty() || Watch->Readings.ByLine.size() > ReportSizeLimit)
    return;
  std::vector<bool> Measured;
  for (const char Byte : Bytes) {
    if (Byte != '\n') {
      if (Watch->Pending.size() < 16)
        Watch->Pending += Byte;
      continue;
    }
    Measured.push_back(Watch->Pending.rfind("NumThread=", 0) == 0);
    Watch->Pending.clear();
  }
  std::size_t Last = 0; // one past the last measurement line
  for (std::size_t Line = 0; Line < Measured.size(); ++Line)
    Last = Measured[Line] ? Line + 1 : Last;
  // A heading before a measurement was written as the line before it ended:
  // the last reading, or the run's start, is its own.
  for (std::size_t Line = 0; Line < Measured.size(); ++Line)
    Watch->Readings.ByLine.push_back(Line + 1 >= Last ? Reading
                                     : Measured[Line] ? std::nullopt
                                                      : std::optional<double>(Watch->Last));
  if (Reading && !Measured.empty())
    Watch->Last = *Reading;
}

// The processor time of processes a run started that is put down to
// rounding: the system's figures for them are whole microseconds.
constexpr double ChildCpuAllowance = 1e-4;

// How long a stopped run has to end before it is ended for good.
constexpr double GraceSeconds = 5;

// Waits for a started run, passing the user's stop requests on: the first as
// it came, the second, or the end of the grace period, for good. False when
// the run cannot be watched.
bool WatchRun(LockbenchRun* Child, const std::string& Label, const std::string& Path,
              NewFile* Output, Progress* Seen, RunEnd* End, CpuWatch* Cpu) {
  const auto Start = std::chrono::steady_clock::now();
  int Passed = 0;
  auto Stopped = Start;
  auto Shown = Start;
  for (;;) {
    std::string Reason;
    double Used = 0;
    const std::string Bytes = NewBytes(Cpu, Output);
    const bool Read = ReadRunCpu(Child, &Used, &Reason);
    if (!PollLockbench(Child, End, &Reason)) {
      AbandonLockbench(Child);
      Say("cannot wait for lockbench: " + Reason);
      return false;
    }
    if (End->Finished) {
      // Lines since the last look ended with the run: its whole time is theirs.
      NoteLines(Cpu, Bytes + NewBytes(Cpu, Output), End->OwnCpuTime);
      if (End->ChildCpuTime > ChildCpuAllowance && Cpu->Readings.Missing.empty())
        Cpu->Readings.Missing = "processes it started used " +
                                FormatNumber("%.1f", End->ChildCpuTime * 1000) +
                                " ms of processor time, which no line's reading holds";
      break;
    }
    // A run that writes more than any report holds is ended at once, not
    // left to fill the disk.
    if (Cpu->TooLong && Passed < 2) {
      StopLockbench(Child, true);
      Passed = 2;
    }
    if (!Read && Cpu->Readings.Missing.empty())
      Cpu->Readings.Missing = Printable(Reason);
    NoteLines(Cpu, Bytes, Read ? std::optional<double>(Used) : std::nullopt);
    const int Requests = StopRequests();
    if (Requests > 0 && Passed == 0) {
      StopLockbench(Child, false);
      Stopped = std::chrono::steady_clock::now();
      Passed = 1;
    } else if (Passed == 1 && Requests > 1) {
      Say("a second stop request: lockbench is ended at once");
      StopLockbench(Child, true);
      Passed = 2;
    } else if (Passed == 1 && SecondsSince(Stopped) > GraceSeconds) {
      Say("lockbench did not stop within " + Clock(GraceSeconds) + " of the request: it is ended");
      StopLockbench(Child, true);
      Passed = 2;
    }
    if (Seen->Terminal && SecondsSince(Shown) > 0.25) {
      ShowRunning(Label, Path, SecondsSince(Start), Seen);
      Shown = std::chrono::steady_clock::now();
    }
    WaitForOutput(Child, Passed > 0 ? 50 : 250);
  }
  if (Seen->Terminal)
    ShowProgress("", &Seen->Shown);
  return true;
}

// How a run ended, as its line in runs.txt begins, and whether it is good.
struct RunOutcome {
  bool Good = false;
  bool Interrupted = false;
  std::string Ended;  // "exit status 1", "ended by signal 9"
  std::string Report; // "complete report", "not a report (...)"
  std::string Digest; // the report's SHA-256, when it could be read
};

std::string ReportState(const FileRead& File) {
  if (File.Status == ReadStatus::TooLarge)
    return "not a report (larger than " + std::to_string(ReportSizeLimit / 1024) + " KiB)";
  if (File.Status != ReadStatus::Ok)
    return "unreadable report (" + File.Problem + ")";
  const ParseResult Read = ReadReportBytes(File.Bytes);
  if (!Read.Ok)
    return "not a report (line " + std::to_string(Read.Line) + ": " + Read.Error + ")";
  if (Read.Parsed.Complete)
    return "complete report";
  std::string Where = Read.Parsed.Stopped;
  if (Where.rfind("incomplete run: ", 0) == 0)
    Where = Where.substr(16);
  return "incomplete report (" + Where + ")";
}

// Judged once nothing the run started is left to write to its report, and
// read through the file record made.
RunOutcome JudgeRun(const RunEnd& End, NewFile* Output, bool TooLong) {
  RunOutcome Outcome;
  Outcome.Interrupted = StopRequests() > 0;
  Outcome.Ended = (End.Normal ? "exit status " : "ended by signal ") + std::to_string(End.Status);
  if (TooLong)
    Outcome.Ended = "too long (ended by record past " + std::to_string(ReportSizeLimit / 1024) +
                    " KiB, more than any report holds)";
  if (End.LeftBehind)
    Outcome.Ended += ", processes it started left running (ended by record)";
  if (Outcome.Interrupted)
    Outcome.Ended = "interrupted (" + Outcome.Ended + ")";
  const FileRead File = ReadNewFile(Output, 0, ReportSizeLimit);
  if (File.Status == ReadStatus::Ok)
    Outcome.Digest = Sha256Hex(File.Bytes);
  Outcome.Report = Printable(ReportState(File));
  // The note's fields are split at ';'.
  std::replace(Outcome.Report.begin(), Outcome.Report.end(), ';', ',');
  Outcome.Good = !Outcome.Interrupted && !TooLong && !End.LeftBehind && End.Normal &&
                 End.Status == 0 && Outcome.Report == "complete report";
  return Outcome;
}

std::string Percent(double Share) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f %%", Share * 100);
  return Text;
}

// How quiet the run's processors were in the second before the run and while
// it ran.
std::string QuietNote(const RunShare& Before, const RunShare& During, int Processors) {
  std::string Note = "before it, others took " + (Before.Known ? Percent(Before.Others) : "?") +
                     "; while it ran, ";
  if (!During.Known)
    return Note + "the processors' time is unknown here";
  if (During.Mismatch)
    return Note + "the run's own time exceeds what its processors were busy for: share unknown";
  Note += "others took " + Percent(During.Others) +
          (During.StealKnown ? " and steal " + Percent(During.Steal) : std::string()) + " of its " +
          std::to_string(Processors) + " processor" + (Processors == 1 ? "" : "s");
  return Note + (Disturbed(During) ? ": disturbed" : ": quiet");
}

// The order of the programs in one round: a fresh random one when several
// take turns, so that none always runs first.
std::vector<std::size_t> RoundOrder(std::size_t Programs, std::mt19937_64& Random) {
  std::vector<std::size_t> Order(Programs);
  std::iota(Order.begin(), Order.end(), 0);
  for (std::size_t Place = Programs; Place > 1; --Place)
    std::swap(Order[Place - 1], Order[Random() % Place]);
  return Order;
}

// The recording as it goes: its plan, where it stands, and runs.txt, open
// from the start so that each run's line is added, never rewritten.
struct Recording {
  Plan Made;
  Progress Seen;
  NewFile* Notes = nullptr;
  // The recording's directory and each program's folder (the directory
  // itself for a lone program), held while recording.
  HeldDirectory* Top = nullptr;
  std::vector<HeldDirectory*> Folders;
  // Each program's SHA-256 when the recording began.
  std::vector<std::string> Digests;
};

// The SHA-256 of the program at Path, or why it cannot be read, as its facts say.
std::string Digest(const std::string& Path) {
  for (const auto& [Key, Value] : ProgramFacts(Path, "p"))
    if (Key == "p_sha256")
      return Value;
  return "";
}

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

constexpr int Continue = -1;

// One run of one program, named and labelled.
struct RunPlace {
  std::string Program;
  std::string Name;  // in the recording: [FOLDER/]run-N.txt
  std::string Path;  // the file
  std::string File;  // its name in the program's folder
  std::string Label; // in messages: "run N of M[ of FOLDER]"
};

RunPlace PlaceOf(const Plan& Made, std::size_t Program, long Round) {
  const std::string& Folder = Made.Folders[Program];
  RunPlace Place;
  Place.Program = Made.Programs[Program];
  Place.File = RunFileName(static_cast<unsigned long>(Round));
  Place.Name = (Folder.empty() ? "" : Folder + "/") + Place.File;
  Place.Path = Made.Directory + "/" + Place.Name;
  Place.Label = "run " + std::to_string(Round) + (Made.UntilDecided ? " of at most " : " of ") +
                std::to_string(Made.Count) + (Folder.empty() ? "" : " of " + Folder);
  return Place;
}

// A look at the processors before the run, while this program sleeps:
// whatever is busy then is someone else. A second, or as long as the runs so
// far took if shorter (a tenth of a second at least): a look need not be
// finer than the run it speaks for, and a test's tiny runs need not wait.
// Asked to start at once, the first look is the shortest.
double LookLength(const Progress& Seen, const Plan& Made) {
  if (Seen.Done == 0)
    return Made.WaitQuiet == 0 ? 0.1 : 1;
  return std::clamp(Seen.Spent / static_cast<double>(Seen.Done), 0.1, 1.0);
}

RunShare LookBefore(MachineTime* Before, double Seconds = 1) {
  const MachineTime Quiet = ReadMachineTime();
  const auto Start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
  *Before = ReadMachineTime();
  return ShareOfOthers(Quiet, *Before, 0, SecondsSince(Start));
}

// run-N.cpu beside the report: a file that cannot be made stops the
// recording like any other.
bool KeepCpu(HeldDirectory* Folder, const RunPlace& Place, const CpuWatch& Cpu) {
  const std::string Name = CpuFileOf(Place.File);
  std::string Problem;
  NewFile* File = CreateNewFileIn(Folder, Name, &Problem);
  if (File == nullptr || !WriteNewFile(File, FormatCpuFile(Cpu.Readings), &Problem) ||
      !CloseNewFile(File, &Problem)) {
    Say("cannot write " + Printable(CpuFileOf(Place.Path)) + ": " + Problem);
    return false;
  }
  return true;
}

// What record says when a run has ended: Continue, or the exit status.
int SayHowItEnded(const Recording& Being, const RunPlace& Place, const RunOutcome& Outcome,
                  const RunShare& During) {
  const std::string Kept =
      Plural(Being.Seen.Done, "finished run") + " kept in " + Printable(Being.Made.Directory);
  if (Outcome.Interrupted) {
    Say("interrupted in " + Place.Label + ": " + Kept + "; " + Printable(Place.Name) +
        " holds the stopped run's lines, marked in runs.txt");
    return Interrupted;
  }
  if (!Outcome.Good) {
    Say("lockbench failed in " + Place.Label + " (" + Outcome.Ended + "): " + Outcome.Report +
        "; the recording stops, " + Printable(Place.Path) +
        " keeps what it wrote, left out in runs.txt");
    return 1;
  }
  if (Disturbed(During))
    Say(Place.Label + " was disturbed: while it ran, others took " + Percent(During.Others) +
        (During.StealKnown ? " and steal " + Percent(During.Steal) : std::string()) +
        " of its processors");
  return Continue;
}

// One run of one program: a look at the machine, the run, its outcome and its
// line in runs.txt. Continue, or the exit status.
int RecordRun(Recording* Being, std::size_t Program, long Round) {
  const RunPlace Place = PlaceOf(Being->Made, Program, Round);
  MachineTime Before;
  const double Look = LookLength(Being->Seen, Being->Made);
  const RunShare Earlier = LookBefore(&Before, Look);
  if (StopRequests() > 0) {
    Say("interrupted before " + Place.Label + ": " + Plural(Being->Seen.Done, "finished run") +
        " kept in " + Printable(Being->Made.Directory));
    return Interrupted;
  }
  std::string Reason;
  const auto Start = std::chrono::steady_clock::now();
  if (!FoldersInPlace(*Being, Program) || !SameProgram(*Being, Program))
    return Failure;
  HeldDirectory* Folder = Being->Folders[Program];
  NewFile* Output = CreateNewFileIn(Folder, Place.File, &Reason);
  LockbenchRun* Child =
      Output == nullptr ? nullptr : StartLockbench(Place.Program, Output, &Reason);
  if (Child == nullptr) {
    // The file, if made, is this process's own, made a moment ago: no run, no file.
    if (Output != nullptr) {
      std::string Ignored;
      CloseNewFile(Output, &Ignored);
      RemoveFileIn(Folder, Place.File);
    }
    Say("cannot start " + Printable(Place.Program) + " for " + Printable(Place.Name) + ": " +
        Reason);
    return Failure;
  }
  RunEnd End;
  CpuWatch Cpu;
  const bool Watched = WatchRun(Child, Place.Label, Place.Path, Output, &Being->Seen, &End, &Cpu);
  const RunOutcome Outcome = Watched ? JudgeRun(End, Output, Cpu.TooLong) : RunOutcome{};
  if (!CloseNewFile(Output, &Reason)) {
    Say("cannot write " + Printable(Place.Path) + ": " + Reason);
    return Failure;
  }
  if (!Watched || !FoldersInPlace(*Being, Program) || !KeepCpu(Folder, Place, Cpu))
    return Failure;
  const double Elapsed = SecondsSince(Start);
  const MachineTime After = ReadMachineTime();
  const RunShare During = ShareOfOthers(Before, After, End.OwnCpuTime + End.ChildCpuTime, Elapsed);
  // The report's digest lets every reader notice a report changed after
  // its outcome was written.
  const std::string Line =
      FormatRunNote({Place.Name, Outcome.Good, Outcome.Ended, Outcome.Report,
                     QuietNote(Earlier, During, After.Processors), Outcome.Digest});
  if (!WriteNewFile(Being->Notes, Line, &Reason)) {
    Say("cannot write " + Printable(Being->Made.Directory) + "/runs.txt: " + Reason);
    return Failure;
  }
  if (const int Status = SayHowItEnded(*Being, Place, Outcome, During); Status != Continue)
    return Status;
  ++Being->Seen.Done;
  Being->Seen.Spent += Elapsed;
  // The pace so far, each run with its look before it.
  const long Left = Being->Seen.Total - Being->Seen.Done;
  const double Pace = Being->Seen.Spent / static_cast<double>(Being->Seen.Done) + Look;
  const std::string Remaining = Left == 0
                                    ? ""
                                    : (Being->Made.UntilDecided ? "; at most about " : "; about ") +
                                          Clock(Pace * static_cast<double>(Left)) + " left";
  std::fprintf(stderr, "%s done in %s%s\n", Place.Label.c_str(), Clock(Elapsed).c_str(),
               Remaining.c_str());
  return Continue;
}

// Before the first run: a machine busy with other work would disturb every
// run, each found out only once it ended, so wait a while for it to quiet
// down. Continue, or the exit status.
int WaitForQuiet(const Plan& Made) {
  if (Made.WaitQuiet == 0)
    return Continue;
  MachineTime Seen;
  RunShare Now = LookBefore(&Seen);
  if (!Now.Known || !Disturbed(Now))
    return Continue;
  const std::string Busy = [](const RunShare& Share) {
    return "others took " + Percent(Share.Others) +
           (Share.StealKnown ? " and steal " + Percent(Share.Steal) : std::string()) +
           " of its processors in the last second";
  }(Now);
  Say("the machine is busy: " + Busy + "; waiting up to " + Clock(Made.WaitQuiet) +
      " for it to quiet down (--wait-quiet 0 starts at once)");
  const auto Start = std::chrono::steady_clock::now();
  while (SecondsSince(Start) < static_cast<double>(Made.WaitQuiet)) {
    if (StopRequests() > 0) {
      Say("interrupted while waiting for a quiet machine: no run made");
      return Interrupted;
    }
    Now = LookBefore(&Seen);
    if (Now.Known && !Disturbed(Now)) {
      Say("quiet after " + Clock(SecondsSince(Start)) + ": recording");
      return Continue;
    }
  }
  Say("still busy after " + Clock(Made.WaitQuiet) + " (others took " + Percent(Now.Others) +
      "): recording anyway; each run it disturbs is marked so in runs.txt");
  return Continue;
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

bool CanRunAll(const Plan& Made) {
  for (const std::string& Program : Made.Programs) {
    std::string Reason;
    if (!CanRun(Program, &Reason)) {
      Say("cannot run " + Printable(Program) + ": " + Reason + " (name one with --lockbench)");
      return false;
    }
  }
  return true;
}

// The noise profile, read and checked against this machine and the programs
// before any run: one made elsewhere would weigh the wrong cells.
bool PrepareProfile(const Plan& Made, Deciding* Judging) {
  Judging->Rule.MaxRounds = static_cast<std::size_t>(Made.Count);
  Judging->Rule.FailAbove = Made.FailAbove;
  if (Made.Profile.empty())
    return true;
  std::vector<std::pair<std::string, std::string>> Machine = PlatformMachineFacts();
  for (auto& Limit : PlatformRunLimits())
    Machine.push_back(Limit);
  std::vector<Sample> Here(Made.Programs.size());
  std::vector<const Sample*> Sides;
  // Each side is the recording about to be made on this machine, as a
  // refusal names it.
  for (std::size_t Index = 0; Index < Made.Programs.size(); ++Index) {
    Here[Index].Name = "the recording " + Printable(Made.Directory) + " (this machine)";
    Here[Index].Machine = Machine;
    for (auto& Fact : ProgramFacts(Made.Programs[Index], "lockbench"))
      Here[Index].Machine.push_back(Fact);
    Sides.push_back(&Here[Index]);
  }
  Judging->WithProfile = ReadProfile(Made.Profile, Sides, &Judging->Profile);
  return Judging->WithProfile;
}

// After a round of a recording until decided: what each look says, and
// whether all are decided. Continue, Decided, or the exit status.
constexpr int Decided = -2;

int LookNow(const Recording& Being, const Deciding& Judging, long Round) {
  std::vector<std::string> Lines;
  bool AllDecided = false;
  std::string Why;
  if (!LookAfterRound(Being.Made.Directory, Judging, static_cast<std::size_t>(Round), &Lines,
                      &AllDecided, &Why)) {
    Say(Why + ": the recording stops");
    return Failure;
  }
  for (const std::string& Line : Lines)
    std::fprintf(stderr, "%s\n", Printable(Line).c_str());
  if (!AllDecided)
    return Continue;
  Say("every comparison is decided after round " + std::to_string(Round) +
      ": the recording stops; compare reads it as it was decided");
  return Decided;
}

} // namespace

int RunRecord(const std::vector<std::string>& Arguments) {
  Recording Being;
  if (const int Status = ParseArguments(Arguments, &Being.Made); Status >= 0)
    return Status;
  Deciding Judging;
  if (!CanRunAll(Being.Made) || !PrepareProfile(Being.Made, &Judging) ||
      !PrepareDirectory(&Being) || !StartFiles(&Being, Judging)) {
    ReleaseAll(&Being);
    return Failure;
  }
  CatchStopRequests();
  if (const int Status = WaitForQuiet(Being.Made); Status != Continue) {
    ReleaseAll(&Being);
    return Status;
  }
  Being.Seen.Terminal = StandardErrorIsTerminal();
  Being.Seen.Total = Being.Made.Count * static_cast<long>(Being.Made.Programs.size());
  std::mt19937_64 Random(std::random_device{}());
  int Status = Continue;
  const auto Start = std::chrono::steady_clock::now();
  long Round = 1;
  for (; Round <= Being.Made.Count && Status == Continue; ++Round) {
    // A round that would, at the rounds' pace so far, end past the time
    // limit is not started: the limit is a promise to the user's afternoon.
    const double Spent = SecondsSince(Start);
    if (Being.Made.MaxMinutes > 0 && Round > 1 &&
        Spent + Spent / static_cast<double>(Round - 1) > Being.Made.MaxMinutes * 60) {
      Say("not decided, and another round would end past --max-time " +
          FormatNumber("%g", Being.Made.MaxMinutes) + " minutes: the recording stops after " +
          Plural(Round - 1, "round"));
      break;
    }
    for (const std::size_t Program : RoundOrder(Being.Made.Programs.size(), Random))
      if (Status == Continue)
        Status = RecordRun(&Being, Program, Round);
    if (Status == Continue && Being.Made.UntilDecided)
      Status = LookNow(Being, Judging, Round);
  }
  if (Status == Continue && Being.Made.UntilDecided && Round > Being.Made.Count)
    Say("not decided by the cap, " + Plural(Being.Made.Count, "run") +
        " of each program: the recording stops; compare says what the last look saw");
  if (Status == Decided)
    Status = Continue;
  std::string Problem;
  const bool Closed = CloseNewFile(Being.Notes, &Problem);
  Being.Notes = nullptr;
  ReleaseAll(&Being);
  if (!Closed && Status == Continue) {
    Say("cannot write " + Printable(Being.Made.Directory) + "/runs.txt: " + Problem);
    return Failure;
  }
  return Status == Continue ? 0 : Status;
}
