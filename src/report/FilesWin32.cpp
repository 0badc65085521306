// Files on Windows: GetFileType tells a disk file from a pipe or a device
// before anything is read; CREATE_NEW for every new file, which fails on any
// existing name, a link's included.
#include "report/Files.h"

#include "windows/SystemErrorText.h"

#include <windows.h>

#include <algorithm>

// Holds the handle that CreateNewFile opened. It is allocated on the heap there and freed only by
// CloseNewFile, so each file that CreateNewFile returns needs one CloseNewFile call.
struct NewFile {
  HANDLE Handle;
};

namespace {

// Turns a Windows error code into the text that callers store in Problem, using a 320-byte buffer.
std::string ErrorText(DWORD Error) {
  char Text[320];
  SystemErrorText(Error, Text, sizeof Text);
  return Text;
}

// Returns nullptr rather than INVALID_HANDLE_VALUE on failure, so callers test against nullptr,
// and it fills Status and Problem in Result. The share flags let other processes go on reading,
// writing or deleting the file while it is open here.
HANDLE OpenForReading(const std::string& Path, FileRead* Result) {
  const HANDLE File = CreateFileA(Path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    // Only a missing file or a missing folder counts as Missing; every other open error, such as
    // access denied, is Failed.
    Result->Status = Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND
                         ? ReadStatus::Missing
                         : ReadStatus::Failed;
    Result->Problem = ErrorText(Error);
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION Information = {};
  // A handle that opened but refers to a pipe, a device or a directory is closed here, so callers
  // never read from it.
  if (GetFileType(File) != FILE_TYPE_DISK || !GetFileInformationByHandle(File, &Information) ||
      (Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Result->Status = ReadStatus::NotRegular;
    Result->Problem = "not a regular file";
    CloseHandle(File);
    return nullptr;
  }
  return File;
}

// Reads up to Size bytes from where File stands; the count, or -1.
long long ReadSome(HANDLE File, char* Into, std::size_t Size) {
  std::size_t Done = 0;
  while (Done < Size) {
    DWORD Count = 0;
    // Each ReadFile asks for at most 1 << 20 = 1048576 bytes, so the cast to DWORD never truncates
    // a large Size.
    const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(Size - Done, 1 << 20));
    // A failed read returns -1 even after earlier chunks succeeded, and the callers then discard
    // the partial bytes.
    if (!ReadFile(File, Into + Done, Chunk, &Count, nullptr))
      return -1;
    // Zero bytes read means end of file, so a file shorter than Size ends the loop early.
    if (Count == 0)
      break;
    Done += Count;
  }
  return static_cast<long long>(Done);
}

} // namespace

FileRead ReadRegularFile(const std::string& Path, std::size_t Limit) {
  FileRead Result;
  const HANDLE File = OpenForReading(Path, &Result);
  if (File == nullptr)
    return Result;
  // One byte more than Limit is requested, so an oversized file shows itself without asking for
  // its size. With Limit 1000, a 5000-byte file gives Count 1001 and TooLarge, while a file of
  // exactly 1000 bytes gives 1000 and Ok.
  Result.Bytes.resize(Limit + 1);
  const long long Count = ReadSome(File, &Result.Bytes[0], Limit + 1);
  // The error is read before CloseHandle, because CloseHandle can overwrite the thread's last
  // error.
  const DWORD Error = GetLastError();
  CloseHandle(File);
  if (Count < 0) {
    Result.Problem = ErrorText(Error);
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
  const HANDLE File = OpenForReading(Path, &Ignored);
  if (File == nullptr)
    return "";
  LARGE_INTEGER Length = {}, Start = {};
  std::string Bytes;
  if (GetFileSizeEx(File, &Length)) {
    // With Length 10000 and Size 4096, reading starts at offset 5904; a 3000-byte file starts at 0
    // and yields all 3000 bytes.
    Start.QuadPart = Length.QuadPart > static_cast<LONGLONG>(Size)
                         ? Length.QuadPart - static_cast<LONGLONG>(Size)
                         : 0;
    Bytes.resize(Size);
    const long long Count =
        SetFilePointerEx(File, Start, nullptr, FILE_BEGIN) ? ReadSome(File, &Bytes[0], Size) : -1;
    // A failed seek or read leaves the string empty, the same result as a failed open.
    Bytes.resize(Count > 0 ? static_cast<std::size_t>(Count) : 0);
  }
  CloseHandle(File);
  return Bytes;
}

NewFile* CreateNewFile(const std::string& Path, std::string* Problem) {
  // FILE_SHARE_READ lets other processes read the file while it is written, but not write to it.
  const HANDLE File = CreateFileA(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    *Problem = ErrorText(GetLastError());
    return nullptr;
  }
  return new NewFile{File};
}

bool WriteNewFile(NewFile* File, const std::string& Text, std::string* Problem) {
  for (std::size_t Offset = 0; Offset < Text.size();) {
    DWORD Written = 0;
    const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(Text.size() - Offset, 1 << 20));
    // A call that succeeds yet writes nothing would otherwise repeat forever at the same Offset.
    if (!WriteFile(File->Handle, Text.data() + Offset, Chunk, &Written, nullptr) || Written == 0) {
      *Problem = ErrorText(GetLastError());
      return false;
    }
    Offset += Written;
  }
  // The data is flushed before success is reported, so true means the system accepted the flush of
  // every byte.
  if (!FlushFileBuffers(File->Handle)) {
    *Problem = ErrorText(GetLastError());
    return false;
  }
  return true;
}

bool CloseNewFile(NewFile* File, std::string* Problem) {
  const bool Closed = CloseHandle(File->Handle) != 0;
  if (!Closed)
    *Problem = ErrorText(GetLastError());
  // The NewFile is freed even when CloseHandle fails, so File must not be used after this call in
  // either case.
  delete File;
  return Closed;
}
