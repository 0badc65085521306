// Files on Windows: GetFileType tells a disk file from a pipe or a device
// before anything is read; CREATE_NEW for every new file, which fails on any
// existing name, a link's included.
#include "report/files/Files.h"

#include "platform/SystemErrorText.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

// The handle is owned here and closed only by CloseNewFile.
struct NewFile {
  HANDLE Handle;
};

namespace {

std::string ErrorText(DWORD Error) {
  // SystemErrorText fills this fixed buffer, and the returned string is a copy of it.
  char Text[320];
  SystemErrorText(Error, Text, sizeof Text);
  return Text;
}

} // namespace

struct ReadingFile {
  HANDLE Handle;
};

ReadingFile* OpenRegularFile(const std::string& Path, FileRead* Failed) {
  // The share flags let other processes write, rename or delete the file while it is open.
  // OPEN_EXISTING never creates one.
  const HANDLE File = CreateFileA(Path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    // File-not-found and path-not-found both count as Missing.
    Failed->Status = Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND
                         ? ReadStatus::Missing
                         : ReadStatus::Failed;
    Failed->Problem = ErrorText(Error);
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION Information = {};
  // A pipe or character device has a file type other than FILE_TYPE_DISK. A directory passes that
  // test, so its attribute is checked as well.
  if (GetFileType(File) != FILE_TYPE_DISK || !GetFileInformationByHandle(File, &Information) ||
      (Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Failed->Status = ReadStatus::NotRegular;
    Failed->Problem = "not a regular file";
    CloseHandle(File);
    return nullptr;
  }
  return new ReadingFile{File};
}

// Queried on each call, unlike the POSIX size taken at open. It is 0 on failure, which makes
// ReadFileEnd read from the start.
unsigned long long FileSize(ReadingFile* File) {
  LARGE_INTEGER Size = {};
  return GetFileSizeEx(File->Handle, &Size) ? static_cast<unsigned long long>(Size.QuadPart) : 0;
}

long long ReadFileAt(ReadingFile* File, char* Into, std::size_t Size, unsigned long long Offset,
                     std::string* Problem) {
  LARGE_INTEGER Start = {};
  Start.QuadPart = static_cast<LONGLONG>(Offset);
  // Reads move this handle's file pointer. The handle belongs to this ReadingFile alone.
  if (!SetFilePointerEx(File->Handle, Start, nullptr, FILE_BEGIN)) {
    *Problem = ErrorText(GetLastError());
    return -1;
  }
  std::size_t Done = 0;
  while (Done < Size) {
    DWORD Count = 0;
    // Chunks of 1 << 20 = 1,048,576 bytes keep each count within a DWORD. A read of 3 MiB + 5
    // bytes takes four calls.
    const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(Size - Done, 1 << 20));
    if (!ReadFile(File->Handle, Into + Done, Chunk, &Count, nullptr)) {
      *Problem = ErrorText(GetLastError());
      return -1;
    }
    // A successful read of 0 bytes marks the end of the file.
    if (Count == 0)
      break;
    Done += Count;
  }
  return static_cast<long long>(Done);
}

void CloseReadingFile(ReadingFile* File) {
  CloseHandle(File->Handle);
  delete File;
}

// A handle of its own, not a duplicate: a duplicate would share the file
// pointer that the child writing its report through File writes at.
ReadingFile* ReopenNewFile(NewFile* File, FileRead* Failed) {
  // A new handle with its own file pointer, readable even though File was opened for writing only.
  // FILE_SHARE_WRITE lets it coexist with File's write access. On failure Status stays Failed.
  const HANDLE Handle = ReOpenFile(File->Handle, GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (Handle == INVALID_HANDLE_VALUE) {
    Failed->Problem = ErrorText(GetLastError());
    return nullptr;
  }
  return new ReadingFile{Handle};
}

bool ListDirectory(const std::string& Path, std::vector<DirectoryEntry>* Entries,
                   std::string* Problem) {
  WIN32_FIND_DATAA Found;
  const HANDLE Search = FindFirstFileA((Path + "/*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) {
    *Problem = ErrorText(GetLastError());
    return false;
  }
  do
    if (std::strcmp(Found.cFileName, ".") != 0 && std::strcmp(Found.cFileName, "..") != 0)
      Entries->push_back({Found.cFileName, IsDirectory(Path + "/" + Found.cFileName)});
  while (FindNextFileA(Search, &Found));
  // The loop ends when FindNextFileA fails. ERROR_NO_MORE_FILES is the normal end; any other error
  // fails the listing, though the entries read so far stay in Entries.
  const DWORD Error = GetLastError();
  FindClose(Search);
  if (Error != ERROR_NO_MORE_FILES)
    *Problem = ErrorText(Error);
  return Error == ERROR_NO_MORE_FILES;
}

bool Exists(const std::string& Path) {
  return GetFileAttributesA(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& Path) {
  const DWORD Attributes = GetFileAttributesA(Path.c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameFile(const std::string& First, const std::string& Second) {
  BY_HANDLE_FILE_INFORMATION Information[2] = {};
  const std::string* Paths[2] = {&First, &Second};
  for (int Index = 0; Index < 2; ++Index) {
    // Access 0 reads only metadata. FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened too.
    const HANDLE File = CreateFileA(Paths[Index]->c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (File == INVALID_HANDLE_VALUE)
      return false;
    const bool Read = GetFileInformationByHandle(File, &Information[Index]) != 0;
    CloseHandle(File);
    if (!Read)
      return false;
  }
  // The volume serial number and the two halves of the file index together identify one file.
  return Information[0].dwVolumeSerialNumber == Information[1].dwVolumeSerialNumber &&
         Information[0].nFileIndexHigh == Information[1].nFileIndexHigh &&
         Information[0].nFileIndexLow == Information[1].nFileIndexLow;
}

NewFile* CreateNewFile(const std::string& Path, std::string* Problem) {
  // CREATE_NEW fails on any existing name. FILE_SHARE_READ admits ReOpenFile's reading handle but
  // no other writer.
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
    // A write reported as 0 bytes counts as failure, so the loop cannot spin.
    if (!WriteFile(File->Handle, Text.data() + Offset, Chunk, &Written, nullptr) || Written == 0) {
      *Problem = ErrorText(GetLastError());
      return false;
    }
    Offset += Written;
  }
  // Flushed after each write, just as the POSIX side syncs.
  if (!FlushFileBuffers(File->Handle)) {
    *Problem = ErrorText(GetLastError());
    return false;
  }
  return true;
}

bool CloseNewFile(NewFile* File, std::string* Problem) {
  // File is freed even when CloseHandle fails.
  const bool Closed = CloseHandle(File->Handle) != 0;
  if (!Closed)
    *Problem = ErrorText(GetLastError());
  delete File;
  return Closed;
}

// Held without FILE_SHARE_DELETE: while its handle is open the directory can
// be neither renamed nor removed, so its name cannot be given to a link.
struct HeldDirectory {
  HANDLE Handle;
  std::string Path;
};

namespace {

HeldDirectory* Held(const std::string& Path, std::string* Problem) {
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory. FILE_FLAG_OPEN_REPARSE_POINT opens a
  // link or junction itself, not its target, so its attribute shows below and it is refused.
  const HANDLE Handle = CreateFileA(
      Path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) {
    *Problem = ErrorText(GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION Information = {};
  if (!GetFileInformationByHandle(Handle, &Information) ||
      !(Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (Information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(Handle);
    *Problem = "a link or not a directory: a recording is made in a directory of its own";
    return nullptr;
  }
  return new HeldDirectory{Handle, Path};
}

} // namespace

HeldDirectory* HoldDirectory(const std::string& Path, std::string* Problem) {
  // ERROR_ALREADY_EXISTS is accepted. Held then refuses a file or link at Path.
  if (!CreateDirectoryA(Path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *Problem = ErrorText(GetLastError());
    return nullptr;
  }
  return Held(Path, Problem);
}

HeldDirectory* HoldFolder(HeldDirectory* Parent, const std::string& Name, std::string* Problem) {
  const std::string Path = Parent->Path + "/" + Name;
  // No existing name is accepted: the folder must be new.
  if (!CreateDirectoryA(Path.c_str(), nullptr)) {
    *Problem = ErrorText(GetLastError());
    return nullptr;
  }
  return Held(Path, Problem);
}

// Held as it is, its name leads to it: listing by name lists it.
bool HeldDirectoryEmpty(HeldDirectory* Directory, bool* Empty, std::string* Problem) {
  std::vector<DirectoryEntry> Entries;
  // Lists by path, through ListDirectory.
  if (!ListDirectory(Directory->Path, &Entries, Problem))
    return false;
  *Empty = Entries.empty();
  return true;
}

// Always true on this platform.
bool StillInPlace(HeldDirectory*, std::string*) {
  return true; // held as it is, it cannot have moved
}

void ReleaseDirectory(HeldDirectory* Directory) {
  CloseHandle(Directory->Handle);
  delete Directory;
}

NewFile* CreateNewFileIn(HeldDirectory* Directory, const std::string& Name, std::string* Problem) {
  // Joined by path, not relative to the handle.
  return CreateNewFile(Directory->Path + "/" + Name, Problem);
}

void RemoveFileIn(HeldDirectory* Directory, const std::string& Name) {
  // The result is ignored.
  DeleteFileA((Directory->Path + "/" + Name).c_str());
}

std::intptr_t NewFileHandle(NewFile* File) {
  // File keeps ownership: the handle stays open until CloseNewFile.
  return reinterpret_cast<std::intptr_t>(File->Handle);
}
