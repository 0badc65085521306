// Files on POSIX systems: open with O_NONBLOCK and fstat before reading, so
// that a FIFO is refused rather than waited on; O_CREAT | O_EXCL | O_NOFOLLOW
// for every new file.
#include "report/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

struct NewFile {
  int Descriptor;
};

namespace {

int OpenForReading(const std::string& Path, FileRead* Result, struct stat* Status) {
  const int Descriptor = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (Descriptor < 0) {
    Result->Status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    Result->Problem = std::strerror(errno);
    return -1;
  }
  if (fstat(Descriptor, Status) != 0) {
    Result->Problem = std::strerror(errno);
    close(Descriptor);
    return -1;
  }
  if (!S_ISREG(Status->st_mode)) {
    Result->Status = ReadStatus::NotRegular;
    Result->Problem = "not a regular file";
    close(Descriptor);
    return -1;
  }
  return Descriptor;
}

// Reads up to Size bytes at Offset; the count read, or -1 with errno set.
ssize_t ReadAt(int Descriptor, char* Into, std::size_t Size, off_t Offset) {
  std::size_t Done = 0;
  while (Done < Size) {
    const ssize_t Count =
        pread(Descriptor, Into + Done, Size - Done, Offset + static_cast<off_t>(Done));
    if (Count < 0 && errno == EINTR)
      continue;
    if (Count < 0)
      return -1;
    if (Count == 0)
      break;
    Done += static_cast<std::size_t>(Count);
  }
  return static_cast<ssize_t>(Done);
}

} // namespace

FileRead ReadRegularFile(const std::string& Path, std::size_t Limit) {
  FileRead Result;
  struct stat Status {};
  const int Descriptor = OpenForReading(Path, &Result, &Status);
  if (Descriptor < 0)
    return Result;
  // One byte past the limit tells a file that is too large, whatever its
  // size said a moment ago.
  Result.Bytes.resize(Limit + 1);
  const ssize_t Count = ReadAt(Descriptor, &Result.Bytes[0], Limit + 1, 0);
  const int Error = errno;
  close(Descriptor);
  if (Count < 0) {
    Result.Problem = std::strerror(Error);
    Result.Bytes.clear();
    return Result;
  }
  Result.Bytes.resize(static_cast<std::size_t>(Count));
  if (Result.Bytes.size() > Limit) {
    Result.Status = ReadStatus::TooLarge;
    Result.Bytes.clear();
    return Result;
  }
  Result.Status = ReadStatus::Ok;
  return Result;
}

std::string ReadFileEnd(const std::string& Path, std::size_t Size) {
  FileRead Ignored;
  struct stat Status {};
  const int Descriptor = OpenForReading(Path, &Ignored, &Status);
  if (Descriptor < 0)
    return "";
  const off_t Start =
      Status.st_size > static_cast<off_t>(Size) ? Status.st_size - static_cast<off_t>(Size) : 0;
  std::string Bytes(Size, '\0');
  const ssize_t Count = ReadAt(Descriptor, &Bytes[0], Size, Start);
  close(Descriptor);
  Bytes.resize(Count > 0 ? static_cast<std::size_t>(Count) : 0);
  return Bytes;
}

NewFile* CreateNewFile(const std::string& Path, std::string* Problem) {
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
  const bool Closed = close(File->Descriptor) == 0;
  if (!Closed)
    *Problem = std::strerror(errno);
  delete File;
  return Closed;
}
