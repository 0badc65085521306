// A lockbench run on POSIX systems: fork, exec and wait4, in a process
// group of its own that stop requests are passed to and that is ended with
// the run; inotify and a pidfd to wake on its writes and its end (Linux).
#include "report/process/LockbenchRun.h"

#include "report/files/Files.h"
#include "report/process/FinishObserverRun.h"

#include <dirent.h>
#include <fcntl.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <sys/prctl.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

struct LockbenchRun {
  pid_t Child;
  int Watch;                // an inotify descriptor woken by writes to the report, or -1
  int Ended;                // a descriptor readable once the child has ended, or -1
  int Notes;                // the file the observer writes to, or -1
  std::string NotesMissing; // why an observer asked for has no file
  struct stat Report;       // the report file's identity
};

namespace {

volatile std::sig_atomic_t StopSignal = 0;
volatile std::sig_atomic_t StopCount = 0;

void OnStop(int Signal) {
  StopSignal = Signal;
  StopCount = StopCount + 1;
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
int BecomeLockbench(pid_t Parent, int Input, int Output, const int (&Observer)[2],
                    char* const* Argv, char* const* Environment) {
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
  // The observer's notes file (and the library, where the loader reads it
  // through its descriptor) are the only descriptors the run keeps past exec.
  for (const int Kept : Observer)
    if (Kept >= 0 && fcntl(Kept, F_SETFD, 0) != 0)
      return errno;
  sigset_t Empty;
  sigemptyset(&Empty);
  if (sigprocmask(SIG_SETMASK, &Empty, nullptr) != 0)
    return errno;
  execve(Argv[0], Argv, Environment);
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
  for (int* Descriptor : {&Run->Watch, &Run->Ended, &Run->Notes}) {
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

#ifdef __linux__
// The processes other than this one with a descriptor open on the file
// Identity names, found through /proc.
std::vector<pid_t> Holders(const struct stat& Identity) {
  std::vector<pid_t> Found;
  DIR* const Processes = opendir("/proc");
  if (Processes == nullptr)
    return Found;
  const pid_t Self = getpid();
  while (const dirent* Process = readdir(Processes)) {
    char* End = nullptr;
    const long Number = std::strtol(Process->d_name, &End, 10);
    if (*End != '\0' || Number <= 0 || Number == Self)
      continue;
    const std::string Folder = "/proc/" + std::string(Process->d_name) + "/fd";
    DIR* const Descriptors = opendir(Folder.c_str());
    if (Descriptors == nullptr)
      continue; // gone, or another user's: neither can hold a file record made
    while (const dirent* Descriptor = readdir(Descriptors)) {
      struct stat Status {};
      if (Descriptor->d_name[0] != '.' &&
          stat((Folder + "/" + Descriptor->d_name).c_str(), &Status) == 0 &&
          Status.st_dev == Identity.st_dev && Status.st_ino == Identity.st_ino) {
        Found.push_back(static_cast<pid_t>(Number));
        break;
      }
    }
    closedir(Descriptors);
  }
  closedir(Processes);
  return Found;
}
#endif

// Whether a process the run started outside its group (one that left its
// session, say) still held the report open: each is sent SIGKILL until none
// is left, so that nothing writes to the report once it is judged. Killed
// processes let go of their descriptors before they are collected.
bool EndReportHolders(const struct stat& Report) {
#ifdef __linux__
  bool Any = false;
  for (int Round = 0; Round < 1000; ++Round) {
    const std::vector<pid_t> Found = Holders(Report);
    if (Found.empty())
      return Any;
    Any = true;
    for (const pid_t Holder : Found)
      kill(Holder, SIGKILL);
    usleep(1000);
  }
  return Any;
#else
  (void)Report;
  return false;
#endif
}

// Collects Child, whatever interrupts the wait.
void Collect(pid_t Child) {
  while (waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

} // namespace

LockbenchRun* StartLockbench(const std::string& Program, NewFile* OutputFile,
                             const std::string& Observer, std::string* Reason) {
  const int Output = static_cast<int>(NewFileHandle(OutputFile));
  std::string NotesMissing;
  const int Library = ObserverLibrary(Observer, &NotesMissing);
  const int Notes = Observer.empty() || !NotesMissing.empty() ? -1 : ObserverNotes(&NotesMissing);
  std::vector<std::string> Variables = RunEnvironment(Observer, Library, Notes);
  std::vector<char*> Environment;
  for (std::string& Variable : Variables)
    Environment.push_back(Variable.data());
  Environment.push_back(nullptr);
  // The child says on Failures why it could not become lockbench; a
  // successful exec closes it unwritten.
  int Failures[2] = {-1, -1};
  const int Input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The report's identity finds whatever still holds it once the run ends.
  struct stat Report {};
  int Error =
      Input < 0 || fstat(Output, &Report) != 0 || pipe2(Failures, O_CLOEXEC) != 0 ? errno : 0;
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
        const int Failure =
            BecomeLockbench(Parent, Input, Output, {Notes, Library}, Argv, Environment.data());
        while (write(Failures[1], &Failure, sizeof Failure) < 0 && errno == EINTR) {
        }
        _exit(127);
      }
      Error = Child < 0 ? errno : 0;
      pthread_sigmask(SIG_SETMASK, &Before, nullptr);
    }
  }
  for (const int Descriptor : {Input, Failures[1], Library})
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
    if (Notes >= 0)
      close(Notes);
    *Reason = std::strerror(Error);
    return nullptr;
  }
  return new LockbenchRun{Child, WatchWrites(Output), WatchEnd(Child), Notes, NotesMissing, Report};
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
  End->LeftBehind = EndReportHolders(Run->Report) || End->LeftBehind;
  if (Run->Notes >= 0)
    ReadObserverNotes(Run->Notes, &End->Observed, &End->ObservedMissing);
  else
    End->ObservedMissing = Run->NotesMissing;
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
