// gnuplot on Windows: gnuplot.exe is found on PATH and fed through
// a pipe; the chart is written to a temporary file beside the target.
#include "report/gnuplot/Gnuplot.h"

#include "platform/SystemErrorText.h"
#include "report/process/StartProcessWin32.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// Set by the console control handler and read by the wait loop in RunGnuplot and by DrawChart's
// final outcome, so an interrupt both ends gnuplot and reports Interrupted.
std::atomic<bool> Interrupted{false};

// Only Ctrl-C, Ctrl-Break and console close are taken; returning TRUE marks the event handled, so
// the process goes on long enough to end gnuplot and delete the temporary file, while FALSE passes
// any other event to the next handler.
BOOL WINAPI OnControl(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT)
    return FALSE;
  Interrupted = true;
  return TRUE;
}

std::string SystemError(const std::string& What, DWORD Error) {
  char Reason[320];
  SystemErrorText(Error, Reason, sizeof Reason);
  return What + ": " + Reason;
}

// gnuplot.exe in PATH's absolute directories only. CreateProcess's own
// search, and SearchPath for an empty or relative entry, would look in the
// current directory, where anyone's gnuplot.exe may lie.
std::string FindGnuplot() {
  // The first call, with no buffer, returns the size PATH needs including its terminating null;
  // zero means PATH is unset or empty, and then nothing is searched.
  const DWORD PathLength = GetEnvironmentVariableA("PATH", nullptr, 0);
  std::vector<char> Path(PathLength + 1, '\0');
  if (PathLength == 0 || GetEnvironmentVariableA("PATH", Path.data(), PathLength) == 0)
    return "";
  const std::string Directories = Path.data();
  // Start may equal the size so that the entry after the last ';' is still read; an empty entry,
  // as between ";;", gives an empty Directory that the absolute test rejects.
  for (std::size_t Start = 0; Start <= Directories.size();) {
    std::size_t End = Directories.find(';', Start);
    if (End == std::string::npos)
      End = Directories.size();
    std::string Directory = Directories.substr(Start, End - Start);
    Start = End + 1;
    // A quoted entry such as "C:\Program Files\gnuplot\bin" is searched without its quotes.
    if (Directory.size() >= 2 && Directory.front() == '"' && Directory.back() == '"')
      Directory = Directory.substr(1, Directory.size() - 2);
    // Absolute means a drive letter followed by a separator ("C:\" or "C:/") or a UNC path
    // starting with two backslashes; a drive-relative "C:bin" is skipped.
    const bool Absolute = (Directory.size() >= 3 && Directory[1] == ':' &&
                           (Directory[2] == '\\' || Directory[2] == '/')) ||
                          Directory.rfind("\\\\", 0) == 0;
    if (!Absolute)
      continue;
    const char Last = Directory.back();
    // Directory has at least two characters here, so back() is safe; "C:\tools\" gives
    // "C:\tools\gnuplot.exe" and "C:\tools" gives the same.
    const std::string Candidate =
        Directory + (Last == '\\' || Last == '/' ? "" : "\\") + "gnuplot.exe";
    const DWORD Attributes = GetFileAttributesA(Candidate.c_str());
    // Any existing non-directory is taken.
    if (Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY))
      return Candidate;
  }
  return "";
}

bool WriteAll(HANDLE Pipe, const std::string& Text) {
  for (std::size_t Offset = 0; Offset < Text.size();) {
    DWORD Written = 0;
    // Each write is at most 1 MiB (1 << 20), so the count fits a DWORD; zero bytes written is
    // treated as failure, which stops the loop from spinning.
    const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(Text.size() - Offset, 1 << 20));
    if (!WriteFile(Pipe, Text.data() + Offset, Chunk, &Written, nullptr) || Written == 0)
      return false;
    Offset += Written;
  }
  return true;
}

// Runs gnuplot with Script on its standard input and Output as its standard
// output, and waits for it; an interrupt ends it.
ChartOutcome RunGnuplot(const std::string& Script, HANDLE Output, std::string* Problem) {
  const std::string Gnuplot = FindGnuplot();
  if (Gnuplot.empty()) {
    *Problem = "gnuplot not found: install gnuplot for Windows (gnuplot.info) and put the folder "
               "holding gnuplot.exe on PATH";
    return ChartOutcome::Missing;
  }
  // Both pipe ends start inheritable so the reading end can become gnuplot's standard input.
  SECURITY_ATTRIBUTES Inherited = {sizeof Inherited, nullptr, TRUE};
  HANDLE Read = nullptr, Write = nullptr;
  if (!CreatePipe(&Read, &Write, &Inherited, 0)) {
    *Problem = SystemError("cannot start gnuplot", GetLastError());
    return ChartOutcome::Failed;
  }
  // Only the reading end goes to gnuplot, or it would never see the end.
  if (!SetHandleInformation(Write, HANDLE_FLAG_INHERIT, 0)) {
    *Problem = SystemError("cannot start gnuplot", GetLastError());
    CloseHandle(Read);
    CloseHandle(Write);
    return ChartOutcome::Failed;
  }
  DWORD StartError = 0;
  const HANDLE Process = StartProcess(Gnuplot, Read, Output, &StartError);
  // Once gnuplot holds its copy, this process closes its reading end, leaving gnuplot as the
  // pipe's only reader.
  CloseHandle(Read);
  if (Process == nullptr) {
    CloseHandle(Write);
    *Problem = SystemError("cannot start " + Gnuplot, StartError);
    return ChartOutcome::Failed;
  }
  const bool Written = WriteAll(Write, Script);
  // Taken before CloseHandle, which could change the thread's last error.
  const DWORD WriteError = GetLastError();
  // Closing the writing end is what gives gnuplot the end of its input, so it must come before the
  // wait.
  CloseHandle(Write);

  DWORD Waited;
  // Polls every 100 ms; while interrupted it calls TerminateProcess with exit code 130 on each
  // timeout until the process is signalled.
  while ((Waited = WaitForSingleObject(Process, 100)) == WAIT_TIMEOUT)
    if (Interrupted)
      TerminateProcess(Process, 130);
  DWORD Status = 0;
  // A wait or exit-code failure is reported first, then an interrupt, then a nonzero exit; a
  // failed write is reported only when gnuplot itself exited with 0.
  if (Waited != WAIT_OBJECT_0 || !GetExitCodeProcess(Process, &Status))
    *Problem = SystemError("cannot learn whether gnuplot succeeded", GetLastError());
  else if (Interrupted)
    *Problem = "interrupted: no chart written";
  else if (Status != 0)
    *Problem = "gnuplot failed (exit status " + std::to_string(Status) + ")";
  else if (!Written)
    *Problem = SystemError("cannot send the chart to gnuplot", WriteError);
  CloseHandle(Process);
  // An interrupt wins over any problem set above.
  if (Interrupted)
    return ChartOutcome::Interrupted;
  return Problem->empty() ? ChartOutcome::Drawn : ChartOutcome::Failed;
}

// Whether the file gnuplot wrote is on the disk and whole.
std::string CheckWritten(HANDLE Output, const std::string& Temporary, const std::string& OutputPath,
                         WholeChartCheck IsWhole) {
  if (!FlushFileBuffers(Output))
    return SystemError("cannot write " + Temporary, GetLastError());
  return JudgeChartFile(Temporary, OutputPath, IsWhole);
}

} // namespace

ChartOutcome DrawChart(const std::string& Script, const std::string& OutputPath,
                       WholeChartCheck IsWhole, std::string* Problem) {
  SetConsoleCtrlHandler(OnControl, TRUE);
  // Beside the target, so that the move that publishes it stays within one
  // volume.
  const std::size_t Slash = OutputPath.find_last_of("/\\");
  // The directory keeps its trailing separator: "charts\out.png" gives "charts\", and a bare file
  // name gives ".".
  const std::string Directory = Slash == std::string::npos ? "." : OutputPath.substr(0, Slash + 1);
  char Temporary[MAX_PATH];
  // With 0 as the unique number, GetTempFileNameA creates an empty file with a new name, which is
  // why CreateFileA below opens it with TRUNCATE_EXISTING.
  if (GetTempFileNameA(Directory.c_str(), "lbc", 0, Temporary) == 0) {
    *Problem = SystemError("cannot create a file in " + Directory, GetLastError());
    return ChartOutcome::Failed;
  }
  SECURITY_ATTRIBUTES Inherited = {sizeof Inherited, nullptr, TRUE};
  // Inheritable so it can serve as gnuplot's standard output; FILE_SHARE_READ lets JudgeChartFile
  // read the file while this handle is still open.
  const HANDLE Output = CreateFileA(Temporary, GENERIC_WRITE, FILE_SHARE_READ, &Inherited,
                                    TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ChartOutcome Outcome = ChartOutcome::Failed;
  if (Output == INVALID_HANDLE_VALUE) {
    *Problem = SystemError(std::string("cannot open ") + Temporary, GetLastError());
  } else {
    Outcome = RunGnuplot(Script, Output, Problem);
    if (Outcome == ChartOutcome::Drawn)
      *Problem = CheckWritten(Output, Temporary, OutputPath, IsWhole);
    if (!CloseHandle(Output) && Problem->empty())
      *Problem = SystemError(std::string("cannot write ") + Temporary, GetLastError());
  }
  // Replaces an existing chart, and MOVEFILE_WRITE_THROUGH returns only once the move has been
  // flushed to disk.
  if (Outcome == ChartOutcome::Drawn && Problem->empty() &&
      !MoveFileExA(Temporary, OutputPath.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    *Problem = SystemError("cannot write " + OutputPath, GetLastError());
  if (Problem->empty())
    return ChartOutcome::Drawn;
  // Every failed path, including a temporary that could not be opened, deletes the file
  // GetTempFileNameA created.
  DeleteFileA(Temporary);
  // Interrupted outranks Missing, which outranks Failed.
  return Interrupted                        ? ChartOutcome::Interrupted
         : Outcome == ChartOutcome::Missing ? ChartOutcome::Missing
                                            : ChartOutcome::Failed;
}
