// A stand-in for lockbench whose work is known: it plays the script in the
// file beside it, its own path and ".script", a command a line:
//
//   busy SECONDS    work until its own processor clock has moved so far
//   pause SECONDS   sleep
//   say TEXT        write TEXT, \n and \t as line break and tab, in one write
//   child SECONDS   start a process that works so long, and wait for it
//
// Unlike a shell script it starts no process of its own (a shell's sleep
// would be one) and writes each say in one piece, as lockbench writes a
// line, so that record's readings are what the script says.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& Why) {
  std::fprintf(stderr, "stand-in: %s\n", Why.c_str());
  std::exit(9);
}

double OwnCpuSeconds() {
  timespec Now{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now) != 0)
    Fail("no processor clock");
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

void Busy(double Seconds) {
  const double Until = OwnCpuSeconds() + Seconds;
  volatile unsigned long Spin = 0;
  while (OwnCpuSeconds() < Until)
    for (int Step = 0; Step < 10000; ++Step)
      Spin = Spin + 1;
}

void Say(const std::string& Escaped) {
  std::string Text;
  for (std::size_t At = 0; At < Escaped.size(); ++At)
    if (Escaped[At] == '\\' && At + 1 < Escaped.size() &&
        (Escaped[At + 1] == 'n' || Escaped[At + 1] == 't'))
      Text += Escaped[++At] == 'n' ? '\n' : '\t';
    else
      Text += Escaped[At];
  if (write(STDOUT_FILENO, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
    Fail("a short write");
}

void Child(double Seconds) {
  const pid_t Worker = fork();
  if (Worker < 0)
    Fail("cannot fork");
  if (Worker == 0) {
    Busy(Seconds);
    _exit(0);
  }
  int Status = 0;
  if (waitpid(Worker, &Status, 0) != Worker || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    Fail("the child failed");
}

} // namespace

// Built with AddressSanitizer like the rest, the stand-in would start the
// leak checker's own process as it exits, and that process's time would make
// its readings missing: it allocates nothing worth checking.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

int main(int, char** Argv) {
  std::ifstream Script(std::string(Argv[0]) + ".script");
  if (!Script)
    Fail(std::string("no script beside ") + Argv[0]);
  for (std::string Line; std::getline(Script, Line);) {
    const std::size_t Space = Line.find(' ');
    const std::string Command = Line.substr(0, Space);
    const std::string Rest = Space == std::string::npos ? "" : Line.substr(Space + 1);
    if (Command == "busy")
      Busy(std::atof(Rest.c_str()));
    else if (Command == "pause")
      usleep(static_cast<useconds_t>(std::atof(Rest.c_str()) * 1e6));
    else if (Command == "say")
      Say(Rest);
    else if (Command == "child")
      Child(std::atof(Rest.c_str()));
    else
      Fail("unknown command: " + Line);
  }
  return 0;
}
