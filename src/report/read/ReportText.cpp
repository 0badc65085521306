/*
 * Reads a report's bytes into a Report, saying on standard error under the report's name why they
 * cannot be read. ReadBoundedReport refuses oversized input before any parsing, then hands the
 * bytes to ReadReportText, which parses them and, on failure, checks for an executable's mark to
 * give a clearer message than a line error.
 */
#include "report/read/ReportText.h"

#include "report/basics/Printable.h"

#include <cstdio>

namespace {

// A program named where a report belongs: its executable format's mark.
bool LooksLikeAProgram(const std::string& Bytes) {
  // rfind from position 0 matches only at the very start, so each test checks a prefix without
  // scanning the rest.
  return Bytes.rfind("\x7f"
                     "ELF",
                     0) == 0 ||
         Bytes.rfind("MZ", 0) == 0 || Bytes.rfind("\xcf\xfa\xed\xfe", 0) == 0;
}

} // namespace

const std::string TooLarge = "larger than " + std::to_string(ReportSizeLimit / 1024) +
                             " KiB, so not a lockbench report (a complete one is under 3 KiB)";

void Complain(const std::string& Name, const std::string& Problem) {
  std::fprintf(stderr, "lockbench-report: %s: %s\n", Printable(Name).c_str(),
               Printable(Problem).c_str());
}

bool ReadReportText(const std::string& Bytes, const std::string& Name, Report* Parsed) {
  const ParseResult Result = ReadReportBytes(Bytes);
  // The mark is checked only after parsing fails, so a readable report is never refused for its
  // first bytes.
  if (!Result.Ok && LooksLikeAProgram(Bytes)) {
    Complain(Name, "a program, not a report: record its runs first, then read the recording "
                   "(lockbench-report record -n 5 -o DIR --lockbench A --lockbench B; "
                   "lockbench-report compare DIR)");
    return false;
  }
  if (!Result.Ok) {
    std::fprintf(stderr, "lockbench-report: %s:%d: %s\n", Printable(Name).c_str(), Result.Line,
                 Result.Error.c_str());
    return false;
  }
  *Parsed = Result.Parsed;
  return true;
}

// Bytes read up to one past the size limit.
bool ReadBoundedReport(const std::string& Bytes, const std::string& Name, Report* Parsed) {
  // The caller reads one byte past the limit, so 65537 bytes means more followed.
  if (Bytes.size() > ReportSizeLimit) {
    Complain(Name, TooLarge);
    return false;
  }
  return ReadReportText(Bytes, Name, Parsed);
}
