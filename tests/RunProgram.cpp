/*
 * Runs a program as a child process with chosen arguments, environment, standard streams, ignored
 * signals and resource limits, and returns its exit status and captured output. RunProgram builds
 * argv and envp, makes temporary files with TemporaryPath, forks, sets up the descriptors in the
 * child before execve, then waits in the parent and reads the files back with ReadFile before
 * unlinking them. Standard error always goes to a temporary file; standard output does only when
 * no other destination is asked for.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// mkstemp creates the file and fills in the XXXXXX. Only the name is kept, because the child
// reopens it without O_CREAT, so the file must already exist.
std::string TemporaryPath(const char* Stem) {
  const char* Directory = std::getenv("TMPDIR");
  std::string Path =
      std::string(Directory != nullptr ? Directory : "/tmp") + "/" + Stem + "-XXXXXX";
  const int Descriptor = mkstemp(Path.data());
  if (Descriptor < 0)
    throw std::runtime_error("mkstemp failed");
  close(Descriptor);
  return Path;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  std::ostringstream Content;
  Content << Stream.rdbuf();
  return Content.str();
}

// The pointers stay valid only while Strings lives unchanged, and execve needs the trailing
// nullptr.
std::vector<char*> Pointers(std::vector<std::string>& Strings) {
  std::vector<char*> Result;
  for (std::string& String : Strings)
    Result.push_back(String.data());
  Result.push_back(nullptr);
  return Result;
}

} // namespace

ProgramResult RunProgram(const std::string& Path, const ProgramOptions& Options) {
  // Everything the child needs is prepared here: between fork and exec only
  // async-signal-safe calls are allowed.
  std::vector<std::string> Arguments{Path};
  Arguments.insert(Arguments.end(), Options.Arguments.begin(), Options.Arguments.end());
  // The extra entries are placed ahead of the inherited ones.
  std::vector<std::string> Environment(Options.ExtraEnvironment);
  for (char** Entry = environ; *Entry != nullptr; ++Entry)
    Environment.emplace_back(*Entry);
  std::vector<char*> Argv = Pointers(Arguments);
  std::vector<char*> Envp = Pointers(Environment);

  // Output is read back only when it goes to a file made here; an explicit path, a closed
  // descriptor or a broken pipe leaves Result.Stdout empty.
  const bool CaptureStdout =
      Options.StdoutPath.empty() && !Options.CloseStdout && !Options.BrokenPipeStdout;
  const std::string StdoutPath =
      CaptureStdout ? TemporaryPath("lockbench-out") : Options.StdoutPath;
  const std::string StderrPath = TemporaryPath("lockbench-err");

  int Pipe[2] = {-1, -1};
  if (Options.BrokenPipeStdout) {
    if (pipe(Pipe) != 0)
      throw std::runtime_error("pipe failed");
    close(Pipe[0]); // no reader, from the first write on
  }
  const pid_t Child = fork();
  if (Child < 0)
    throw std::runtime_error("fork failed");
  if (Child == 0) {
    if (Options.CloseStdout) {
      close(STDOUT_FILENO);
    } else if (Options.BrokenPipeStdout) {
      if (dup2(Pipe[1], STDOUT_FILENO) < 0)
        _exit(126);
      close(Pipe[1]);
    } else {
      const int Out = open(StdoutPath.c_str(), O_WRONLY | O_TRUNC);
      if (Out < 0 || dup2(Out, STDOUT_FILENO) < 0)
        _exit(126);
      close(Out);
    }
    const int In =
        open(Options.StdinPath.empty() ? "/dev/null" : Options.StdinPath.c_str(), O_RDONLY);
    if (In < 0 || dup2(In, STDIN_FILENO) < 0)
      _exit(126);
    close(In);
    const int Err = open(StderrPath.c_str(), O_WRONLY | O_TRUNC);
    if (Err < 0 || dup2(Err, STDERR_FILENO) < 0)
      _exit(126);
    close(Err);
    if (!Options.WorkingDirectory.empty() && chdir(Options.WorkingDirectory.c_str()) != 0)
      _exit(126);
    for (const int Signal : Options.IgnoredSignals) {
      struct sigaction Ignore {};
      Ignore.sa_handler = SIG_IGN;
      if (sigaction(Signal, &Ignore, nullptr) != 0)
        _exit(126);
    }
    for (const auto& [Resource, Value] : Options.Limits) {
      // Soft and hard limits are both set, so the child cannot raise them again.
      const rlimit Limit{Value, Value};
      if (setrlimit(Resource, &Limit) != 0)
        _exit(126);
    }
    execve(Argv[0], Argv.data(), Envp.data());
    _exit(127);
  }

  // Only the child then holds the write end, so once the child exits no writer remains.
  if (Options.BrokenPipeStdout)
    close(Pipe[1]);
  int Status = 0;
  // waitpid is retried when a signal interrupts it.
  while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  ProgramResult Result;
  // A child ended by a signal reports -1.
  Result.ExitStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  if (CaptureStdout) {
    Result.Stdout = ReadFile(StdoutPath);
    unlink(StdoutPath.c_str());
  }
  Result.Stderr = ReadFile(StderrPath);
  unlink(StderrPath.c_str());
  return Result;
}

// getline drops each newline; a final newline adds no empty line, and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  std::istringstream Stream(Text);
  for (std::string Line; std::getline(Stream, Line);)
    Lines.push_back(Line);
  return Lines;
}
