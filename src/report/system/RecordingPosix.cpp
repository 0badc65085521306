// Recording runs on POSIX systems: fork, exec and wait4 for lockbench, in a
// process group of its own that stop requests are passed to; /proc for the
// machine's CPU time and facts (Linux; elsewhere they read as unknown).
#include "report/system/Recording.h"

#include "report/system/Files.h"

#include <fcntl.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <sys/prctl.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

extern char** environ;

struct LockbenchRun {
  pid_t Child;
  int Watch; // an inotify descriptor woken by writes to the report, or -1
  int Ended; // a descriptor readable once the child has ended, or -1
};

namespace {

volatile std::sig_atomic_t StopSignal = 0;
volatile std::sig_atomic_t StopCount = 0;

void OnStop(int Signal) {
  StopSignal = Signal;
  StopCount = StopCount + 1;
}

// A system file such as /proc/stat: empty when it cannot be read.
std::string ReadWhole(const std::string& Path) {
  return ReadRegularFile(Path, 1 << 20).Bytes;
}

// The value of the first "Key<spaces>: value" line in Text.
std::string Field(const std::string& Text, const std::string& Key) {
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    if (Line.rfind(Key, 0) != 0)
      continue;
    const std::size_t Colon = Line.find(':');
    if (Colon == std::string::npos || Line.find_first_not_of(" \t", Key.size()) != Colon)
      continue;
    const std::size_t Start = Line.find_first_not_of(" \t", Colon + 1);
    return Start == std::string::npos ? "" : Line.substr(Start);
  }
  return "";
}

std::string Trimmed(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' '))
    Text.pop_back();
  return Text;
}

std::string PhysicalCores(const std::string& CpuInfo) {
  std::set<std::pair<std::string, std::string>> Cores;
  std::string Package;
  std::istringstream Lines(CpuInfo);
  for (std::string Line; std::getline(Lines, Line);) {
    const std::size_t Colon = Line.find(':');
    if (Colon == std::string::npos)
      continue;
    const std::string Value = Line.substr(std::min(Line.size(), Colon + 2));
    if (Line.rfind("physical id", 0) == 0)
      Package = Value;
    else if (Line.rfind("core id", 0) == 0)
      Cores.emplace(Package, Value);
  }
  return Cores.empty() ? "unknown" : std::to_string(Cores.size());
}

// The first processor's caches from sysfs, as Google Benchmark reads them:
// "Data 1 32768 1; Instruction 1 32768 1; Unified 2 1048576 1; ..."
std::string Caches() {
  std::string Text;
  for (int Index = 0; Index < 16; ++Index) {
    const std::string Directory =
        "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(Index) + "/";
    const std::string Type = Trimmed(ReadWhole(Directory + "type"));
    if (Type.empty())
      break;
    const std::string Level = Trimmed(ReadWhole(Directory + "level"));
    const std::string Size = Trimmed(ReadWhole(Directory + "size"));
    const long Kibibytes = std::atol(Size.c_str());
    const long Bytes = Size.find('M') != std::string::npos   ? Kibibytes * 1024 * 1024
                       : Size.find('K') != std::string::npos ? Kibibytes * 1024
                                                             : Kibibytes;
    // The processors sharing it: "0-1" or "0,2": count the list's members.
    const std::string Shared = Trimmed(ReadWhole(Directory + "shared_cpu_list"));
    int Sharing = 0;
    for (std::size_t Start = 0; Start < Shared.size();) {
      std::size_t End = Shared.find(',', Start);
      if (End == std::string::npos)
        End = Shared.size();
      const std::string Part = Shared.substr(Start, End - Start);
      const std::size_t Dash = Part.find('-');
      Sharing += Dash == std::string::npos
                     ? 1
                     : std::atoi(Part.c_str() + Dash + 1) - std::atoi(Part.c_str()) + 1;
      Start = End + 1;
    }
    Text += (Text.empty() ? "" : "; ") + Type + " " + Level + " " + std::to_string(Bytes) + " " +
            std::to_string(Sharing);
  }
  return Text;
}

} // namespace

std::string DefaultLockbench() {
  char Self[4096];
  const ssize_t Length = readlink("/proc/self/exe", Self, sizeof Self - 1);
  const std::string Own = Length > 0 ? std::string(Self, static_cast<std::size_t>(Length)) : "";
  return Own.substr(0, Own.rfind('/') + 1) + "lockbench";
}

bool CanRun(const std::string& Path, std::string* Reason) {
  struct stat Status {};
  if (stat(Path.c_str(), &Status) != 0 || access(Path.c_str(), X_OK) != 0) {
    *Reason = std::strerror(errno);
    return false;
  }
  // A directory passes access(X_OK), and would fail only once started.
  if (!S_ISREG(Status.st_mode)) {
    *Reason = "not a regular file";
    return false;
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> PlatformMachineFacts() {
  const std::string CpuInfo = ReadWhole("/proc/cpuinfo");
  std::vector<std::pair<std::string, std::string>> Facts;
  char Date[64] = "";
  const time_t Now = time(nullptr);
  struct tm Local {};
  if (localtime_r(&Now, &Local) == nullptr ||
      strftime(Date, sizeof Date, "%Y-%m-%dT%H:%M:%S%z", &Local) == 0)
    Date[0] = '\0';
  Facts.emplace_back("date", Date);
  Facts.emplace_back("cpu", Field(CpuInfo, "model name"));
  Facts.emplace_back("logical_cpus", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
  Facts.emplace_back("physical_cores", PhysicalCores(CpuInfo));
  Facts.emplace_back("memory", Field(ReadWhole("/proc/meminfo"), "MemTotal"));
  // os-release writes PRETTY_NAME="..." with '=' rather than ':'.
  const std::string Release = ReadWhole("/etc/os-release");
  const std::size_t Pretty = Release.find("PRETTY_NAME=");
  std::string OsName;
  if (Pretty != std::string::npos) {
    OsName = Release.substr(Pretty + 12, Release.find('\n', Pretty) - Pretty - 12);
    OsName.erase(std::remove(OsName.begin(), OsName.end(), '"'), OsName.end());
  }
  Facts.emplace_back("os", OsName);
  struct utsname System {};
  Facts.emplace_back("kernel", uname(&System) == 0
                                   ? std::string(System.sysname) + " " + System.release + " " +
                                         System.version + " " + System.machine
                                   : "");
  char Library[128] = "";
  const std::size_t Length = confstr(_CS_GNU_LIBC_VERSION, Library, sizeof Library);
  Facts.emplace_back("libc", Length > 0 && Length <= sizeof Library ? Library : "");
  const bool Hypervisor = CpuInfo.find(" hypervisor") != std::string::npos;
  const std::string Product = Trimmed(ReadWhole("/sys/class/dmi/id/product_name"));
  Facts.emplace_back("virtualisation",
                     Hypervisor ? "yes (hypervisor" + (Product.empty() ? "" : ": " + Product) + ")"
                                : "none seen");
  const std::string Governor =
      Trimmed(ReadWhole("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor"));
  Facts.emplace_back("governor", Governor.empty() ? "none (no cpufreq)" : Governor);
  char Host[256] = "";
  Facts.emplace_back("host_name", gethostname(Host, sizeof Host - 1) == 0 ? Host : "");
  const std::string Mhz = Field(CpuInfo, "cpu MHz");
  Facts.emplace_back("mhz_per_cpu", Mhz.empty() ? "" : std::to_string(std::atol(Mhz.c_str())));
  Facts.emplace_back("caches", Caches());
  const std::string Load = Trimmed(ReadWhole("/proc/loadavg"));
  Facts.emplace_back("load_avg",
                     Load.substr(0, Load.find(' ', Load.find(' ', Load.find(' ') + 1) + 1)));
  return Facts;
}

MachineTime ReadMachineTime() {
  MachineTime Time;
  cpu_set_t Allowed;
  CPU_ZERO(&Allowed);
  const bool Affinity = sched_getaffinity(0, sizeof Allowed, &Allowed) == 0;
  std::istringstream Lines(ReadWhole("/proc/stat"));
  unsigned long long Busy = 0, Steal = 0;
  for (std::string Line; std::getline(Lines, Line);) {
    // Per processor: cpu<N> user nice system idle iowait irq softirq steal ...
    unsigned Number = 0;
    // "cpu " with no number is the sum of them all, which %u would read past.
    if (Line.rfind("cpu", 0) != 0 || Line.size() < 4 ||
        !std::isdigit(static_cast<unsigned char>(Line[3])) ||
        std::sscanf(Line.c_str(), "cpu%u ", &Number) != 1)
      continue;
    if (Affinity && (Number >= CPU_SETSIZE || !CPU_ISSET(Number, &Allowed)))
      continue;
    std::istringstream Fields(Line.substr(Line.find(' ')));
    unsigned long long Value[8] = {};
    int Read = 0;
    while (Read < 8 && Fields >> Value[Read])
      ++Read;
    if (Read < 7)
      return MachineTime();
    Busy += Value[0] + Value[1] + Value[2] + Value[5] + Value[6];
    Steal += Value[7];
    Time.StealKnown = Read == 8;
    ++Time.Processors;
  }
  const double TicksPerSecond = static_cast<double>(std::max(1L, sysconf(_SC_CLK_TCK)));
  Time.Busy = static_cast<double>(Busy) / TicksPerSecond;
  Time.Steal = static_cast<double>(Steal) / TicksPerSecond;
  Time.Known = Time.Processors > 0;
  return Time;
}

std::vector<std::pair<std::string, std::string>> PlatformRunLimits() {
  std::string Allowed = "unknown";
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
    Allowed.clear();
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
      if (CPU_ISSET(Cpu, &Set))
        Allowed += (Allowed.empty() ? "" : ",") + std::to_string(Cpu);
    Allowed += " (" + std::to_string(CPU_COUNT(&Set)) + " of " +
               std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " online)";
  }
  // cgroup v2: "0::/path" in /proc/self/cgroup; cpu.max holds "max PERIOD"
  // or "QUOTA PERIOD" in microseconds.
  std::string Quota = "unknown (no cgroup v2 cpu.max)";
  const std::string Groups = ReadWhole("/proc/self/cgroup");
  const std::size_t Unified = Groups.find("0::");
  if (Unified != std::string::npos) {
    const std::string Path =
        Trimmed(Groups.substr(Unified + 3, Groups.find('\n', Unified) - Unified - 3));
    const std::string Max = Trimmed(ReadWhole("/sys/fs/cgroup" + Path + "/cpu.max"));
    long long Limit = 0, Period = 0;
    if (Max.rfind("max", 0) == 0)
      Quota = "none";
    else if (std::sscanf(Max.c_str(), "%lld %lld", &Limit, &Period) == 2 && Period > 0) {
      char Text[96];
      std::snprintf(Text, sizeof Text, "%.2f CPUs (cgroup cpu.max %lld %lld)",
                    static_cast<double>(Limit) / static_cast<double>(Period), Limit, Period);
      Quota = Text;
    }
  }
  return {{"cpus_allowed", Allowed}, {"cpu_quota", Quota}};
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

void CatchStopRequests() {
  for (const int Signal : {SIGINT, SIGHUP, SIGTERM}) {
    struct sigaction Old {};
    if (Signal != SIGTERM && sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN)
      continue;
    struct sigaction Stop {};
    Stop.sa_handler = OnStop;
    sigaction(Signal, &Stop, nullptr);
  }
}

int StopRequests() {
  return StopCount;
}

namespace {

// In the child between fork and exec, so async-signal-safe calls only: the
// default response to the signals this process ignores or catches, a process
// group of its own (a stop reaches all it starts), death with this process
// however it dies (SIGKILL included: Linux's parent-death signal; elsewhere
// nothing does it), and the given input and output. Returns errno, or
// executes Argv.
int BecomeLockbench(pid_t Parent, int Input, int Output, char* const* Argv) {
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  for (const int Signal : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE})
    if (sigaction(Signal, &Default, nullptr) != 0)
      return errno;
  if (setpgid(0, 0) != 0)
    return errno;
#ifdef __linux__
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
    return errno;
#endif
  // Record may have died before the line above: then nobody would end this.
  if (getppid() != Parent)
    return ESRCH;
  if (dup2(Input, STDIN_FILENO) < 0 || dup2(Output, STDOUT_FILENO) < 0)
    return errno;
  sigset_t Empty;
  sigemptyset(&Empty);
  if (sigprocmask(SIG_SETMASK, &Empty, nullptr) != 0)
    return errno;
  execv(Argv[0], Argv);
  return errno;
}

// An inotify descriptor that wakes on every write to the file open as
// Output, or -1 where there is none: waiting then falls back to sleeping.
int WatchWrites(int Output) {
#ifdef __linux__
  const int Watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (Watch < 0)
    return -1;
  const std::string Path = "/proc/self/fd/" + std::to_string(Output);
  if (inotify_add_watch(Watch, Path.c_str(), IN_MODIFY) < 0) {
    close(Watch);
    return -1;
  }
  return Watch;
#else
  (void)Output;
  return -1;
#endif
}

// A descriptor that becomes readable when Child ends (Linux 5.3 on), so that
// a short run's end is seen at once; -1 where there is none, and the wait
// then ends at its bound instead.
int WatchEnd(pid_t Child) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  const long Descriptor = syscall(SYS_pidfd_open, Child, 0);
  if (Descriptor < 0)
    return -1;
  fcntl(static_cast<int>(Descriptor), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(Descriptor);
#else
  (void)Child;
  return -1;
#endif
}

void Unwatch(LockbenchRun* Run) {
  for (int* Descriptor : {&Run->Watch, &Run->Ended}) {
    if (*Descriptor >= 0)
      close(*Descriptor);
    *Descriptor = -1;
  }
}

// Whether the process group Group, its leader collected, still had members:
// they were sent SIGKILL, and are waited for a while to be gone.
bool EndGroup(pid_t Group) {
  if (kill(-Group, 0) != 0)
    return false;
  kill(-Group, SIGKILL);
  // A member that died stays until its new parent collects it; a parent
  // that never does must not hold record up.
  for (int Wait = 0; Wait < 1000 && kill(-Group, 0) == 0; ++Wait)
    usleep(1000);
  return true;
}

// Collects Child, whatever interrupts the wait.
void Collect(pid_t Child) {
  while (waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

} // namespace

LockbenchRun* StartLockbench(const std::string& Program, NewFile* OutputFile, std::string* Reason) {
  const int Output = static_cast<int>(NewFileHandle(OutputFile));
  // The child says on Failures why it could not become lockbench; a
  // successful exec closes it unwritten.
  int Failures[2] = {-1, -1};
  const int Input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int Error = Input < 0 || pipe2(Failures, O_CLOEXEC) != 0 ? errno : 0;
  std::vector<char> Name(Program.begin(), Program.end());
  Name.push_back('\0');
  char* const Argv[] = {Name.data(), nullptr};
  pid_t Child = -1;
  if (Error == 0) {
    // Blocked across fork, so that the child never runs this process's
    // handlers before it has put the defaults back.
    sigset_t All, Before;
    sigfillset(&All);
    const pid_t Parent = getpid();
    Error = pthread_sigmask(SIG_SETMASK, &All, &Before);
    if (Error == 0) {
      Child = fork();
      if (Child == 0) {
        const int Failure = BecomeLockbench(Parent, Input, Output, Argv);
        while (write(Failures[1], &Failure, sizeof Failure) < 0 && errno == EINTR) {
        }
        _exit(127);
      }
      Error = Child < 0 ? errno : 0;
      pthread_sigmask(SIG_SETMASK, &Before, nullptr);
    }
  }
  for (const int Descriptor : {Input, Failures[1]})
    if (Descriptor >= 0)
      close(Descriptor);
  if (Error == 0) {
    int Failure = 0;
    ssize_t Got;
    while ((Got = read(Failures[0], &Failure, sizeof Failure)) < 0 && errno == EINTR) {
    }
    if (Got != 0) {
      Error = Got < 0 ? errno : Failure;
      kill(Child, SIGKILL);
      Collect(Child);
    }
  }
  if (Failures[0] >= 0)
    close(Failures[0]);
  if (Error != 0) {
    *Reason = std::strerror(Error);
    return nullptr;
  }
  return new LockbenchRun{Child, WatchWrites(Output), WatchEnd(Child)};
}

bool PollLockbench(LockbenchRun* Run, RunEnd* End, std::string* Reason) {
  // Looked at first, not collected: while it is a zombie its process group
  // number cannot be reused, so what it started can still be ended.
  siginfo_t Seen{};
  int Looked;
  while ((Looked = waitid(P_PID, static_cast<id_t>(Run->Child), &Seen,
                          WEXITED | WNOHANG | WNOWAIT)) < 0 &&
         errno == EINTR) {
  }
  if (Looked < 0) {
    *Reason = std::strerror(errno);
    return false;
  }
  End->Finished = Seen.si_pid == Run->Child;
  if (!End->Finished)
    return true;
  // Its own threads' time, read while it is a zombie: wait4's adds that of
  // the processes it started and waited for, which no line's reading holds.
  double Own = 0;
  std::string Unread;
  const bool OwnKnown = ReadRunCpu(Run, &Own, &Unread);
  // Nothing it started outlives it: a process left writing would change the
  // report after it was judged. Ended while the zombie keeps the group's
  // number from being reused.
  kill(-Run->Child, SIGKILL);
  int Status = 0;
  struct rusage Usage {};
  pid_t Done;
  while ((Done = wait4(Run->Child, &Status, 0, &Usage)) < 0 && errno == EINTR) {
  }
  if (Done != Run->Child) {
    *Reason = std::strerror(errno);
    return false;
  }
  End->Normal = WIFEXITED(Status);
  End->Status = static_cast<unsigned long>(End->Normal ? WEXITSTATUS(Status) : WTERMSIG(Status));
  const double Total = static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
                       static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
  End->OwnCpuTime = OwnKnown ? std::min(Own, Total) : Total;
  End->ChildCpuTime = Total - End->OwnCpuTime;
  End->LeftBehind = EndGroup(Run->Child);
  Unwatch(Run);
  delete Run;
  return true;
}

void StopLockbench(LockbenchRun* Run, bool ForGood) {
  kill(-Run->Child, ForGood ? SIGKILL : StopSignal != 0 ? StopSignal : SIGTERM);
}

void AbandonLockbench(LockbenchRun* Run) {
  kill(-Run->Child, SIGKILL);
  Collect(Run->Child);
  Unwatch(Run);
  delete Run;
}

void WaitForOutput(LockbenchRun* Run, int Milliseconds) {
  if (Run->Watch < 0) {
    usleep(static_cast<useconds_t>(std::min(Milliseconds, 5)) * 1000);
    return;
  }
  struct pollfd Wanted[2] = {{Run->Watch, POLLIN, 0}, {Run->Ended, POLLIN, 0}};
  // Interrupted by a stop request, or failed: the caller looks again soon.
  if (poll(Wanted, Run->Ended >= 0 ? 2 : 1, Milliseconds) > 0 && (Wanted[0].revents & POLLIN)) {
    char Events[4096];
    while (read(Run->Watch, Events, sizeof Events) > 0) {
    }
  }
}

bool ReadRunCpu(LockbenchRun* Run, double* Seconds, std::string* Reason) {
  clockid_t Clock;
  struct timespec Used {};
  const int Error = clock_getcpuclockid(Run->Child, &Clock);
  if (Error != 0) {
    *Reason = "its processor-time clock: " + std::string(std::strerror(Error));
    return false;
  }
  if (clock_gettime(Clock, &Used) != 0) {
    *Reason = "its processor-time clock: " + std::string(std::strerror(errno));
    return false;
  }
  *Seconds = static_cast<double>(Used.tv_sec) + static_cast<double>(Used.tv_nsec) / 1e9;
  return true;
}
