// Reads a lockbench report back: the rows and their measurements, and, for a
// run that did not finish, where it stopped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ReportRow {
  std::int32_t BufferSize;
  std::int32_t PassCount;
  // Milliseconds for NumThread = 1, 2, ...; shorter than MaxThreads when the
  // run stopped inside this row.
  std::vector<std::uint32_t> Elapsed;
};

struct Report {
  std::vector<ReportRow> Rows; // in schedule order, from the first row
  bool Complete = false;
  std::string Stopped;            // for an incomplete run: where and why it stopped
  bool CrLf = false;              // the line ends are CR LF, as written on Windows: all or none are
  std::int32_t FailedThread = -1; // from a "Thread #<n> creation failed" line
};

// A report is at most a few KiB; input beyond this is not read.
constexpr std::size_t ReportSizeLimit = 64 * 1024;

struct ParseResult {
  bool Ok = false;
  Report Parsed;
  int Line = 0; // on failure: the 1-based line at fault
  std::string Error;
};

// Reads the text of a report: LF or CR LF line ends, the same throughout. A
// run that ended on a creation failure, or was cut off (the last line may lack
// its end, if it is the start of the line lockbench writes there), is read up
// to its last complete measurement; anything a lockbench run cannot have
// written is an error.
ParseResult ParseReport(std::string_view Text);

// Reads a report file's bytes: ASCII as lockbench writes it, or the same text
// re-encoded by a shell or an editor, as UTF-8 or UTF-16 (LE or BE) with a
// byte-order mark. Any other non-ASCII byte is an error.
ParseResult ReadReportBytes(std::string_view Bytes);
