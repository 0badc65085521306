/*
 * Turns a finished run into the fields of its runs.txt line. JudgeRun builds the ending text from
 * the RunEnd, the stop-request count and the too-long flag. It then reads the report back from
 * offset 0 through the handle record wrote it with, hashes it, classes it with ReportState, and
 * calls the run good only when every check passes. Percent and QuietNote format the
 * processor-share part of the same line.
 */
#include "report/record/RunOutcome.h"

#include "report/basics/Printable.h"
#include "report/basics/Sha256.h"
#include "report/read/ReportFile.h"

#include <algorithm>
#include <cstdio>

namespace {

// The size and read failures are classed before any parsing, so ReadReportBytes only ever sees
// bytes that were read whole.
std::string ReportState(const FileRead& File) {
  if (File.Status == ReadStatus::TooLarge)
    return "not a report (larger than " + std::to_string(ReportSizeLimit / 1024) + " KiB)";
  if (File.Status != ReadStatus::Ok)
    return "unreadable report (" + File.Problem + ")";
  const ParseResult Read = ReadReportBytes(File.Bytes);
  if (!Read.Ok)
    return "not a report (line " + std::to_string(Read.Line) + ": " + Read.Error + ")";
  if (Read.Parsed.Complete)
    return "complete report";
  std::string Where = Read.Parsed.Stopped;
  // The parser's 16-character "incomplete run: " prefix is dropped so the reason is not said twice
  // inside the parentheses.
  if (Where.rfind("incomplete run: ", 0) == 0)
    Where = Where.substr(16);
  return "incomplete report (" + Where + ")";
}

} // namespace

// Judged once nothing the run started is left to write to its report, and
// read through the file record made.
RunOutcome JudgeRun(const RunEnd& End, NewFile* Output, bool TooLong) {
  RunOutcome Outcome;
  Outcome.Interrupted = StopRequests() > 0;
  Outcome.Ended = (End.Normal ? "exit status " : "ended by signal ") + std::to_string(End.Status);
  // Too long replaces the exit status or signal text outright, while left-behind processes and
  // interruption only add to it, e.g. "interrupted (exit status 0)".
  if (TooLong)
    Outcome.Ended = "too long (ended by record past " + std::to_string(ReportSizeLimit / 1024) +
                    " KiB, more than any report holds)";
  if (End.LeftBehind)
    Outcome.Ended += ", processes it started left running (ended by record)";
  if (Outcome.Interrupted)
    Outcome.Ended = "interrupted (" + Outcome.Ended + ")";
  const FileRead File = ReadNewFile(Output, 0, ReportSizeLimit);
  if (File.Status == ReadStatus::Ok) {
    Outcome.Digest = Sha256Hex(File.Bytes);
    Outcome.Bytes = File.Bytes;
  }
  Outcome.Report = Printable(ReportState(File));
  // The note's fields are split at ';'.
  std::replace(Outcome.Report.begin(), Outcome.Report.end(), ';', ',');
  // Good needs a normal exit with status 0, none of the three flags, and exactly "complete
  // report", which the ';' replacement leaves unchanged.
  Outcome.Good = !Outcome.Interrupted && !TooLong && !End.LeftBehind && End.Normal &&
                 End.Status == 0 && Outcome.Report == "complete report";
  return Outcome;
}

std::string Percent(double Share) {
  char Text[32];
  // Share is a fraction: 0.123 prints as "12.3 %".
  std::snprintf(Text, sizeof Text, "%.1f %%", Share * 100);
  return Text;
}

// How quiet the run's processors were in the second before the run and while
// it ran.
std::string QuietNote(const RunShare& Before, const RunShare& During, int Processors) {
  std::string Note = "before it, others took " + (Before.Known ? Percent(Before.Others) : "?") +
                     "; while it ran, ";
  if (!During.Known)
    return Note + "the processors' time is unknown here";
  if (During.Mismatch)
    return Note + "the run's own time exceeds what its processors were busy for: share unknown";
  Note += "others took " + Percent(During.Others) +
          (During.StealKnown ? " and steal " + Percent(During.Steal) : std::string()) + " of its " +
          std::to_string(Processors) + " processor" + (Processors == 1 ? "" : "s");
  return Note + (Disturbed(During) ? ": disturbed" : ": quiet");
}
