#include "report/main/LiveSummary.h"

#include "report/read/ReportFile.h"
#include "report/read/Sample.h"
#include "report/views/Views.h"

#include "common/Schedule.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int Success = 0;
constexpr int Failure = 2;

// The summary of the rows of Parsed whose every measurement has arrived.
std::string RowsSoFar(const Report& Parsed) {
  Report Whole = Parsed;
  while (!Whole.Rows.empty() && Whole.Rows.back().Elapsed.size() < MaxThreads)
    Whole.Rows.pop_back();
  // Shown as whole: a row still running is not a run that stopped.
  Whole.Complete = true;
  Sample Runs = SampleOf(Whole, "<stdin>");
  ReadAsTrial(&Runs);
  // The word that the pass counts are guessed ends the table: it waits for
  // the whole report, so that each row's text goes on from the last.
  const std::string Text = FormatSummary(Runs), Note = PassCountNote(Runs);
  return Text.substr(0, Text.size() -
                            (Text.size() >= Note.size() &&
                                     Text.compare(Text.size() - Note.size(), Note.size(), Note) == 0
                                 ? Note.size()
                                 : 0));
}

struct Shown {
  std::string Text;     // written so far
  bool InStep = true;   // every write so far was a prefix of the final text
  std::size_t Rows = 0; // rows written
};

int ShowSoFar(const Report& Parsed, Shown* Written, int (*Write)(const std::string&)) {
  std::size_t Rows = 0;
  for (const ReportRow& Row : Parsed.Rows)
    Rows += Row.Elapsed.size() == MaxThreads;
  if (!Written->Text.empty() && Rows == Written->Rows)
    return Success;
  const std::string Text = RowsSoFar(Parsed);
  std::string New;
  if (Written->InStep && Text.compare(0, Written->Text.size(), Written->Text) == 0) {
    New = Text.substr(Written->Text.size());
  } else {
    // A wider figure widened every column: the new rows alone, at their width.
    Written->InStep = false;
    std::size_t Start = Text.size();
    for (std::size_t Row = Written->Rows; Row < Rows && Start > 0; ++Row)
      Start = Text.rfind('\n', Start - 2) + 1;
    New = Text.substr(Start);
  }
  Written->Text += New;
  Written->Rows = Rows;
  return New.empty() ? Success : Write(New);
}

// Rows already shown stay where they went: the last line there says they
// are refused, so that a file or pipe that took them is not read as a summary.
int Refused(const Shown& Written, int (*Write)(const std::string&)) {
  if (!Written.Text.empty())
    Write("refused: the input stopped being a lockbench report (standard error says where); "
          "the rows above are not a summary\n");
  return Failure;
}

} // namespace

int SummariseAsItArrives(int (*Write)(const std::string& Text)) {
  std::string Bytes;
  Shown Written;
  bool Readable = true; // every line so far reads as the start of a report
  for (int Byte; Bytes.size() <= ReportSizeLimit && (Byte = std::getc(stdin)) != EOF;) {
    Bytes += static_cast<char>(Byte);
    if (Byte != '\n' || !Readable)
      continue;
    const ParseResult Result = ReadReportBytes(Bytes);
    Readable = Result.Ok;
    if (Readable)
      if (const int Status = ShowSoFar(Result.Parsed, &Written, Write); Status != Success)
        return Status;
  }
  if (std::ferror(stdin) != 0) {
    std::fprintf(stderr, "lockbench-report: <stdin>: %s\n", std::strerror(errno));
    return Refused(Written, Write);
  }
  Sample Runs;
  if (!SampleOfBytes(Bytes, "-", &Runs))
    return Refused(Written, Write);
  const std::string Final = FormatSummary(Runs);
  if (Written.InStep && Final.compare(0, Written.Text.size(), Written.Text) == 0)
    return Write(Final.substr(Written.Text.size()));
  return Write("\n" + Final);
}
