/*
 * Records N consecutive runs of one lockbench on a system that has /proc, starting each run with
 * posix_spawn and sending its standard output into run-K.txt. The parent polls the child with
 * wait4 every 250 ms, redraws a progress line, and passes SIGINT or SIGTERM on to the child
 * through the signal number stored by OnStop. After each run, the busy jiffies from /proc/stat,
 * minus the child's user and system time from rusage, give the share of the machine that other
 * processes took, which goes into runs.txt. machine.txt is written once, before the first run,
 * from /proc, /sys, uname and confstr.
 */
#include "report/Record.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

extern char** environ;

// Printed after every usage error by UsageError; the statuses and files it names are the ones
// RunRecord produces.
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
    "lockbench cannot be started; 130 when interrupted (SIGINT or SIGTERM: the finished\n"
    "runs are kept, and the stopped run's file reads as an incomplete run).\n";

namespace {

constexpr int Failure = 2;
constexpr int Interrupted = 130;
// The 5 % limit from the help text; a share above it, not equal to it, is marked disturbed.
constexpr double DisturbedShare = 0.05;

// Holds the number of the signal received, so the main loop can pass the same signal on to
// lockbench with kill. volatile sig_atomic_t makes the handler's store visible to that loop.
volatile std::sig_atomic_t StopSignal = 0;

// Only stores the number, which is all a handler may safely do here; the main loop acts on it.
void OnStop(int Signal) {
  StopSignal = Signal;
}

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

// The value of the first "Key<spaces>: value" line in Text.
std::string Field(const std::string& Text, const std::string& Key) {
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    if (Line.rfind(Key, 0) != 0)
      continue;
    const std::size_t Colon = Line.find(':');
    // The key must start the line, with only spaces or tabs between it and the colon. Key "cpu"
    // therefore skips "cpu MHz\t: 2000", and "MemTotal:   16318612 kB" gives "16318612 kB". Only
    // the first match counts, so cpuinfo yields the first processor's value.
    if (Colon == std::string::npos || Line.find_first_not_of(" \t", Key.size()) != Colon)
      continue;
    const std::size_t Start = Line.find_first_not_of(" \t", Colon + 1);
    return Start == std::string::npos ? "" : Line.substr(Start);
  }
  return "";
}

// Only trailing newlines and spaces are removed; the start of the text is kept.
std::string Trimmed(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' '))
    Text.pop_back();
  return Text;
}

std::string OrUnknown(const std::string& Text) {
  return Text.empty() ? "unknown" : Text;
}

// Counts distinct (physical id, core id) pairs, because core ids repeat across packages and
// hyperthreads repeat a core. Two packages of 4 cores with two threads each list 16 processors but
// 8 pairs, giving "8". Each processor block gives its physical id before its core id.
std::string PhysicalCores(const std::string& CpuInfo) {
  std::set<std::pair<std::string, std::string>> Cores;
  std::string Package;
  std::istringstream Lines(CpuInfo);
  for (std::string Line; std::getline(Lines, Line);) {
    const std::size_t Colon = Line.find(':');
    if (Colon == std::string::npos)
      continue;
    // Skips the ": " after the colon; min keeps substr in range when the colon ends the line.
    const std::string Value = Line.substr(std::min(Line.size(), Colon + 2));
    if (Line.rfind("physical id", 0) == 0)
      Package = Value;
    else if (Line.rfind("core id", 0) == 0)
      Cores.emplace(Package, Value);
  }
  return Cores.empty() ? "unknown" : std::to_string(Cores.size());
}

std::string MachineFacts(const std::string& Lockbench) {
  const std::string CpuInfo = ReadWhole("/proc/cpuinfo");
  std::string Facts;
  const auto Add = [&Facts](const std::string& Key, const std::string& Value) {
    std::string Clean = Value;
    std::replace(Clean.begin(), Clean.end(), '\n', ' ');
    Facts += Key + ": " + OrUnknown(Clean) + "\n";
  };
  char Date[64];
  const time_t Now = time(nullptr);
  struct tm Local {};
  // An ISO-style local time with its UTC offset; if time conversion fails, the date is written as
  // unknown.
  if (localtime_r(&Now, &Local) != nullptr &&
      strftime(Date, sizeof Date, "%Y-%m-%dT%H:%M:%S%z", &Local) > 0)
    Add("date", Date);
  else
    Add("date", "");
  Add("cpu", Field(CpuInfo, "model name"));
  Add("logical_cpus", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
  Add("physical_cores", PhysicalCores(CpuInfo));
  Add("memory", Field(ReadWhole("/proc/meminfo"), "MemTotal"));
  // os-release writes PRETTY_NAME="..." with '=' rather than ':'.
  const std::string Release = ReadWhole("/etc/os-release");
  const std::size_t Pretty = Release.find("PRETTY_NAME=");
  std::string OsName;
  if (Pretty != std::string::npos) {
    // Takes the text from after "PRETTY_NAME=" to the end of that line and removes the quotes. If
    // it is the file's last line with no newline, find returns npos and substr takes the rest.
    OsName = Release.substr(Pretty + 12, Release.find('\n', Pretty) - Pretty - 12);
    OsName.erase(std::remove(OsName.begin(), OsName.end(), '"'), OsName.end());
  }
  Add("os", OsName);
  struct utsname System {};
  if (uname(&System) == 0)
    Add("kernel", std::string(System.sysname) + " " + System.release + " " + System.version + " " +
                      System.machine);
  else
    Add("kernel", "");
  char Library[128] = "";
  // confstr returns the size needed, including the terminating null: 0 means no value here, and a
  // size over 128 means a cut-off string, so both give unknown.
  const std::size_t Length = confstr(_CS_GNU_LIBC_VERSION, Library, sizeof Library);
  Add("libc", Length > 0 && Length <= sizeof Library ? Library : "");
  // The flag " hypervisor" in cpuinfo marks a virtual machine; the DMI product name, when
  // readable, is added to it.
  const bool Hypervisor = CpuInfo.find(" hypervisor") != std::string::npos;
  const std::string Product = Trimmed(ReadWhole("/sys/class/dmi/id/product_name"));
  Add("virtualisation",
      Hypervisor ? "yes (hypervisor" + (Product.empty() ? "" : ": " + Product) + ")" : "none seen");
  const std::string Governor =
      Trimmed(ReadWhole("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor"));
  Add("governor", Governor.empty() ? "none (no cpufreq)" : Governor);
  Add("lockbench", Lockbench);
#if defined(__clang__)
  const std::string Compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
  const std::string Compiler = "GCC " __VERSION__;
#else
  const std::string Compiler = "";
#endif
  Add("lockbench_build", "version " LOCKBENCH_VERSION ", " + Compiler +
                             ", " LOCKBENCH_BUILD_TYPE
                             " (of this lockbench-report; a lockbench built with it matches)");
  return Facts;
}

// Busy is the sum over all processors from the aggregate "cpu" line of /proc/stat, so it grows up
// to Processors × ticks per second.
struct CpuTimes {
  unsigned long long Busy = 0; // jiffies, all processors
  bool Known = false;
};

CpuTimes ReadCpuTimes() {
  CpuTimes Times;
  std::istringstream Line(ReadWhole("/proc/stat"));
  std::string Label;
  Line >> Label;
  if (Label != "cpu")
    return Times;
  unsigned long long Value = 0, Total = 0, Idle = 0;
  // The first eight fields are user, nice, system, idle, iowait, irq, softirq and steal. Busy time
  // leaves out idle and iowait, so steal counts as busy.
  for (int Field = 0; Field < 8 && Line >> Value; ++Field) {
    Total += Value;
    if (Field == 3 || Field == 4) // idle, iowait
      Idle += Value;
  }
  Times.Busy = Total - Idle;
  Times.Known = true;
  return Times;
}

// A negative nanosecond difference subtracts from the seconds. From 5.9 s to 7.1 s gives 2 +
// (−0.8) = 1.2 s.
double Seconds(const timespec& From, const timespec& To) {
  return static_cast<double>(To.tv_sec - From.tv_sec) +
         static_cast<double>(To.tv_nsec - From.tv_nsec) / 1e9;
}

std::string Clock(double Seconds) {
  const auto Total = static_cast<long>(Seconds + 0.5);
  char Text[32];
  std::snprintf(Text, sizeof Text, "%ld:%02ld", Total / 60, Total % 60);
  return Text;
}

// Where the run is: the last line lockbench wrote.
std::string Position(const std::string& Report) {
  // Keeps the latest BufferSize line and the thread count after it, so "BufferSize=4096" followed
  // by "NumThread=3\tX" gives "BufferSize=4096, 3/8 done".
  std::string Size = "?", Threads = "0";
  std::istringstream Lines(Report);
  for (std::string Line; std::getline(Lines, Line);) {
    if (Line.rfind("BufferSize=", 0) == 0) {
      Size = Line.substr(11);
      Threads = "0";
    } else if (Line.rfind("NumThread=", 0) == 0) {
      Threads = Line.substr(10, Line.find('\t') - 10);
    }
  }
  return "BufferSize=" + Size + ", " + Threads + "/8 done";
}

// Rewrites the whole file on each call; false when the open, the write or the flush failed.
bool WriteText(const std::string& Path, const std::string& Text) {
  std::ofstream Stream(Path, std::ios::binary);
  Stream << Text;
  Stream.flush();
  return static_cast<bool>(Stream);
}

} // namespace

int RunRecord(const std::vector<std::string>& Arguments) {
  long Count = 0;
  std::string Directory, Lockbench;
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    // A flag takes a value only when a non-empty argument follows; a repeated flag overrides the
    // earlier value.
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
  if (Lockbench.empty()) {
    char Self[4096];
    // readlink does not add a terminating null, so the returned Length sets the string's size.
    const ssize_t Length = readlink("/proc/self/exe", Self, sizeof Self - 1);
    std::string Own = Length > 0 ? std::string(Self, static_cast<std::size_t>(Length)) : "";
    // If readlink failed, Own is empty, rfind returns npos, and npos + 1 wraps to 0, leaving plain
    // "lockbench", a path relative to the current directory.
    Lockbench = Own.substr(0, Own.rfind('/') + 1) + "lockbench";
  }
  if (access(Lockbench.c_str(), X_OK) != 0) {
    std::fprintf(stderr,
                 "lockbench-report: record: cannot run %s: %s (name one with --lockbench)\n",
                 Lockbench.c_str(), std::strerror(errno));
    return Failure;
  }
  // An existing directory is accepted; only run-1.txt, checked next, marks an earlier recording,
  // so other files in DIR are left alone.
  if (mkdir(Directory.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "lockbench-report: record: cannot create %s: %s\n", Directory.c_str(),
                 std::strerror(errno));
    return Failure;
  }
  if (access((Directory + "/run-1.txt").c_str(), F_OK) == 0) {
    std::fprintf(stderr, "lockbench-report: record: %s holds a recording already\n",
                 Directory.c_str());
    return Failure;
  }
  if (!WriteText(Directory + "/machine.txt", MachineFacts(Lockbench))) {
    std::fprintf(stderr, "lockbench-report: record: cannot write %s/machine.txt\n",
                 Directory.c_str());
    return Failure;
  }

  // The handlers are installed only after setup, so an interrupt before this point ends the
  // process the usual way.
  struct sigaction Stop {};
  Stop.sa_handler = OnStop;
  sigaction(SIGINT, &Stop, nullptr);
  sigaction(SIGTERM, &Stop, nullptr);
  const bool Terminal = isatty(STDERR_FILENO) == 1;
  // Both are at least 1, so the share below never divides by zero when sysconf fails.
  const long Processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
  const long TicksPerSecond = std::max(1L, sysconf(_SC_CLK_TCK));
  std::string Notes;
  double Spent = 0;

  for (long Run = 1; Run <= Count; ++Run) {
    const std::string Name = "run-" + std::to_string(Run) + ".txt";
    const std::string Path = Directory + "/" + Name;
    // The first four characters of /proc/loadavg are the one-minute load, for example "0.42" from
    // "0.42 0.35 0.30 1/523 4242".
    const std::string Load = Trimmed(ReadWhole("/proc/loadavg")).substr(0, 4);
    const CpuTimes Before = ReadCpuTimes();
    timespec Start{}, Now{};
    clock_gettime(CLOCK_MONOTONIC, &Start);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // Standard input comes from /dev/null, and standard output goes to the run file, created or
    // truncated with mode 0666 less the umask.
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, Path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // argv needs a char*, so the path is copied into a mutable, null-terminated buffer.
    std::vector<char> Program(Lockbench.begin(), Lockbench.end());
    Program.push_back('\0');
    char* Argv[] = {Program.data(), nullptr};
    pid_t Child = 0;
    // posix_spawn uses the path as given, without a PATH search, and returns its error instead of
    // setting errno.
    const int Error = posix_spawn(&Child, Program.data(), &Actions, nullptr, Argv, environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0) {
      std::fprintf(stderr, "lockbench-report: record: cannot start %s: %s\n", Lockbench.c_str(),
                   std::strerror(Error));
      return Failure;
    }

    int Status = 0;
    struct rusage Usage {};
    bool Forwarded = false;
    for (;;) {
      // With WNOHANG, wait4 returns 0 while the child runs; once it returns Child, Status and
      // Usage hold the child's end and its resource use.
      const pid_t Done = wait4(Child, &Status, WNOHANG, &Usage);
      if (Done == Child)
        break;
      // EINTR is expected, since the handlers installed above can interrupt the call; any other
      // error ends the recording.
      if (Done < 0 && errno != EINTR) {
        std::fprintf(stderr, "lockbench-report: record: cannot wait for lockbench: %s\n",
                     std::strerror(errno));
        return Failure;
      }
      // The child gets the very signal that was received, and only once.
      if (StopSignal != 0 && !Forwarded) {
        kill(Child, StopSignal);
        Forwarded = true;
      }
      clock_gettime(CLOCK_MONOTONIC, &Now);
      if (Terminal) {
        const double Elapsed = Seconds(Start, Now);
        const std::string Left =
            Run > 1 ? "about " + Clock(Spent / (Run - 1) * (Count - Run + 1) - Elapsed) + " left"
                    : "time left known after the first run";
        // "\033[K" clears the rest of the line after the carriage return. The estimate is the
        // average finished run times the runs left, less the current elapsed time: with Count 10,
        // Run 4 and Spent 300, it is 100 × 7 − Elapsed.
        std::fprintf(stderr, "\r\033[Krun %ld of %ld: %s, %s spent, %s", Run, Count,
                     Position(ReadWhole(Path)).c_str(), Clock(Spent + Elapsed).c_str(),
                     Left.c_str());
      }
      const timespec Pause{0, 250000000};
      nanosleep(&Pause, nullptr);
    }
    clock_gettime(CLOCK_MONOTONIC, &Now);
    const double Elapsed = Seconds(Start, Now);
    Spent += Elapsed;
    if (Terminal)
      std::fprintf(stderr, "\r\033[K");

    // Checked before the exit status, because a forwarded signal usually ends lockbench by that
    // signal, which would otherwise be reported as a failed run.
    if (StopSignal != 0) {
      std::fprintf(stderr,
                   "lockbench-report: record: interrupted in run %ld: %ld finished run%s kept in "
                   "%s; %s holds the stopped run's lines\n",
                   Run, Run - 1, Run == 2 ? "" : "s", Directory.c_str(), Name.c_str());
      WriteText(Directory + "/runs.txt", Notes);
      return Interrupted;
    }
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
      WriteText(Directory + "/runs.txt", Notes);
      std::fprintf(stderr,
                   "lockbench-report: record: lockbench failed in run %ld (%s %d); the recording "
                   "stops, %s keeps what it wrote\n",
                   Run, WIFEXITED(Status) ? "exit status" : "signal",
                   WIFEXITED(Status) ? WEXITSTATUS(Status) : WTERMSIG(Status), Path.c_str());
      return 1;
    }

    // What the machine did beside lockbench: all processors' busy time less
    // lockbench's own CPU time, over the time the machine had.
    const CpuTimes After = ReadCpuTimes();
    // The child's user plus system CPU time from rusage, in seconds.
    const double Own = static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
                       static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
    std::string Note = Name + ": load " + (Load.empty() ? "unknown" : Load) + " before";
    if (Before.Known && After.Known && Elapsed > 0) {
      // Busy jiffies divided by ticks per second gives processor-seconds across all processors.
      const double Busy = static_cast<double>(After.Busy - Before.Busy) / TicksPerSecond;
      // The share of all processors over the run's time, clamped at 0. With 8 processors for 10 s
      // (80 processor-seconds), Busy 70 and Own 64 give 6 / 80 = 7.5 %, which is disturbed.
      const double Others = std::max(0.0, (Busy - Own) / (Elapsed * Processors));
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
    // runs.txt is rewritten after every run, so it stays current if a later run fails or is
    // interrupted.
    if (!WriteText(Directory + "/runs.txt", Notes)) {
      std::fprintf(stderr, "lockbench-report: record: cannot write %s/runs.txt\n",
                   Directory.c_str());
      return Failure;
    }
    std::fprintf(stderr, "run %ld of %ld done in %s\n", Run, Count, Clock(Elapsed).c_str());
  }
  return 0;
}
