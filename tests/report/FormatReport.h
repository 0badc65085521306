// A report written back in lockbench's own lines, for the tests and the
// fuzzer that check the reader accepts nothing lockbench does not write.
#pragma once

#include "report/read/ReportFile.h"

#include <string>

// The lines lockbench wrote for what Parsed holds, with its line ends: the
// input of ParseReport up to its last complete line, except a line cut off.
inline std::string FormatReport(const Report& Parsed) {
  const std::string LineEnd = Parsed.CrLf ? "\r\n" : "\n";
  std::string Text;
  for (const ReportRow& Row : Parsed.Rows) {
    Text += "BufferSize=" + std::to_string(Row.BufferSize) + LineEnd;
    for (std::size_t Index = 0; Index < Row.Elapsed.size(); ++Index)
      Text += "NumThread=" + std::to_string(Index + 1) + "\tElapsed\t" +
              std::to_string(Row.Elapsed[Index]) + "\tmsec" + LineEnd;
  }
  if (Parsed.FailedThread >= 0)
    Text += "Thread #" + std::to_string(Parsed.FailedThread) + " creation failed" + LineEnd;
  return Text;
}
