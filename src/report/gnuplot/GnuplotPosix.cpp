// gnuplot on POSIX systems: it is found in PATH's absolute
// directories, started with posix_spawn and fed through a pipe, and watched
// so that an interrupt ends it and removes its file.
#include "report/gnuplot/Gnuplot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

volatile std::sig_atomic_t Interrupted = 0;

void OnInterrupt(int Signal) {
  Interrupted = Signal;
}

std::string SystemError(const std::string& What, int Error) {
  return What + ": " + std::strerror(Error);
}

// Catches the stop signals that were not ignored when this process started,
// without restarting calls, so that a wait wakes up.
void CatchInterrupts() {
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction Old {};
    if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN)
      continue;
    struct sigaction Catch {};
    Catch.sa_handler = OnInterrupt;
    sigaction(Signal, &Catch, nullptr);
  }
}

void Sleep(long Milliseconds) {
  const struct timespec Pause = {0, Milliseconds * 1000000};
  nanosleep(&Pause, nullptr);
}

// gnuplot in PATH's absolute directories only: an empty or relative entry
// would run whatever gnuplot lies in the current directory.
std::string FindGnuplot() {
  const char* const Path = std::getenv("PATH");
  const std::string Directories = Path != nullptr ? Path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t Start = 0; Start <= Directories.size();) {
    std::size_t End = Directories.find(':', Start);
    if (End == std::string::npos)
      End = Directories.size();
    const std::string Directory = Directories.substr(Start, End - Start);
    Start = End + 1;
    if (Directory.empty() || Directory[0] != '/')
      continue;
    const std::string Candidate = Directory + "/gnuplot";
    struct stat Found {};
    if (stat(Candidate.c_str(), &Found) == 0 && S_ISREG(Found.st_mode) &&
        access(Candidate.c_str(), X_OK) == 0)
      return Candidate;
  }
  return "";
}

// Writes all of Text to Descriptor; false with errno set on failure or
// interrupt.
bool WriteAll(int Descriptor, const std::string& Text) {
  for (std::size_t Offset = 0; Offset < Text.size();) {
    const ssize_t Count = write(Descriptor, Text.data() + Offset, Text.size() - Offset);
    if (Count < 0 && errno == EINTR && !Interrupted)
      continue;
    if (Count <= 0)
      return false;
    Offset += static_cast<std::size_t>(Count);
  }
  return true;
}

pid_t StartGnuplot(const std::string& Gnuplot, int Input, int Output, std::string* Problem) {
  posix_spawn_file_actions_t Actions;
  int Error = posix_spawn_file_actions_init(&Actions);
  if (Error == 0)
    Error = posix_spawn_file_actions_adddup2(&Actions, Input, STDIN_FILENO);
  if (Error == 0)
    Error = posix_spawn_file_actions_adddup2(&Actions, Output, STDOUT_FILENO);
  std::vector<char> Name(Gnuplot.begin(), Gnuplot.end());
  Name.push_back('\0');
  char* Arguments[] = {Name.data(), nullptr};
  pid_t Child = 0;
  if (Error == 0)
    Error = posix_spawn(&Child, Name.data(), &Actions, nullptr, Arguments, environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) {
    *Problem = SystemError("cannot start " + Gnuplot, Error);
    return -1;
  }
  return Child;
}

// Waits for gnuplot; on an interrupt ends it, politely first.
bool WaitForGnuplot(pid_t Child, int* Status, std::string* Problem) {
  int Waited = 0;
  for (;;) {
    const pid_t Done = waitpid(Child, Status, WNOHANG);
    if (Done == Child)
      return true;
    if (Done < 0 && errno != EINTR) {
      *Problem = SystemError("cannot learn whether gnuplot succeeded", errno);
      kill(Child, SIGKILL);
      return false;
    }
    if (Interrupted && Waited == 0)
      kill(Child, SIGTERM);
    if (Interrupted && ++Waited == 40)
      kill(Child, SIGKILL);
    Sleep(50);
  }
}

// Runs gnuplot with Script on its standard input and Output as its standard
// output, and waits for it.
ChartOutcome RunGnuplot(const std::string& Script, int Output, std::string* Problem) {
  const std::string Gnuplot = FindGnuplot();
  if (Gnuplot.empty()) {
    *Problem = "gnuplot not found in PATH's absolute directories: install it (Debian: apt-get "
               "install gnuplot-nox)";
    return ChartOutcome::Missing;
  }
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) {
    *Problem = SystemError("cannot start gnuplot", errno);
    return ChartOutcome::Failed;
  }
  const pid_t Child = StartGnuplot(Gnuplot, Pipe[0], Output, Problem);
  close(Pipe[0]);
  if (Child < 0) {
    close(Pipe[1]);
    return ChartOutcome::Failed;
  }
  const bool Written = WriteAll(Pipe[1], Script);
  const int WriteError = errno;
  close(Pipe[1]);
  int Status = 0;
  if (!WaitForGnuplot(Child, &Status, Problem))
    return ChartOutcome::Failed;
  if (Interrupted) {
    *Problem = "interrupted: no chart written";
    return ChartOutcome::Interrupted;
  }
  if (WIFSIGNALED(Status))
    *Problem = "gnuplot was ended by signal " + std::to_string(WTERMSIG(Status));
  else if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    *Problem = "gnuplot failed (exit status " + std::to_string(WEXITSTATUS(Status)) + ")";
  else if (!Written)
    *Problem = SystemError("cannot send the chart to gnuplot", WriteError);
  return Problem->empty() ? ChartOutcome::Drawn : ChartOutcome::Failed;
}

// Whether the file gnuplot wrote is on the disk and whole.
std::string CheckWritten(int Output, const std::string& Temporary, const std::string& OutputPath,
                         WholeChartCheck IsWhole) {
  if (fsync(Output) != 0)
    return SystemError("cannot write " + Temporary, errno);
  return JudgeChartFile(Temporary, OutputPath, IsWhole);
}

} // namespace

ChartOutcome DrawChart(const std::string& Script, const std::string& OutputPath,
                       WholeChartCheck IsWhole, std::string* Problem) {
  CatchInterrupts();
  // Beside the target, so that the rename that publishes it stays within one
  // file system.
  const std::size_t Slash = OutputPath.rfind('/');
  const std::string Directory = Slash == std::string::npos ? "."
                                : Slash == 0               ? "/"
                                                           : OutputPath.substr(0, Slash);
  std::string Temporary = Directory + "/.lockbench-chart-XXXXXX";
  const int Output = mkostemp(Temporary.data(), O_CLOEXEC);
  if (Output < 0) {
    *Problem = SystemError("cannot create a file in " + Directory, errno);
    return ChartOutcome::Failed;
  }
  // mkstemp makes the file private; a chart is as readable as any new file.
  const mode_t Mask = umask(0);
  umask(Mask);
  ChartOutcome Outcome = ChartOutcome::Failed;
  if (fchmod(Output, 0666 & ~Mask) != 0)
    *Problem = SystemError("cannot set the permissions of " + Temporary, errno);
  else
    Outcome = RunGnuplot(Script, Output, Problem);
  if (Outcome == ChartOutcome::Drawn)
    *Problem = CheckWritten(Output, Temporary, OutputPath, IsWhole);
  if (close(Output) != 0 && Problem->empty())
    *Problem = SystemError("cannot write " + Temporary, errno);
  if (Outcome == ChartOutcome::Drawn && Problem->empty() && Interrupted)
    *Problem = "interrupted: no chart written";
  if (Outcome == ChartOutcome::Drawn && Problem->empty() &&
      rename(Temporary.c_str(), OutputPath.c_str()) != 0)
    *Problem = SystemError("cannot write " + OutputPath, errno);
  if (Problem->empty())
    return ChartOutcome::Drawn;
  unlink(Temporary.c_str());
  return Interrupted                        ? ChartOutcome::Interrupted
         : Outcome == ChartOutcome::Missing ? ChartOutcome::Missing
                                            : ChartOutcome::Failed;
}
