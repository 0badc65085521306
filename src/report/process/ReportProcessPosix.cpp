// lockbench-report's process on POSIX systems: a write to a reader gone away
// fails instead of killing it, and a closed standard stream is held on the
// null device.
#include "report/process/ReportProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

bool OutputClosed = false;

} // namespace

void PrepareReportProcess() {
  // gnuplot's status must be collectable whatever the caller ignored.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGCHLD, SIG_DFL);
  for (int Descriptor = STDIN_FILENO; Descriptor <= STDERR_FILENO; ++Descriptor) {
    if (fcntl(Descriptor, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lowest free descriptor is this one.
    if (open("/dev/null", Descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY) != Descriptor)
      std::_Exit(2);
    OutputClosed = OutputClosed || Descriptor == STDOUT_FILENO;
  }
}

bool StandardOutputWasClosed() {
  return OutputClosed;
}

bool StandardInputIsStream() {
  struct stat Status;
  // Unknown is read as a file: all at once, as before.
  return fstat(STDIN_FILENO, &Status) == 0 && !S_ISREG(Status.st_mode);
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}
