// Files on POSIX systems: open with O_NONBLOCK and fstat before reading, so
// that a FIFO is refused rather than waited on; O_CREAT | O_EXCL | O_NOFOLLOW
// for every new file.
#include "report/platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Owns a descriptor opened for writing until CloseNewFile closes it and frees the object.
struct NewFile {
  int Descriptor;
};

// Size is the file's length at open; FileSize returns it without looking again, so later growth is
// not seen.
struct ReadingFile {
  int Descriptor;
  off_t Size;
};

ReadingFile* OpenRegularFile(const std::string& Path, FileRead* Failed) {
  const int Descriptor = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (Descriptor < 0) {
    // ENOENT is told apart, so a caller can treat a missing file differently from one that cannot
    // be opened.
    Failed->Status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    Failed->Problem = std::strerror(errno);
    return nullptr;
  }
  struct stat Status {};
  if (fstat(Descriptor, &Status) != 0) {
    Failed->Problem = std::strerror(errno);
    close(Descriptor);
    return nullptr;
  }
  // Directories, FIFOs and devices are refused, and the descriptor is closed before returning.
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

// Reads until Size bytes are in or the end of the file is reached, so the result can be short. A
// 100-byte file read at offset 90 for 20 bytes gives 10. On an error other than EINTR, which is
// retried, it returns -1 with Problem set.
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

NewFile* CreateNewFile(const std::string& Path, std::string* Problem) {
  // O_EXCL makes this fail if the path already exists, and O_NOFOLLOW if it is a symbolic link.
  // The mode 0666 is narrowed by the umask.
  const int Descriptor =
      open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (Descriptor < 0) {
    *Problem = std::strerror(errno);
    return nullptr;
  }
  return new NewFile{Descriptor};
}

bool WriteNewFile(NewFile* File, const std::string& Text, std::string* Problem) {
  for (std::size_t Offset = 0; Offset < Text.size();) {
    const ssize_t Count = write(File->Descriptor, Text.data() + Offset, Text.size() - Offset);
    if (Count < 0 && errno == EINTR)
      continue;
    // A write of zero bytes is reported as EIO, since retrying it could loop forever.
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
  // File is freed even when close fails, so it must not be closed again.
  const bool Closed = close(File->Descriptor) == 0;
  if (!Closed)
    *Problem = std::strerror(errno);
  delete File;
  return Closed;
}
