// lockbench with the tiny schedule, made unruly before main by what the
// variable LOCKBENCH_TEST_UNRULY says, so that record and its observer meet
// what a variant or another build may do:
//
//   close-descriptors DIR  close every inherited descriptor above 2, then
//                          open DIR/data-<n>.txt until one gets number 20
//   fork                   fork a child that exits at once, through exit()
//   escape DIR             fork a grandchild in a session of its own that
//                          writes its process number to DIR/escaped.pid, and
//                          once DIR/go exists (the test's word, after record
//                          has judged the run) a line to standard output,
//                          then makes DIR/wrote
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Fail(const char* Why) {
  std::fprintf(stderr, "unruly: %s: %s\n", Why, std::strerror(errno));
  std::_Exit(9);
}

void CloseDescriptors(const std::string& Folder) {
  for (int Descriptor = 3; Descriptor < 1024; ++Descriptor)
    close(Descriptor);
  for (int Opened = 3; Opened <= 20; ++Opened) {
    const std::string Path = Folder + "/data-" + std::to_string(Opened) + ".txt";
    const int File = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (File != Opened)
      Fail("open");
  }
}

void ForkAChild() {
  const pid_t Child = fork();
  if (Child < 0)
    Fail("fork");
  if (Child == 0)
    std::exit(0); // runs every library's exit handlers, as a real child would
  int Status = 0;
  if (waitpid(Child, &Status, 0) != Child)
    Fail("waitpid");
}

void Escape(const std::string& Folder) {
  const pid_t Child = fork();
  if (Child < 0)
    Fail("fork");
  if (Child > 0) {
    int Status = 0;
    if (waitpid(Child, &Status, 0) != Child)
      Fail("waitpid");
    return;
  }
  if (setsid() < 0)
    Fail("setsid");
  const pid_t Grandchild = fork();
  if (Grandchild != 0)
    _exit(Grandchild < 0 ? 9 : 0);
  FILE* const Noted = std::fopen((Folder + "/escaped.pid").c_str(), "w");
  if (Noted == nullptr)
    Fail("fopen");
  std::fprintf(Noted, "%ld\n", static_cast<long>(getpid()));
  std::fclose(Noted);
  // Told when, not timed: a loaded machine stretches any delay.
  for (int Wait = 0; Wait < 6000 && access((Folder + "/go").c_str(), F_OK) != 0; ++Wait)
    usleep(10000);
  const char Late[] = "late\n";
  (void)!write(STDOUT_FILENO, Late, sizeof Late - 1);
  std::fclose(std::fopen((Folder + "/wrote").c_str(), "w"));
  _exit(0);
}

__attribute__((constructor)) void BeUnruly() {
  const char* const Told = std::getenv("LOCKBENCH_TEST_UNRULY");
  if (Told == nullptr)
    return;
  const std::string Word = Told;
  const std::string Rest = Word.substr(Word.find(' ') + 1);
  if (Word.rfind("close-descriptors ", 0) == 0)
    CloseDescriptors(Rest);
  else if (Word == "fork")
    ForkAChild();
  else if (Word.rfind("escape ", 0) == 0)
    Escape(Rest);
}

} // namespace
