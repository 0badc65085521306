// lockbench-report record: runs lockbench repeatedly, keeps each report as it
// is written, and notes the machine and how quiet it was during each run.
#include "report/Record.h"

#include "report/RecordPlatform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

const char* const RecordHelp =
    "usage: lockbench-report record -n N -o DIR [--lockbench PATH]\n"
    "Runs lockbench N times, one run after the other, and keeps in DIR (created if need\n"
    "be; it must not hold a recording already):\n"
    "  run-1.txt ... run-N.txt  each report as lockbench wrote it, line by line as it ran\n"
    "  machine.txt              the machine and the build, as 'key: value' lines\n"
    "  runs.txt                 per run: the load before it and the share of the machine\n"
    "                           that other processes took while it ran; above 5 % the run\n"
    "                           is marked disturbed, and record says so at once\n"
    "The lockbench run is the one beside lockbench-report, or PATH. Progress goes to\n"
    "standard error. Exit status: 0 when every run completed; 1 when a run of lockbench\n"
    "failed (the recording stops; what was written is kept); 2 on bad usage or when\n"
    "lockbench cannot be started; 130 when interrupted (Ctrl-C, SIGINT or SIGTERM: the\n"
    "finished runs are kept, and the stopped run's file reads as an incomplete run).\n";

namespace {

constexpr int Failure = 2;
constexpr int Interrupted = 130;
constexpr double DisturbedShare = 0.05;

int UsageError(const std::string& Message) {
  std::fprintf(stderr, "lockbench-report: record: %s\n%s", Message.c_str(), RecordHelp);
  return Failure;
}

std::string ReadWhole(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::ostringstream Content;
  Content << Stream.rdbuf();
  return Content.str();
}

bool WriteText(const std::string& Path, const std::string& Text) {
  std::ofstream Stream(Path, std::ios::binary);
  Stream << Text;
  Stream.flush();
  return static_cast<bool>(Stream);
}

std::string MachineFacts(const std::string& Lockbench) {
  std::vector<std::pair<std::string, std::string>> Facts = PlatformMachineFacts();
  Facts.emplace_back("lockbench", Lockbench);
#if defined(__clang__)
  const std::string Compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
  const std::string Compiler = "GCC " __VERSION__;
#elif defined(_MSC_VER)
  const std::string Compiler = "MSVC " + std::to_string(_MSC_FULL_VER);
#else
  const std::string Compiler = "an unknown compiler";
#endif
  Facts.emplace_back("lockbench_build",
                     "version " LOCKBENCH_VERSION ", " + Compiler +
                         ", " LOCKBENCH_BUILD_TYPE
                         " (of this lockbench-report; a lockbench built with it matches)");
  std::string Text;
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
  std::fprintf(stderr, "\r%s%*s\r%s", Text.c_str(),
               static_cast<int>(*Shown > Text.size() ? *Shown - Text.size() : 0), "", Text.c_str());
  *Shown = Text.size();
}

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

} // namespace

int RunRecord(const std::vector<std::string>& Arguments) {
  long Count = 0;
  std::string Directory, Lockbench;
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    const bool HasValue = Index + 1 < Arguments.size() && !Arguments[Index + 1].empty();
    if (Argument == "-n" && HasValue) {
      const std::string& Text = Arguments[++Index];
      if (Text.find_first_not_of("0123456789") != std::string::npos || Text.size() > 4)
        return UsageError("-n takes a number of runs from 1 to 9999");
      Count = std::stol(Text);
    } else if (Argument == "-o" && HasValue) {
      Directory = Arguments[++Index];
    } else if (Argument == "--lockbench" && HasValue) {
      Lockbench = Arguments[++Index];
    } else {
      return UsageError("unexpected argument '" + Argument + "'");
    }
  }
  if (Count < 1)
    return UsageError("-n N is required, N from 1 to 9999");
  if (Directory.empty())
    return UsageError("-o DIR is required");
  if (Lockbench.empty())
    Lockbench = DefaultLockbench();
  std::string Reason;
  if (!CanRun(Lockbench, &Reason)) {
    std::fprintf(stderr,
                 "lockbench-report: record: cannot run %s: %s (name one with --lockbench)\n",
                 Lockbench.c_str(), Reason.c_str());
    return Failure;
  }
  std::error_code Error;
  std::filesystem::create_directory(Directory, Error);
  if (Error) {
    std::fprintf(stderr, "lockbench-report: record: cannot create %s: %s\n", Directory.c_str(),
                 Error.message().c_str());
    return Failure;
  }
  if (std::filesystem::exists(std::filesystem::path(Directory) / "run-1.txt", Error)) {
    std::fprintf(stderr, "lockbench-report: record: %s holds a recording already\n",
                 Directory.c_str());
    return Failure;
  }
  if (!WriteText(Directory + "/machine.txt", MachineFacts(Lockbench))) {
    std::fprintf(stderr, "lockbench-report: record: cannot write %s/machine.txt\n",
                 Directory.c_str());
    return Failure;
  }

  CatchStopRequests();
  const bool Terminal = StandardErrorIsTerminal();
  const int Processors = std::max(1, ProcessorCount());
  std::string Notes;
  double Spent = 0;

  for (long Run = 1; Run <= Count; ++Run) {
    const std::string Name = "run-" + std::to_string(Run) + ".txt";
    const std::string Path = Directory + "/" + Name;
    const std::string Load = LoadAverage();
    const MachineTime Before = ReadMachineTime();
    const auto Start = std::chrono::steady_clock::now();

    LockbenchRun* Child = StartLockbench(Lockbench, Path, &Reason);
    if (Child == nullptr) {
      std::fprintf(stderr, "lockbench-report: record: cannot start %s: %s\n", Lockbench.c_str(),
                   Reason.c_str());
      return Failure;
    }
    RunEnd End;
    bool Forwarded = false;
    std::size_t Shown = 0;
    for (;;) {
      if (!PollLockbench(Child, &End, &Reason)) {
        std::fprintf(stderr, "lockbench-report: record: cannot wait for lockbench: %s\n",
                     Reason.c_str());
        return Failure;
      }
      if (End.Finished)
        break;
      if (StopRequested() && !Forwarded) {
        StopLockbench(Child);
        Forwarded = true;
      }
      if (Terminal) {
        const double Elapsed = SecondsSince(Start);
        const std::string Left =
            Run > 1 ? "about " + Clock(Spent / (Run - 1) * (Count - Run + 1) - Elapsed) + " left"
                    : "time left known after the first run";
        ShowProgress("run " + std::to_string(Run) + " of " + std::to_string(Count) + ": " +
                         Position(ReadWhole(Path)) + ", " + Clock(Spent + Elapsed) + " spent, " +
                         Left,
                     &Shown);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const double Elapsed = SecondsSince(Start);
    Spent += Elapsed;
    if (Terminal)
      ShowProgress("", &Shown);

    if (StopRequested()) {
      std::fprintf(stderr,
                   "lockbench-report: record: interrupted in run %ld: %ld finished run%s kept in "
                   "%s; %s holds the stopped run's lines\n",
                   Run, Run - 1, Run == 2 ? "" : "s", Directory.c_str(), Name.c_str());
      WriteText(Directory + "/runs.txt", Notes);
      return Interrupted;
    }
    if (!End.Normal || End.Status != 0) {
      WriteText(Directory + "/runs.txt", Notes);
      std::fprintf(stderr,
                   "lockbench-report: record: lockbench failed in run %ld (%s %lu); the recording "
                   "stops, %s keeps what it wrote\n",
                   Run, End.Normal ? "exit status" : "signal", End.Status, Path.c_str());
      return 1;
    }

    // What the machine did beside lockbench: all processors' busy time less
    // lockbench's own CPU time, over the time the machine had.
    const MachineTime After = ReadMachineTime();
    std::string Note = Name + ": load " + (Load.empty() ? "unknown" : Load) + " before";
    if (Before.Known && After.Known && Elapsed > 0) {
      const double Others =
          std::max(0.0, (After.Busy - Before.Busy - End.OwnCpuTime) / (Elapsed * Processors));
      char Share[96];
      std::snprintf(Share, sizeof Share, "; other processes took %.1f %% of the machine: %s",
                    Others * 100, Others > DisturbedShare ? "disturbed" : "quiet");
      Note += Share;
      if (Others > DisturbedShare)
        std::fprintf(stderr,
                     "lockbench-report: record: run %ld was disturbed: other processes took "
                     "%.1f %% of the machine while it ran\n",
                     Run, Others * 100);
    } else {
      Note += "; the machine's CPU time is unknown here";
    }
    Notes += Note + "\n";
    if (!WriteText(Directory + "/runs.txt", Notes)) {
      std::fprintf(stderr, "lockbench-report: record: cannot write %s/runs.txt\n",
                   Directory.c_str());
      return Failure;
    }
    std::fprintf(stderr, "run %ld of %ld done in %s\n", Run, Count, Clock(Elapsed).c_str());
  }
  return 0;
}
