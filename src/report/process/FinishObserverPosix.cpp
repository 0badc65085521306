// The finish-time observer on POSIX systems: a library preloaded by the
// dynamic loader (LD_PRELOAD) into a program built for the same machine.
#include "report/observer/FinishObserver.h"
#include "report/process/FinishObserverRun.h"
#include "report/process/LockbenchRun.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

const char* const ObserverFile = "lockbench-finish-observer.so";

// Notes longer than this are not what the observer writes for any run.
constexpr std::size_t NotesLimit = 1 << 20;

// An ELF file's class, byte order and machine: the bytes a library must share
// with the program that loads it. Empty when Path is not ELF.
std::string ElfKind(const std::string& Path, bool* Readable) {
  const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  *Readable = File >= 0;
  if (File < 0)
    return "";
  unsigned char Header[20] = {};
  const ssize_t Got = pread(File, Header, sizeof Header, 0);
  close(File);
  if (Got != static_cast<ssize_t>(sizeof Header) || std::memcmp(Header,
                                                                "\x7f"
                                                                "ELF",
                                                                4) != 0)
    return "";
  return std::string(reinterpret_cast<const char*>(Header) + 4, 2) +
         std::string(reinterpret_cast<const char*>(Header) + 18, 2);
}

bool RegularFile(const std::string& Path) {
  struct stat Status {};
  return stat(Path.c_str(), &Status) == 0 && S_ISREG(Status.st_mode);
}

} // namespace

std::string FinishObserverFor(const std::string& Program, std::string* Why) {
  const std::string Own = DefaultLockbench();
  const std::string Folder = Own.substr(0, Own.rfind('/') + 1);
  std::string Observer;
  for (const std::string& Place :
       {Folder + ObserverFile, Folder + "../lib/lockbench/" + ObserverFile})
    if (Observer.empty() && RegularFile(Place))
      Observer = Place;
  if (Observer.empty()) {
    *Why = std::string("record's finish-time observer (") + ObserverFile +
           ") is not beside it or in ../lib/lockbench";
    return "";
  }
  bool ProgramReadable = false, ObserverReadable = false;
  const std::string Kind = ElfKind(Program, &ProgramReadable);
  const std::string ObserverKind = ElfKind(Observer, &ObserverReadable);
  if (ObserverKind.empty()) {
    *Why = "record's finish-time observer " + Observer +
           (ObserverReadable ? " is not an ELF library: it is damaged; build or install it again"
                             : " cannot be read: " + std::string(std::strerror(errno)));
    return "";
  }
  if (ProgramReadable && Kind != ObserverKind) {
    *Why = Kind.empty() ? "the program is not an ELF executable, which the observer is loaded into"
                        : "the program is built for another machine or word size than record's "
                          "observer (a 32-bit build needs a 32-bit lockbench-report)";
    return "";
  }
  return Observer;
}

int ObserverLibrary(const std::string& Observer, std::string* Why) {
  // The loader splits its list of libraries at spaces and colons: such a
  // path is given as the descriptor the run inherits instead.
  if (Observer.empty() || Observer.find_first_of(" :") == std::string::npos)
    return -1;
  const int Library = open(Observer.c_str(), O_RDONLY | O_CLOEXEC);
  if (Library < 0)
    *Why = "record's finish-time observer " + Observer +
           " cannot be opened: " + std::string(std::strerror(errno));
  return Library;
}

int ObserverNotes(std::string* Why) {
  const int Notes = memfd_create("lockbench-finish-times", MFD_CLOEXEC);
  if (Notes < 0)
    *Why = "no file for the observer's notes: memfd_create: " + std::string(std::strerror(errno));
  return Notes;
}

std::vector<std::string> RunEnvironment(const std::string& Observer, int Library, int Notes) {
  const std::string Told = LOCKBENCH_FINISH_OBSERVER_VARIABLE "=";
  const bool Observing = !Observer.empty() && Notes >= 0;
  const std::string Loaded = Library >= 0 ? "/proc/self/fd/" + std::to_string(Library) : Observer;
  std::string Preload = Observing ? "LD_PRELOAD=" + Loaded : "";
  // A program built with AddressSanitizer refuses to start unless its
  // runtime comes first among the libraries; the observer comes before it.
  std::string Sanitizer = "ASAN_OPTIONS=verify_asan_link_order=0";
  std::vector<std::string> Result;
  for (char** Variable = environ; *Variable != nullptr; ++Variable) {
    const std::string Text = *Variable;
    if (Text.rfind(Told, 0) == 0)
      continue;
    if (Observing && Text.rfind("LD_PRELOAD=", 0) == 0) {
      Preload += ":" + Text.substr(11);
      continue;
    }
    if (Observing && Text.rfind("ASAN_OPTIONS=", 0) == 0) {
      Sanitizer = Text + ":verify_asan_link_order=0";
      continue;
    }
    Result.push_back(Text);
  }
  if (Observing) {
    Result.push_back(Preload);
    Result.push_back(Sanitizer);
    Result.push_back(Told + std::to_string(Notes) +
                     (Library >= 0 ? " " + std::to_string(Library) : ""));
  }
  return Result;
}

void ReadObserverNotes(int Notes, std::string* Observed, std::string* Why) {
  std::string Text;
  char Chunk[65536];
  for (;;) {
    const ssize_t Got = pread(Notes, Chunk, sizeof Chunk, static_cast<off_t>(Text.size()));
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got < 0) {
      *Why = "the observer's notes cannot be read: " + std::string(std::strerror(errno));
      return;
    }
    if (Got == 0)
      break;
    Text.append(Chunk, static_cast<std::size_t>(Got));
    if (Text.size() > NotesLimit) {
      *Why = "the observer's notes are longer than any run's";
      return;
    }
  }
  *Observed = Text;
}
