// Files as lockbench-report reads and writes them, safe against what a
// careless script or a hostile user may leave in a directory: reads never
// block and never take more than a cap; new files are made new, never
// through a link, never over an old file. One implementation file per
// platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ReadStatus { Ok, Missing, NotRegular, TooLarge, Failed };

struct FileRead {
  ReadStatus Status = ReadStatus::Failed;
  std::string Bytes;   // when Ok
  std::string Problem; // otherwise, in a few words: "not a regular file"
};

// The bytes of the regular file at Path, at most Limit of them: a FIFO, a
// device or a directory is NotRegular, found without waiting for a writer; a
// larger file is TooLarge, read no further than Limit + 1 bytes.
FileRead ReadRegularFile(const std::string& Path, std::size_t Limit);

// What a directory holds, "." and ".." left out, each name with whether it
// leads to a directory (through a link, as opening it would).
struct DirectoryEntry {
  std::string Name;
  bool Directory = false;
};
// False, with the problem, when Path cannot be listed.
bool ListDirectory(const std::string& Path, std::vector<DirectoryEntry>* Entries,
                   std::string* Problem);

// Whether Path leads to something, and whether to a directory (through links).
bool Exists(const std::string& Path);
bool IsDirectory(const std::string& Path);

// Whether two paths lead to one file.
bool SameFile(const std::string& First, const std::string& Second);

// The last Size bytes (or fewer) of the regular file at Path; empty when it
// cannot be read.
std::string ReadFileEnd(const std::string& Path, std::size_t Size);

// A file made by this process, written in order.
struct NewFile;

// Creates Path, which must not exist (not even as a link): null with the
// reason otherwise. It can be read back through ReadNewFile.
NewFile* CreateNewFile(const std::string& Path, std::string* Problem);

// Appends Text, on its way to the disk once this returns.
bool WriteNewFile(NewFile* File, const std::string& Text, std::string* Problem);

// Closes and frees File; false when an earlier write turns out to have failed.
bool CloseNewFile(NewFile* File, std::string* Problem);

// A directory held open while a recording is made in it: files and folders
// are made relative to it, never through a link put in place of it or of a
// folder in it, and a directory moved or replaced under its name is noticed.
struct HeldDirectory;

// Makes the directory Path, or takes it when it exists and is a directory,
// not a link: null with the reason otherwise.
HeldDirectory* HoldDirectory(const std::string& Path, std::string* Problem);

// Makes the folder Name in Parent, which must not exist, and holds it.
HeldDirectory* HoldFolder(HeldDirectory* Parent, const std::string& Name, std::string* Problem);

// Whether the held directory itself holds nothing; false, with the problem,
// when it cannot be listed.
bool HeldDirectoryEmpty(HeldDirectory* Directory, bool* Empty, std::string* Problem);

// Whether Directory is still the directory its name leads to.
bool StillInPlace(HeldDirectory* Directory, std::string* Problem);

void ReleaseDirectory(HeldDirectory* Directory);

// Creates Name in Directory, as CreateNewFile does.
NewFile* CreateNewFileIn(HeldDirectory* Directory, const std::string& Name, std::string* Problem);

// Removes the file Name, made by this process a moment ago, from Directory.
void RemoveFileIn(HeldDirectory* Directory, const std::string& Name);

// File's bytes from Offset on, at most Limit of them (TooLarge past that),
// read through the file this process made, never by its name again: what a
// link or a FIFO put in its place since holds is not read.
FileRead ReadNewFile(NewFile* File, std::uint64_t Offset, std::size_t Limit);

// The platform's own handle of File (a descriptor, or a HANDLE), for a child
// process's standard output.
std::intptr_t NewFileHandle(NewFile* File);

// What the reads above stand on, one implementation per platform.
struct ReadingFile;
// Opens Path for reading if it is a regular file, without waiting for a
// writer; otherwise null, with Failed's status and problem set.
ReadingFile* OpenRegularFile(const std::string& Path, FileRead* Failed);
// The file's size now; it may grow as it is read.
unsigned long long FileSize(ReadingFile* File);
// Reads up to Size bytes at Offset: the count read, or -1 with the problem.
long long ReadFileAt(ReadingFile* File, char* Into, std::size_t Size, unsigned long long Offset,
                     std::string* Problem);
void CloseReadingFile(ReadingFile* File);
// A reading of File of its own: reading it moves nothing another holder of
// File writes at.
ReadingFile* ReopenNewFile(NewFile* File, FileRead* Failed);
