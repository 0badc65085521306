// lockbench-report's process on Windows: standard input read as bytes.
#include "report/process/ReportProcess.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void PrepareReportProcess() {
  // A report on standard input is read as bytes: text mode would turn CR LF
  // into LF and stop at a Ctrl-Z.
  _setmode(_fileno(stdin), _O_BINARY);
}

bool StandardOutputWasClosed() {
  return false;
}

bool StandardInputIsStream() {
  // FILE_TYPE_UNKNOWN (no handle, or a failure) is read as a file: all at once.
  const DWORD Type = GetFileType(GetStdHandle(STD_INPUT_HANDLE));
  return Type == FILE_TYPE_PIPE || Type == FILE_TYPE_CHAR;
}

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}
