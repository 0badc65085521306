// lockbench-report record: runs lockbench repeatedly, keeps each report as it
// is written, and notes the machine, the programs, and how quiet the machine
// was before and during each run. Several programs run in turns, in a fresh
// random order each round, so that the machine's drift falls on all alike.
#include "report/Record.h"

#include "report/MachineShare.h"
#include "report/ProgramIdentity.h"
#include "report/RecordPlatform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

// Printed after every usage error by UsageError; the exit statuses and file names it describes are
// the ones RunRecord produces.
const char* const RecordHelp =
    "usage: lockbench-report record -n N -o DIR [--lockbench PATH]...\n"
    "Runs lockbench N times and keeps in DIR (created, or an empty directory):\n"
    "  run-1.txt ... run-N.txt  each report as lockbench wrote it, line by line as it ran\n"
    "  machine.txt              the machine, the limits on the run's processors, the\n"
    "                           program (path, size, SHA-256, build ID) and, labelled as\n"
    "                           such, lockbench-report's own build, as 'key: value' lines\n"
    "  runs.txt                 per run: the share of its processors that others took in\n"
    "                           the second before it and while it ran, and the steal time;\n"
    "                           above 5 % the run is marked disturbed, and record says so\n"
    "With --lockbench given twice or more, the programs run in turns, N runs each, in a\n"
    "fresh random order each round; each keeps its runs in its own folder of DIR\n"
    "(1-NAME, 2-NAME, ...), with one machine.txt and runs.txt (in the order run) for all:\n"
    "the way to compare two builds or two locks on one machine ('compare DIR' compares\n"
    "the first program with the second; 'summary DIR' shows each).\n"
    "The lockbench run is the one beside lockbench-report, or PATH. Progress goes to\n"
    "standard error. Exit status: 0 when every run completed; 1 when a run of lockbench\n"
    "failed (the recording stops; what was written is kept); 2 on bad usage or when\n"
    "lockbench cannot be started; 130 when interrupted (Ctrl-C, SIGINT, SIGTERM or\n"
    "SIGHUP: the finished runs are kept, and the stopped run's file reads as an\n"
    "incomplete run).\n";

namespace {

// Exit statuses as the help text gives them; the status 1 for a failed lockbench run is returned
// directly in RunRecord.
constexpr int Failure = 2;
constexpr int Interrupted = 130;

// What ParseArguments builds from the arguments. Folders runs parallel to Programs, index by
// index, and Count applies to each program.
struct Plan {
  long Count = 0;
  std::string Directory;
  std::vector<std::string> Programs;
  std::vector<std::string> Folders; // per program, "" when there is one
};

// Returns Failure so that callers can return its result as the exit status directly.
int UsageError(const std::string& Message) {
  std::fprintf(stderr, "lockbench-report: record: %s\n%s", Message.c_str(), RecordHelp);
  return Failure;
}

// A file that cannot be opened gives empty text, which the progress display reads as a run that
// has not written yet.
std::string ReadWhole(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::ostringstream Content;
  Content << Stream.rdbuf();
  return Content.str();
}

// Replaces the whole file on each call; false when the open, the write or the flush failed.
bool WriteText(const std::string& Path, const std::string& Text) {
  std::ofstream Stream(Path, std::ios::binary);
  Stream << Text;
  Stream.flush();
  return static_cast<bool>(Stream);
}

// Returns -1 when the arguments make a plan, else the exit status.
int ParseArguments(const std::vector<std::string>& Arguments, Plan* Made) {
  // A flag takes a value only when a non-empty argument follows, so "-o ''" is reported as an
  // unexpected argument. A repeated -n or -o overrides the earlier one, while --lockbench adds one
  // more program each time.
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    const bool HasValue = Index + 1 < Arguments.size() && !Arguments[Index + 1].empty();
    if (Argument == "-n" && HasValue) {
      const std::string& Text = Arguments[++Index];
      // Digits only and at most four of them, so stol cannot overflow. "0000" passes this check
      // and is then rejected by the Count < 1 test.
      if (Text.find_first_not_of("0123456789") != std::string::npos || Text.size() > 4)
        return UsageError("-n takes a number of runs from 1 to 9999");
      Made->Count = std::stol(Text);
    } else if (Argument == "-o" && HasValue) {
      Made->Directory = Arguments[++Index];
    } else if (Argument == "--lockbench" && HasValue) {
      Made->Programs.push_back(Arguments[++Index]);
    } else {
      return UsageError("unexpected argument '" + Argument + "'");
    }
  }
  if (Made->Count < 1)
    return UsageError("-n N is required, N from 1 to 9999");
  if (Made->Directory.empty())
    return UsageError("-o DIR is required");
  if (Made->Programs.empty())
    Made->Programs.push_back(DefaultLockbench());
  if (Made->Programs.size() > 99)
    return UsageError("at most 99 programs");
  for (std::size_t Index = 0; Index < Made->Programs.size(); ++Index) {
    // The folder is named after the program's file name, with every character other than letters,
    // digits, '-', '_' and '.' turned into '_'. For example, the second of two programs "bin/lock
    // bench" gets "2-lock_bench". With one program the folder is empty, so its runs go straight
    // into DIR.
    std::string Name = std::filesystem::path(Made->Programs[Index]).filename().string();
    for (char& Letter : Name)
      if (!std::isalnum(static_cast<unsigned char>(Letter)) && Letter != '-' && Letter != '_' &&
          Letter != '.')
        Letter = '_';
    Made->Folders.push_back(Made->Programs.size() == 1 ? ""
                                                       : std::to_string(Index + 1) + "-" + Name);
  }
  // -1 cannot be an exit status, so it marks success while 0 and above are returned as statuses.
  return -1;
}

// The directory, new or empty, with a folder per program.
bool PrepareDirectory(const Plan& Made) {
  // An existing directory is not an error for create_directory, so an empty directory already in
  // place is accepted; an existing file with that name sets Error.
  std::error_code Error;
  std::filesystem::create_directory(Made.Directory, Error);
  if (Error) {
    std::fprintf(stderr, "lockbench-report: record: cannot create %s: %s\n", Made.Directory.c_str(),
                 Error.message().c_str());
    return false;
  }
  // A failure to check emptiness is treated like a non-empty directory, so nothing is recorded
  // into a directory that could not be checked.
  if (!std::filesystem::is_empty(Made.Directory, Error) || Error) {
    std::fprintf(stderr,
                 "lockbench-report: record: %s is not empty: a recording goes into a new or "
                 "empty directory, so that nothing in it is overwritten or mixed in\n",
                 Made.Directory.c_str());
    return false;
  }
  // The index prefix keeps the folder names distinct even when two programs share a file name, so
  // each create_directory makes a new directory.
  for (const std::string& Folder : Made.Folders)
    if (!Folder.empty() &&
        !std::filesystem::create_directory(std::filesystem::path(Made.Directory) / Folder, Error)) {
      std::fprintf(stderr, "lockbench-report: record: cannot create %s/%s: %s\n",
                   Made.Directory.c_str(), Folder.c_str(), Error.message().c_str());
      return false;
    }
  return true;
}

std::string MachineFacts(const Plan& Made) {
  // The facts go in this order: the machine, the limits on the run's processors, each program's
  // facts under its prefix, and finally this program's own build.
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
  std::string Text;
  // Line breaks inside a value become spaces, so every fact stays on one "key: value" line, and an
  // empty value is written as "unknown".
  for (auto& [Key, Value] : Facts) {
    std::replace(Value.begin(), Value.end(), '\n', ' ');
    std::replace(Value.begin(), Value.end(), '\r', ' ');
    Text += Key + ": " + (Value.empty() ? "unknown" : Value) + "\n";
  }
  return Text;
}

std::string Clock(double Seconds) {
  const auto Total = static_cast<long>(Seconds + 0.5);
  char Text[32];
  std::snprintf(Text, sizeof Text, "%ld:%02ld", Total / 60, Total % 60);
  return Text;
}

// Where the run is: the last line lockbench wrote.
std::string Position(const std::string& Report) {
  // Keeps the latest BufferSize line and the thread count after it, resetting the count at each
  // new size. "BufferSize=4096" followed by "NumThread=3\tX" gives "BufferSize=4096, 3/8 done".
  // Carriage returns are stripped so that reports with CRLF line ends match too.
  std::string Size = "?", Threads = "0";
  std::istringstream Lines(Report);
  for (std::string Line; std::getline(Lines, Line);) {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    if (Line.rfind("BufferSize=", 0) == 0) {
      Size = Line.substr(11);
      Threads = "0";
    } else if (Line.rfind("NumThread=", 0) == 0) {
      Threads = Line.substr(10, Line.find('\t') - 10);
    }
  }
  return "BufferSize=" + Size + ", " + Threads + "/8 done";
}

// A progress line rewritten in place: the new text over the old, padded,
// which every terminal shows without escape sequences.
void ShowProgress(const std::string& Text, std::size_t* Shown) {
  // Prints the text, then enough spaces to cover the rest of a longer earlier line, then returns
  // and prints the text again so the cursor ends after it. An old line of 50 characters and a new
  // one of 40 gives 10 spaces.
  std::fprintf(stderr, "\r%s%*s\r%s", Text.c_str(),
               static_cast<int>(*Shown > Text.size() ? *Shown - Text.size() : 0), "", Text.c_str());
  *Shown = Text.size();
}

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Done counts finished runs and Spent holds their summed seconds; Shown is the length of the
// progress line now on screen, which ShowProgress needs in order to blank it.
struct Progress {
  bool Terminal = false;
  long Total = 0; // runs in all
  long Done = 0;
  double Spent = 0;
  std::size_t Shown = 0;
};

// Broken means lockbench could not be started or waited for (exit status 2), and Failed means
// lockbench itself ended badly (exit status 1).
enum class Outcome { Finished, Failed, Interrupted, Broken };

void ShowRunning(const std::string& Label, const std::string& Path, double Elapsed,
                 Progress* Seen) {
  // The estimate is the average time of a finished run times the runs left, less the current run's
  // elapsed time. With Spent 600 over Done 3 and Total 10, the result is 200 × 7 − Elapsed; at 50
  // s elapsed that shows "about 22:30 left".
  const std::string Left = Seen->Done > 0
                               ? "about " +
                                     Clock(Seen->Spent / static_cast<double>(Seen->Done) *
                                               static_cast<double>(Seen->Total - Seen->Done) -
                                           Elapsed) +
                                     " left"
                               : "time left known after the first run";
  ShowProgress(Label + ": " + Position(ReadWhole(Path)) + ", " + Clock(Seen->Spent + Elapsed) +
                   " spent, " + Left,
               &Seen->Shown);
}

// Runs Program once, its report going to Path, and waits for it, passing a
// stop request on.
Outcome RunOnce(const std::string& Program, const std::string& Path, const std::string& Label,
                Progress* Seen, RunEnd* End, double* Elapsed) {
  // Polls every 250 ms rather than blocking, so the progress line stays current and a stop request
  // is noticed while lockbench runs.
  std::string Reason;
  const auto Start = std::chrono::steady_clock::now();
  LockbenchRun* Child = StartLockbench(Program, Path, &Reason);
  if (Child == nullptr) {
    std::fprintf(stderr, "lockbench-report: record: cannot start %s: %s\n", Program.c_str(),
                 Reason.c_str());
    return Outcome::Broken;
  }
  bool Forwarded = false;
  for (;;) {
    // Once End->Finished is set, the run has been freed by PollLockbench, so Child is not touched
    // again after the loop.
    if (!PollLockbench(Child, End, &Reason)) {
      std::fprintf(stderr, "lockbench-report: record: cannot wait for lockbench: %s\n",
                   Reason.c_str());
      return Outcome::Broken;
    }
    if (End->Finished)
      break;
    // A stop is passed on only once; after that the loop just waits for lockbench to end.
    if (StopRequested() && !Forwarded) {
      StopLockbench(Child);
      Forwarded = true;
    }
    if (Seen->Terminal)
      ShowRunning(Label, Path, SecondsSince(Start), Seen);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  *Elapsed = SecondsSince(Start);
  // An empty text blanks the progress line before any message is printed.
  if (Seen->Terminal)
    ShowProgress("", &Seen->Shown);
  // A stop that arrived during the run wins over the exit status, so a run stopped on request is
  // Interrupted even if lockbench then exited with 0.
  if (StopRequested())
    return Outcome::Interrupted;
  return End->Normal && End->Status == 0 ? Outcome::Finished : Outcome::Failed;
}

// Turns a share into a percentage with one decimal; 0.0523 gives "5.2 %".
std::string Percent(double Share) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f %%", Share * 100);
  return Text;
}

// How quiet the run's processors were in the second before the run and while
// it ran.
std::string QuietNote(const RunShare& Before, const RunShare& During, int Processors) {
  // An unknown share is shown as "?" before the run. During the run, the unknown and mismatch
  // cases end the note early, without a quiet or disturbed verdict.
  std::string Note = "before it, others took " + (Before.Known ? Percent(Before.Others) : "?") +
                     "; while it ran, ";
  if (!During.Known)
    return Note + "the processors' time is unknown here";
  if (During.Mismatch)
    return Note + "the run's own time exceeds what its processors were busy for: share unknown";
  // Steal is mentioned only where the system reports it; the processor count is that of the
  // reading taken after the run.
  Note += "others took " + Percent(During.Others) +
          (During.StealKnown ? " and steal " + Percent(During.Steal) : std::string()) + " of its " +
          std::to_string(Processors) + " processor" + (Processors == 1 ? "" : "s");
  return Note + (Disturbed(During) ? ": disturbed" : ": quiet");
}

// The order of the programs in one round: a fresh random one when several
// take turns, so that none always runs first.
std::vector<std::size_t> RoundOrder(std::size_t Programs, std::mt19937_64& Random) {
  // A Fisher–Yates shuffle of 0..Programs-1. For 3 programs it swaps the element at position 2
  // with position Random() % 3, then position 1 with position Random() % 2. One program always
  // gives {0}.
  std::vector<std::size_t> Order(Programs);
  std::iota(Order.begin(), Order.end(), 0);
  for (std::size_t Place = Programs; Place > 1; --Place)
    std::swap(Order[Place - 1], Order[Random() % Place]);
  return Order;
}

} // namespace

// Checks the arguments and that every program can run before touching the disk. It then prepares
// the directory and writes machine.txt, and only after that catches stop requests, so an interrupt
// during setup ends the process at once.
int RunRecord(const std::vector<std::string>& Arguments) {
  Plan Made;
  if (const int Status = ParseArguments(Arguments, &Made); Status >= 0)
    return Status;
  for (const std::string& Program : Made.Programs) {
    std::string Reason;
    if (!CanRun(Program, &Reason)) {
      std::fprintf(stderr,
                   "lockbench-report: record: cannot run %s: %s (name one with --lockbench)\n",
                   Program.c_str(), Reason.c_str());
      return Failure;
    }
  }
  if (!PrepareDirectory(Made))
    return Failure;
  if (!WriteText(Made.Directory + "/machine.txt", MachineFacts(Made))) {
    std::fprintf(stderr, "lockbench-report: record: cannot write %s/machine.txt\n",
                 Made.Directory.c_str());
    return Failure;
  }

  CatchStopRequests();
  Progress Seen;
  Seen.Terminal = StandardErrorIsTerminal();
  // Total counts the runs of all programs, so the time-left estimate covers every round.
  Seen.Total = Made.Count * static_cast<long>(Made.Programs.size());
  std::mt19937_64 Random(std::random_device{}());
  std::string Notes;
  // Each call rewrites runs.txt with every note so far, so it is complete up to the last finished
  // run whichever way the recording ends.
  const auto KeepNotes = [&] { return WriteText(Made.Directory + "/runs.txt", Notes); };

  // Each round runs every program once, in that round's shuffled order, so run k of every program
  // happens in round k.
  for (long Round = 1; Round <= Made.Count; ++Round)
    for (const std::size_t Program : RoundOrder(Made.Programs.size(), Random)) {
      const std::string& Folder = Made.Folders[Program];
      const std::string Name =
          (Folder.empty() ? "" : Folder + "/") + "run-" + std::to_string(Round) + ".txt";
      const std::string Path = Made.Directory + "/" + Name;
      const std::string Label = "run " + std::to_string(Round) + " of " +
                                std::to_string(Made.Count) +
                                (Folder.empty() ? "" : " of " + Folder);

      // A second's look at the processors before the run, while this
      // program sleeps: whatever is busy then is someone else.
      const MachineTime Quiet = ReadMachineTime();
      const auto QuietStart = std::chrono::steady_clock::now();
      // The stop check follows this second, so a stop requested during the pause is seen before
      // lockbench starts.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const MachineTime Before = ReadMachineTime();
      // Own time 0: nothing of this program's runs in this second, so all busy time belongs to
      // others.
      const RunShare Earlier = ShareOfOthers(Quiet, Before, 0, SecondsSince(QuietStart));
      RunEnd End;
      double Elapsed = 0;
      if (StopRequested()) {
        KeepNotes();
        std::fprintf(stderr,
                     "lockbench-report: record: interrupted before %s: %ld finished run%s kept "
                     "in %s\n",
                     Label.c_str(), Seen.Done, Seen.Done == 1 ? "" : "s", Made.Directory.c_str());
        return Interrupted;
      }
      // The quiet second ends with the Before reading, and that reading also opens the measurement
      // of the run; starting lockbench falls inside the measured interval.
      const Outcome Ended = RunOnce(Made.Programs[Program], Path, Label, &Seen, &End, &Elapsed);
      if (Ended == Outcome::Interrupted) {
        KeepNotes();
        std::fprintf(stderr,
                     "lockbench-report: record: interrupted in %s: %ld finished run%s kept in "
                     "%s; %s holds the stopped run's lines\n",
                     Label.c_str(), Seen.Done, Seen.Done == 1 ? "" : "s", Made.Directory.c_str(),
                     Name.c_str());
        return Interrupted;
      }
      // The reason has already been printed by RunOnce, so only the notes are kept.
      if (Ended == Outcome::Broken) {
        KeepNotes();
        return Failure;
      }
      if (Ended == Outcome::Failed) {
        KeepNotes();
        std::fprintf(stderr,
                     "lockbench-report: record: lockbench failed in %s (%s %lu); the recording "
                     "stops, %s keeps what it wrote\n",
                     Label.c_str(), End.Normal ? "exit status" : "signal", End.Status,
                     Path.c_str());
        return 1;
      }
      const MachineTime After = ReadMachineTime();
      // The run's own CPU time is taken out of the processors' busy time, leaving what others took
      // over Elapsed.
      const RunShare During = ShareOfOthers(Before, After, End.OwnCpuTime, Elapsed);
      Notes += Name + ": " + QuietNote(Earlier, During, After.Processors) + "\n";
      // The warning adds steal to the share of others, so it reports the total that others took.
      if (Disturbed(During))
        std::fprintf(stderr,
                     "lockbench-report: record: %s was disturbed: others took %s of its "
                     "processors while it ran\n",
                     Label.c_str(), Percent(During.Others + During.Steal).c_str());
      // The notes are written before the run is counted as done, so a write failure stops the
      // recording with this run not counted.
      if (!KeepNotes()) {
        std::fprintf(stderr, "lockbench-report: record: cannot write %s/runs.txt\n",
                     Made.Directory.c_str());
        return Failure;
      }
      ++Seen.Done;
      Seen.Spent += Elapsed;
      std::fprintf(stderr, "%s done in %s\n", Label.c_str(), Clock(Elapsed).c_str());
    }
  return 0;
}
