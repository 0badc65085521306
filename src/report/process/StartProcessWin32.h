// Starting a program with its standard input and output redirected, as
// lockbench-report does for gnuplot and for lockbench.
#pragma once

#include <windows.h>

#include <string>

// Starts Program (a full path, so that no search is made) with Input and
// Output, both inheritable, as its standard input and output, and this
// process's standard error as its own. Returns the process's handle, or null
// with the system's error in *Error.
inline HANDLE StartProcess(const std::string& Program, HANDLE Input, HANDLE Output, DWORD* Error) {
  // The child gets only inheritable handles: a copy of standard error that is.
  HANDLE Messages = nullptr;
  const HANDLE Own = GetStdHandle(STD_ERROR_HANDLE);
  if (Own != nullptr && Own != INVALID_HANDLE_VALUE)
    DuplicateHandle(GetCurrentProcess(), Own, GetCurrentProcess(), &Messages, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  STARTUPINFOA Startup = {};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = Input;
  Startup.hStdOutput = Output;
  Startup.hStdError = Messages;
  PROCESS_INFORMATION Process = {};
  std::string CommandLine = "\"" + Program + "\"";
  const BOOL Started = CreateProcessA(Program.c_str(), CommandLine.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &Startup, &Process);
  *Error = GetLastError();
  if (Messages != nullptr)
    CloseHandle(Messages);
  if (!Started)
    return nullptr;
  CloseHandle(Process.hThread);
  return Process.hProcess;
}
