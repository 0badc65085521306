// Files on POSIX systems: open with O_NONBLOCK and fstat before reading, so
// that a FIFO is refused rather than waited on; O_CREAT | O_EXCL | O_NOFOLLOW
// for every new file.
#include "report/files/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

// The descriptor is owned here and closed only by CloseNewFile.
struct NewFile {
  int Descriptor;
};

// Size is st_size taken by fstat when the file is opened. FileSize reports it, so growth after
// opening is not seen.
struct ReadingFile {
  int Descriptor;
  off_t Size;
};

ReadingFile* OpenRegularFile(const std::string& Path, FileRead* Failed) {
  // O_NONBLOCK returns at once on a FIFO with no writer, so the fstat below can refuse it.
  // O_NOCTTY keeps a terminal from becoming the controlling terminal.
  const int Descriptor = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (Descriptor < 0) {
    Failed->Status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    Failed->Problem = std::strerror(errno);
    return nullptr;
  }
  struct stat Status {};
  // Status is left as the caller's FileRead had it, which is Failed by default.
  if (fstat(Descriptor, &Status) != 0) {
    Failed->Problem = std::strerror(errno);
    close(Descriptor);
    return nullptr;
  }
  if (!S_ISREG(Status.st_mode)) {
    Failed->Status = ReadStatus::NotRegular;
    Failed->Problem = "not a regular file";
    close(Descriptor);
    return nullptr;
  }
  return new ReadingFile{Descriptor, Status.st_size};
}

unsigned long long FileSize(ReadingFile* File) {
  return static_cast<unsigned long long>(File->Size);
}

// pread may return fewer bytes than asked. The loop goes on at Offset + Done, retries EINTR, and
// stops at end of file (0), so the count can fall short of Size.
long long ReadFileAt(ReadingFile* File, char* Into, std::size_t Size, unsigned long long Offset,
                     std::string* Problem) {
  std::size_t Done = 0;
  while (Done < Size) {
    const ssize_t Count =
        pread(File->Descriptor, Into + Done, Size - Done, static_cast<off_t>(Offset + Done));
    if (Count < 0 && errno == EINTR)
      continue;
    if (Count < 0) {
      *Problem = std::strerror(errno);
      return -1;
    }
    if (Count == 0)
      break;
    Done += static_cast<std::size_t>(Count);
  }
  return static_cast<long long>(Done);
}

void CloseReadingFile(ReadingFile* File) {
  close(File->Descriptor);
  delete File;
}

// pread moves no offset, so a duplicate of the writer's own descriptor reads
// without disturbing where the writer, or a child given it, writes next.
ReadingFile* ReopenNewFile(NewFile* File, FileRead* Failed) {
  // F_DUPFD_CLOEXEC keeps the copy from passing to a child on exec. Size comes from fstat of the
  // copy.
  const int Descriptor = fcntl(File->Descriptor, F_DUPFD_CLOEXEC, 0);
  struct stat Status {};
  if (Descriptor < 0 || fstat(Descriptor, &Status) != 0) {
    Failed->Problem = std::strerror(errno);
    if (Descriptor >= 0)
      close(Descriptor);
    return nullptr;
  }
  return new ReadingFile{Descriptor, Status.st_size};
}

namespace {

// Name, relative to the directory Directory (or AT_FDCWD), made new: never an
// existing file, never through a link.
NewFile* CreateNewFileAt(int Directory, const std::string& Name, std::string* Problem) {
  // O_EXCL with O_CREAT fails with EEXIST on any existing name, a dangling link's included. O_RDWR
  // lets ReopenNewFile's duplicate read. The mode 0666 is cut by the umask.
  const int Descriptor = openat(
      Directory, Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (Descriptor < 0) {
    *Problem = std::strerror(errno);
    return nullptr;
  }
  return new NewFile{Descriptor};
}

} // namespace

namespace {

// Up to Most entries of Listing, which it closes; false, with the problem,
// when it cannot be read (or, null, opened).
bool ReadEntries(DIR* Listing, std::size_t Most, std::vector<DirectoryEntry>* Entries,
                 std::string* Problem) {
  // Null means opendir or fdopendir failed, and errno still holds why.
  if (Listing == nullptr) {
    *Problem = std::strerror(errno);
    return false;
  }
  // readdir returns null both at the end and on error, so only a reset errno tells the two apart.
  errno = 0;
  while (Entries->size() < Most) {
    const dirent* Entry = readdir(Listing);
    if (Entry == nullptr)
      break;
    if (std::strcmp(Entry->d_name, ".") == 0 || std::strcmp(Entry->d_name, "..") == 0)
      continue;
    struct stat Status {};
    // fstatat without AT_SYMLINK_NOFOLLOW follows links. A stat that fails counts as not a
    // directory.
    Entries->push_back({Entry->d_name, fstatat(dirfd(Listing), Entry->d_name, &Status, 0) == 0 &&
                                           S_ISDIR(Status.st_mode)});
    // Cleared again because fstatat may have set errno, which would otherwise pass for a read
    // error.
    errno = 0;
  }
  const int Error = errno;
  closedir(Listing);
  if (Error != 0)
    *Problem = std::strerror(Error);
  return Error == 0;
}

} // namespace

bool ListDirectory(const std::string& Path, std::vector<DirectoryEntry>* Entries,
                   std::string* Problem) {
  // SIZE_MAX puts no cap on the entries read.
  return ReadEntries(opendir(Path.c_str()), SIZE_MAX, Entries, Problem);
}

bool Exists(const std::string& Path) {
  struct stat Status {};
  return stat(Path.c_str(), &Status) == 0;
}

bool IsDirectory(const std::string& Path) {
  struct stat Status {};
  return stat(Path.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode);
}

bool SameFile(const std::string& First, const std::string& Second) {
  struct stat One {
  }, Other{};
  // Device and inode together identify the file. If either stat fails, the answer is false.
  return stat(First.c_str(), &One) == 0 && stat(Second.c_str(), &Other) == 0 &&
         One.st_dev == Other.st_dev && One.st_ino == Other.st_ino;
}

NewFile* CreateNewFile(const std::string& Path, std::string* Problem) {
  return CreateNewFileAt(AT_FDCWD, Path, Problem);
}

bool WriteNewFile(NewFile* File, const std::string& Text, std::string* Problem) {
  for (std::size_t Offset = 0; Offset < Text.size();) {
    const ssize_t Count = write(File->Descriptor, Text.data() + Offset, Text.size() - Offset);
    if (Count < 0 && errno == EINTR)
      continue;
    // A write of 0 bytes is reported as EIO rather than looped on forever.
    if (Count <= 0) {
      *Problem = std::strerror(Count < 0 ? errno : EIO);
      return false;
    }
    Offset += static_cast<std::size_t>(Count);
  }
  // A recording is worth an fsync per line: an hour of runs must not hang on
  // the kernel's write-back.
  if (fsync(File->Descriptor) != 0 && errno != EINVAL && errno != EROFS) {
    *Problem = std::strerror(errno);
    return false;
  }
  return true;
}

bool CloseNewFile(NewFile* File, std::string* Problem) {
  // File is freed even when close fails. The descriptor is never closed twice.
  const bool Closed = close(File->Descriptor) == 0;
  if (!Closed)
    *Problem = std::strerror(errno);
  delete File;
  return Closed;
}

struct HeldDirectory {
  int Descriptor;
  std::string Path;
};

namespace {

// O_NOFOLLOW makes opening a link fail with ELOOP, and O_DIRECTORY makes a non-directory fail with
// ENOTDIR. Held turns both into one message.
constexpr int HoldFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

HeldDirectory* Held(int Descriptor, const std::string& Path, std::string* Problem) {
  if (Descriptor < 0) {
    *Problem = errno == ELOOP || errno == ENOTDIR
                   ? "a link or not a directory: a recording is made in a directory of its own"
                   : std::strerror(errno);
    return nullptr;
  }
  return new HeldDirectory{Descriptor, Path};
}

} // namespace

HeldDirectory* HoldDirectory(const std::string& Path, std::string* Problem) {
  // EEXIST is accepted here. An existing file or link at Path is then refused by Held's open with
  // HoldFlags.
  if (mkdir(Path.c_str(), 0777) != 0 && errno != EEXIST) {
    *Problem = std::strerror(errno);
    return nullptr;
  }
  return Held(open(Path.c_str(), HoldFlags), Path, Problem);
}

HeldDirectory* HoldFolder(HeldDirectory* Parent, const std::string& Name, std::string* Problem) {
  // Unlike HoldDirectory, an existing Name fails here: the folder must be new.
  if (mkdirat(Parent->Descriptor, Name.c_str(), 0777) != 0) {
    *Problem = std::strerror(errno);
    return nullptr;
  }
  // The joined path is kept for StillInPlace's lstat.
  return Held(openat(Parent->Descriptor, Name.c_str(), HoldFlags), Parent->Path + "/" + Name,
              Problem);
}

bool HeldDirectoryEmpty(HeldDirectory* Directory, bool* Empty, std::string* Problem) {
  // A directory stream of its own: listing moves the offset it reads at.
  const int Descriptor = openat(Directory->Descriptor, ".", HoldFlags);
  // On success fdopendir takes over the descriptor, and closedir in ReadEntries closes it.
  DIR* const Listing = Descriptor < 0 ? nullptr : fdopendir(Descriptor);
  // errno is saved around close so that ReadEntries reports fdopendir's error.
  if (Listing == nullptr && Descriptor >= 0) {
    const int Error = errno;
    close(Descriptor);
    errno = Error;
  }
  std::vector<DirectoryEntry> First;
  // A cap of 1 stops at the first entry, which is enough to tell empty from not.
  if (!ReadEntries(Listing, 1, &First, Problem))
    return false;
  *Empty = First.empty();
  return true;
}

bool StillInPlace(HeldDirectory* Directory, std::string* Problem) {
  struct stat Own {
  }, Named{};
  // lstat, not stat, so a link put at the name has an inode of its own and does not match.
  if (fstat(Directory->Descriptor, &Own) != 0 || lstat(Directory->Path.c_str(), &Named) != 0 ||
      Own.st_dev != Named.st_dev || Own.st_ino != Named.st_ino) {
    *Problem = "moved or replaced while recording";
    return false;
  }
  return true;
}

void ReleaseDirectory(HeldDirectory* Directory) {
  close(Directory->Descriptor);
  delete Directory;
}

NewFile* CreateNewFileIn(HeldDirectory* Directory, const std::string& Name, std::string* Problem) {
  return CreateNewFileAt(Directory->Descriptor, Name, Problem);
}

void RemoveFileIn(HeldDirectory* Directory, const std::string& Name) {
  // The result is ignored.
  unlinkat(Directory->Descriptor, Name.c_str(), 0);
}

std::intptr_t NewFileHandle(NewFile* File) {
  // File keeps ownership: the descriptor stays open until CloseNewFile.
  return File->Descriptor;
}
