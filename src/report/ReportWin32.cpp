// lockbench-report on Windows: gnuplot.exe is found on PATH and fed through
// a pipe; the chart is written to a temporary file beside the target.
#include "report/ReportPlatform.h"

#include "windows/StartProcess.h"
#include "windows/SystemErrorText.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::string SystemError(const std::string& What, DWORD Error) {
  char Reason[320];
  SystemErrorText(Error, Reason, sizeof Reason);
  return What + ": " + Reason;
}

// gnuplot.exe in PATH's absolute directories only. CreateProcess's own
// search, and SearchPath for an empty or relative entry, would look in the
// current directory, where anyone's gnuplot.exe may lie.
std::string FindGnuplot() {
  const DWORD PathLength = GetEnvironmentVariableA("PATH", nullptr, 0);
  std::vector<char> Path(PathLength + 1, '\0');
  if (PathLength == 0 || GetEnvironmentVariableA("PATH", Path.data(), PathLength) == 0)
    return "";
  const std::string Directories = Path.data();
  for (std::size_t Start = 0; Start <= Directories.size();) {
    std::size_t End = Directories.find(';', Start);
    if (End == std::string::npos)
      End = Directories.size();
    std::string Directory = Directories.substr(Start, End - Start);
    Start = End + 1;
    if (Directory.size() >= 2 && Directory.front() == '"' && Directory.back() == '"')
      Directory = Directory.substr(1, Directory.size() - 2);
    const bool Absolute = (Directory.size() >= 3 && Directory[1] == ':' &&
                           (Directory[2] == '\\' || Directory[2] == '/')) ||
                          Directory.rfind("\\\\", 0) == 0;
    if (!Absolute)
      continue;
    const char Last = Directory.back();
    const std::string Candidate =
        Directory + (Last == '\\' || Last == '/' ? "" : "\\") + "gnuplot.exe";
    const DWORD Attributes = GetFileAttributesA(Candidate.c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY))
      return Candidate;
  }
  return "";
}

bool WriteAll(HANDLE Pipe, const std::string& Text) {
  for (std::size_t Offset = 0; Offset < Text.size();) {
    DWORD Written = 0;
    const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(Text.size() - Offset, 1 << 20));
    if (!WriteFile(Pipe, Text.data() + Offset, Chunk, &Written, nullptr) || Written == 0)
      return false;
    Offset += Written;
  }
  return true;
}

// Runs gnuplot with Script on its standard input and Output as its standard
// output, and waits for it. Empty on success.
std::string RunGnuplot(const std::string& Script, HANDLE Output) {
  const std::string Gnuplot = FindGnuplot();
  if (Gnuplot.empty())
    return "gnuplot not found: install gnuplot for Windows (gnuplot.info) and put the folder "
           "holding gnuplot.exe on PATH";
  SECURITY_ATTRIBUTES Inherited = {sizeof Inherited, nullptr, TRUE};
  HANDLE Read = nullptr, Write = nullptr;
  if (!CreatePipe(&Read, &Write, &Inherited, 0))
    return SystemError("cannot start gnuplot", GetLastError());
  // Only the reading end goes to gnuplot, or it would never see the end.
  if (!SetHandleInformation(Write, HANDLE_FLAG_INHERIT, 0)) {
    const DWORD Error = GetLastError();
    CloseHandle(Read);
    CloseHandle(Write);
    return SystemError("cannot start gnuplot", Error);
  }
  DWORD StartError = 0;
  const HANDLE Process = StartProcess(Gnuplot, Read, Output, &StartError);
  CloseHandle(Read);
  if (Process == nullptr) {
    CloseHandle(Write);
    return SystemError("cannot start " + Gnuplot, StartError);
  }
  const bool Written = WriteAll(Write, Script);
  const DWORD WriteError = GetLastError();
  CloseHandle(Write);

  DWORD Status = 0;
  std::string Problem;
  if (WaitForSingleObject(Process, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(Process, &Status))
    Problem = SystemError("cannot learn whether gnuplot succeeded", GetLastError());
  else if (Status != 0)
    Problem = "gnuplot failed (exit status " + std::to_string(Status) + ")";
  else if (!Written)
    Problem = SystemError("cannot send the chart to gnuplot", WriteError);
  CloseHandle(Process);
  return Problem;
}

} // namespace

void PrepareReportProcess() {
  // A report on standard input is read as bytes: text mode would turn CR LF
  // into LF and stop at a Ctrl-Z.
  _setmode(_fileno(stdin), _O_BINARY);
}

std::string DrawChart(const std::string& Script, const std::string& OutputPath) {
  // Beside the target, so that the move that publishes it stays within one
  // volume.
  const std::size_t Slash = OutputPath.find_last_of("/\\");
  const std::string Directory = Slash == std::string::npos ? "." : OutputPath.substr(0, Slash + 1);
  char Temporary[MAX_PATH];
  if (GetTempFileNameA(Directory.c_str(), "lbc", 0, Temporary) == 0)
    return SystemError("cannot create a file in " + Directory, GetLastError());
  SECURITY_ATTRIBUTES Inherited = {sizeof Inherited, nullptr, TRUE};
  const HANDLE Output = CreateFileA(Temporary, GENERIC_WRITE, FILE_SHARE_READ, &Inherited,
                                    TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string Problem;
  if (Output == INVALID_HANDLE_VALUE) {
    Problem = SystemError(std::string("cannot open ") + Temporary, GetLastError());
  } else {
    Problem = RunGnuplot(Script, Output);
    LARGE_INTEGER Size = {};
    if (Problem.empty() && !GetFileSizeEx(Output, &Size))
      Problem = SystemError(std::string("cannot read back ") + Temporary, GetLastError());
    if (Problem.empty() && Size.QuadPart == 0)
      Problem = "gnuplot wrote nothing";
    if (!CloseHandle(Output) && Problem.empty())
      Problem = SystemError(std::string("cannot write ") + Temporary, GetLastError());
  }
  if (Problem.empty() && !MoveFileExA(Temporary, OutputPath.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    Problem = SystemError("cannot write " + OutputPath, GetLastError());
  if (!Problem.empty())
    DeleteFileA(Temporary);
  return Problem;
}
