// lockbench-report on POSIX systems: gnuplot is started with posix_spawnp
// and fed through a pipe.
#include "report/ReportPlatform.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

std::string SystemError(const std::string& What, int Error) {
  return What + ": " + std::strerror(Error);
}

// Writes all of Text to Descriptor; false with errno set on failure.
bool WriteAll(int Descriptor, const std::string& Text) {
  for (std::size_t Offset = 0; Offset < Text.size();) {
    const ssize_t Count = write(Descriptor, Text.data() + Offset, Text.size() - Offset);
    if (Count < 0 && errno == EINTR)
      continue;
    if (Count <= 0)
      return false;
    Offset += static_cast<std::size_t>(Count);
  }
  return true;
}

// Runs gnuplot with Script on its standard input and Output as its standard
// output, and waits for it. Empty on success.
std::string RunGnuplot(const std::string& Script, int Output) {
  int Pipe[2];
  if (pipe(Pipe) != 0)
    return SystemError("cannot start gnuplot", errno);

  posix_spawn_file_actions_t Actions;
  int Error = posix_spawn_file_actions_init(&Actions);
  if (Error == 0)
    Error = posix_spawn_file_actions_adddup2(&Actions, Pipe[0], STDIN_FILENO);
  if (Error == 0)
    Error = posix_spawn_file_actions_adddup2(&Actions, Output, STDOUT_FILENO);
  if (Error == 0)
    Error = posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  if (Error == 0)
    Error = posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
  char Name[] = "gnuplot";
  char* Arguments[] = {Name, nullptr};
  pid_t Child = 0;
  if (Error == 0)
    Error = posix_spawnp(&Child, Name, &Actions, nullptr, Arguments, environ);
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[0]);
  if (Error != 0) {
    close(Pipe[1]);
    if (Error == ENOENT)
      return "gnuplot not found: install it (Debian: apt-get install gnuplot-nox)";
    return SystemError("cannot start gnuplot", Error);
  }

  // A gnuplot that dies early must not take this process with it.
  std::signal(SIGPIPE, SIG_IGN);
  const bool Written = WriteAll(Pipe[1], Script);
  const int WriteError = errno;
  close(Pipe[1]);

  int Status = 0;
  pid_t Waited;
  while ((Waited = waitpid(Child, &Status, 0)) < 0 && errno == EINTR) {
  }
  if (Waited < 0)
    return SystemError("cannot learn whether gnuplot succeeded", errno);
  if (WIFSIGNALED(Status))
    return "gnuplot was ended by signal " + std::to_string(WTERMSIG(Status));
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    return "gnuplot failed (exit status " + std::to_string(WEXITSTATUS(Status)) + ")";
  if (!Written)
    return SystemError("cannot send the chart to gnuplot", WriteError);
  return "";
}

} // namespace

void PrepareReportProcess() {
  // gnuplot's status must be collectable whatever the caller ignored.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGCHLD, SIG_DFL);
}

std::string DrawChart(const std::string& Script, const std::string& OutputPath) {
  // Beside the target, so that the rename that publishes it stays within one
  // file system.
  const std::size_t Slash = OutputPath.rfind('/');
  const std::string Directory = Slash == std::string::npos ? "."
                                : Slash == 0               ? "/"
                                                           : OutputPath.substr(0, Slash);
  std::string Temporary = Directory + "/.lockbench-chart-XXXXXX";
  const int Output = mkstemp(Temporary.data());
  if (Output < 0)
    return SystemError("cannot create a file in " + Directory, errno);
  // mkstemp makes the file private; a chart is as readable as any new file.
  const mode_t Mask = umask(0);
  umask(Mask);
  std::string Problem;
  if (fchmod(Output, 0666 & ~Mask) != 0)
    Problem = SystemError("cannot set the permissions of " + Temporary, errno);
  if (Problem.empty())
    Problem = RunGnuplot(Script, Output);
  struct stat Written {};
  if (Problem.empty() && fstat(Output, &Written) != 0)
    Problem = SystemError("cannot read back " + Temporary, errno);
  if (Problem.empty() && Written.st_size == 0)
    Problem = "gnuplot wrote nothing";
  if (close(Output) != 0 && Problem.empty())
    Problem = SystemError("cannot write " + Temporary, errno);
  if (Problem.empty() && rename(Temporary.c_str(), OutputPath.c_str()) != 0)
    Problem = SystemError("cannot write " + OutputPath, errno);
  if (!Problem.empty())
    unlink(Temporary.c_str());
  return Problem;
}
