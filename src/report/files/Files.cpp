/*
 * Reads files through the per-platform primitives OpenRegularFile, ReopenNewFile, FileSize,
 * ReadFileAt and CloseReadingFile. ReadRegularFile and ReadNewFile differ only in how they get a
 * ReadingFile, and both then go through ReadOpened for the cap. ReadFileEnd opens by path and
 * reads just the tail.
 */
#include "report/files/Files.h"

namespace {

// Owns File from here on and closes it on every path. When ReadFileAt fails, Status stays Failed
// with its Problem. Example: with Limit 100, a 101-byte read means TooLarge and the bytes are
// dropped.
FileRead ReadOpened(ReadingFile* File, std::uint64_t Offset, std::size_t Limit) {
  FileRead Result;
  // One byte past the limit tells a file that is too large, whatever its
  // size said a moment ago.
  Result.Bytes.resize(Limit + 1);
  const long long Count = ReadFileAt(File, &Result.Bytes[0], Limit + 1, Offset, &Result.Problem);
  CloseReadingFile(File);
  Result.Bytes.resize(Count > 0 ? static_cast<std::size_t>(Count) : 0);
  if (Count < 0)
    return Result;
  if (Result.Bytes.size() > Limit) {
    Result.Status = ReadStatus::TooLarge;
    Result.Bytes.clear();
    return Result;
  }
  Result.Status = ReadStatus::Ok;
  return Result;
}

} // namespace

FileRead ReadRegularFile(const std::string& Path, std::size_t Limit) {
  FileRead Failed;
  ReadingFile* const File = OpenRegularFile(Path, &Failed);
  return File == nullptr ? Failed : ReadOpened(File, 0, Limit);
}

FileRead ReadNewFile(NewFile* Made, std::uint64_t Offset, std::size_t Limit) {
  FileRead Failed;
  ReadingFile* const File = ReopenNewFile(Made, &Failed);
  return File == nullptr ? Failed : ReadOpened(File, Offset, Limit);
}

// The tail starts at Length - Size: a 1000-byte file with Size 64 is read from byte 936. A file
// shorter than Size is read from 0 and yields fewer bytes.
std::string ReadFileEnd(const std::string& Path, std::size_t Size) {
  FileRead Failed;
  ReadingFile* const File = OpenRegularFile(Path, &Failed);
  if (File == nullptr)
    return "";
  const unsigned long long Length = FileSize(File);
  std::string Bytes(Size, '\0');
  std::string Problem;
  const long long Count =
      ReadFileAt(File, &Bytes[0], Size, Length > Size ? Length - Size : 0, &Problem);
  CloseReadingFile(File);
  Bytes.resize(Count > 0 ? static_cast<std::size_t>(Count) : 0);
  return Bytes;
}
