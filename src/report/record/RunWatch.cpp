#include "report/record/RunWatch.h"

#include "report/basics/Printable.h"
#include "report/read/ReportFile.h"
#include "report/record/Plan.h"
#include "report/views/Tables.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// Where the run is: the last line lockbench wrote, from the end of its file
// (a run that writes megabytes of something else costs no more).
std::string Position(const std::string& Path) {
  std::string Size = "?", Threads = "0";
  std::istringstream Lines(ReadFileEnd(Path, 4096));
  for (std::string Line; std::getline(Lines, Line);) {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    if (Line.rfind("BufferSize=", 0) == 0 && Line.size() < 24) {
      Size = Line.substr(11);
      Threads = "0";
    } else if (Line.rfind("NumThread=", 0) == 0) {
      Threads = Line.substr(10, std::min<std::size_t>(Line.find('\t'), 12) - 10);
    }
  }
  return Printable("BufferSize=" + Size + ", " + Threads + "/8 done");
}

void ShowRunning(const std::string& Label, const std::string& Path, double Elapsed,
                 Progress* Seen) {
  const std::string Left = Seen->Done > 0
                               ? "about " +
                                     Clock(Seen->Spent / static_cast<double>(Seen->Done) *
                                               static_cast<double>(Seen->Total - Seen->Done) -
                                           Elapsed) +
                                     " left"
                               : "time left known after the first run";
  ShowProgress(Label + ": " + Position(Path) + ", " + Clock(Seen->Spent + Elapsed) + " spent, " +
                   Left,
               &Seen->Shown);
}

// The lines ended since the last look: the last measurement among them, and
// the lines after it, get Reading; a measurement before it arrived with it,
// so its time cannot be told apart. A row's heading follows the line before
// it at once and costs nothing to speak of, so it never hides a measurement.
// The report's lines written since the last look, read before the clock so
// that each line's reading is taken after it ended.
// Read through the file record made, never by its name: a link or a FIFO
// put in its place is not followed.
std::string NewBytes(CpuWatch* Watch, NewFile* Output) {
  if (Watch->TooLong)
    return "";
  const FileRead Read = ReadNewFile(Output, Watch->Offset, ReportSizeLimit - Watch->Offset);
  Watch->TooLong = Read.Status == ReadStatus::TooLarge;
  if (Read.Status != ReadStatus::Ok && !Watch->TooLong && Watch->Readings.Missing.empty())
    Watch->Readings.Missing = "its report could not be read as it ran: " + Read.Problem;
  Watch->Offset += Read.Bytes.size();
  return Read.Bytes;
}

void NoteLines(CpuWatch* Watch, const std::string& Bytes, std::optional<double> Reading) {
  if (!Watch->Readings.Missing.empty() || Watch->Readings.ByLine.size() > ReportSizeLimit)
    return;
  std::vector<bool> Measured;
  for (const char Byte : Bytes) {
    if (Byte != '\n') {
      if (Watch->Pending.size() < 16)
        Watch->Pending += Byte;
      continue;
    }
    Measured.push_back(Watch->Pending.rfind("NumThread=", 0) == 0);
    Watch->Pending.clear();
  }
  std::size_t Last = 0; // one past the last measurement line
  for (std::size_t Line = 0; Line < Measured.size(); ++Line)
    Last = Measured[Line] ? Line + 1 : Last;
  // A heading before a measurement was written as the line before it ended:
  // the last reading, or the run's start, is its own.
  for (std::size_t Line = 0; Line < Measured.size(); ++Line)
    Watch->Readings.ByLine.push_back(Line + 1 >= Last ? Reading
                                     : Measured[Line] ? std::nullopt
                                                      : std::optional<double>(Watch->Last));
  if (Reading && !Measured.empty())
    Watch->Last = *Reading;
}

// The processor time of processes a run started that is put down to
// rounding: the system's figures for them are whole microseconds.
constexpr double ChildCpuAllowance = 1e-4;

// How long a stopped run has to end before it is ended for good.
constexpr double GraceSeconds = 5;

} // namespace

// The new text over the old, padded, which every terminal shows without
// escape sequences.
void ShowProgress(const std::string& Text, std::size_t* Shown) {
  std::fprintf(stderr, "\r%s%*s\r%s", Text.c_str(),
               static_cast<int>(*Shown > Text.size() ? *Shown - Text.size() : 0), "", Text.c_str());
  *Shown = Text.size();
}

// Waits for a started run, passing the user's stop requests on: the first as
// it came, the second, or the end of the grace period, for good. False when
// the run cannot be watched.
bool WatchRun(LockbenchRun* Child, const std::string& Label, const std::string& Path,
              NewFile* Output, Progress* Seen, RunEnd* End, CpuWatch* Cpu) {
  const auto Start = std::chrono::steady_clock::now();
  int Passed = 0;
  auto Stopped = Start;
  auto Shown = Start;
  for (;;) {
    std::string Reason;
    double Used = 0;
    const std::string Bytes = NewBytes(Cpu, Output);
    const bool Read = ReadRunCpu(Child, &Used, &Reason);
    if (!PollLockbench(Child, End, &Reason)) {
      AbandonLockbench(Child);
      Say("cannot wait for lockbench: " + Reason);
      return false;
    }
    if (End->Finished) {
      // Lines since the last look ended with the run: its whole time is theirs.
      NoteLines(Cpu, Bytes + NewBytes(Cpu, Output), End->OwnCpuTime);
      if (End->ChildCpuTime > ChildCpuAllowance && Cpu->Readings.Missing.empty())
        Cpu->Readings.Missing = "processes it started used " +
                                FormatNumber("%.1f", End->ChildCpuTime * 1000) +
                                " ms of processor time, which no line's reading holds";
      break;
    }
    // A run that writes more than any report holds is ended at once, not
    // left to fill the disk.
    if (Cpu->TooLong && Passed < 2) {
      StopLockbench(Child, true);
      Passed = 2;
    }
    if (!Read && Cpu->Readings.Missing.empty())
      Cpu->Readings.Missing = Printable(Reason);
    NoteLines(Cpu, Bytes, Read ? std::optional<double>(Used) : std::nullopt);
    const int Requests = StopRequests();
    if (Requests > 0 && Passed == 0) {
      StopLockbench(Child, false);
      Stopped = std::chrono::steady_clock::now();
      Passed = 1;
    } else if (Passed == 1 && Requests > 1) {
      Say("a second stop request: lockbench is ended at once");
      StopLockbench(Child, true);
      Passed = 2;
    } else if (Passed == 1 && SecondsSince(Stopped) > GraceSeconds) {
      Say("lockbench did not stop within " + Clock(GraceSeconds) + " of the request: it is ended");
      StopLockbench(Child, true);
      Passed = 2;
    }
    if (Seen->Terminal && SecondsSince(Shown) > 0.25) {
      ShowRunning(Label, Path, SecondsSince(Start), Seen);
      Shown = std::chrono::steady_clock::now();
    }
    WaitForOutput(Child, Passed > 0 ? 50 : 250);
  }
  if (Seen->Terminal)
    ShowProgress("", &Seen->Shown);
  return true;
}
