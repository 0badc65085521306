// lockbench-report: reads lockbench reports and turns them into CSV, a
// summary table, a comparison of two runs, or a chart.
#include "report/Chart.h"
#include "report/ReportFile.h"
#include "report/Tables.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// Success and Failure are the only exit statuses main and its helpers return.
constexpr int Success = 0;
constexpr int Failure = 2; // bad input, bad usage, or nothing could be produced

const char* const Usage =
    "usage: lockbench-report COMMAND [ARGUMENTS]\n"
    "\n"
    "Reads reports written by lockbench. FILE absent or '-' reads standard input.\n"
    "\n"
    "commands:\n"
    "  csv [FILE]                  the report as CSV: buffer_size,pass_count,threads,elapsed_ms\n"
    "  summary [FILE]              milliseconds per BufferSize and thread count, with the\n"
    "                              contention factor Elapsed(N) / (N * Elapsed(1))\n"
    "  compare A B                 B's milliseconds over A's per cell, with geometric means\n"
    "  chart [FILE] -o OUT.svg     a line per BufferSize, milliseconds against threads,\n"
    "                              drawn by gnuplot (OUT.png for a PNG)\n"
    "\n"
    "'lockbench-report COMMAND --help' describes one command; '--' ends the options, so\n"
    "that a file name may start with '-'. 'lockbench-report --version' prints the version.\n"
    "Exit status: 0 on success, 2 on bad input or usage.\n";

// Main matches Name against the first argument and prints Help when "--help" or "-h" comes before
// any "--".
struct Command {
  const char* Name;
  const char* Help;
};

// Run ends in the chart branch for every name other than csv, summary and compare, so a new entry
// here needs its own branch there.
const Command Commands[] = {
    {"csv", "usage: lockbench-report csv [FILE]\n"
            "Writes the report as CSV with a header line, one line per measurement:\n"
            "buffer_size,pass_count,threads,elapsed_ms. For an incomplete run, standard error\n"
            "says where it stopped.\n"},
    {"summary",
     "usage: lockbench-report summary [FILE]\n"
     "One line per BufferSize: the milliseconds for 1..8 threads, then the contention\n"
     "factor x<N> = Elapsed(N) / (N * Elapsed(1)). 1 means the lock serialised the work\n"
     "at no extra cost; above 1 is the cost of contention; below 1 is work that\n"
     "overlapped outside the lock.\n"},
    {"compare", "usage: lockbench-report compare A B\n"
                "Per BufferSize and thread count, B's milliseconds over A's (below 1: B took less\n"
                "time), with the geometric mean per row and overall. A cell missing from either\n"
                "report is shown as missing; a cell of 0 ms on either side has no ratio (n/a).\n"},
    {"chart",
     "usage: lockbench-report chart [FILE] -o OUT.svg|OUT.png\n"
     "Draws one line per BufferSize, milliseconds against thread count, with gnuplot\n"
     "(Debian: gnuplot-nox). For an incomplete run, standard error says where it stopped.\n"},
};

// Returns Failure so callers can end with return UsageError(...).
int UsageError(const std::string& Message) {
  std::fprintf(stderr, "lockbench-report: %s\n%s", Message.c_str(), Usage);
  return Failure;
}

// Name is "<stdin>" when the path was "-".
struct Input {
  std::string Name; // as shown in messages
  Report Parsed;
};

// Reads and parses one report; on failure says why on standard error.
bool ReadReport(const std::string& Path, Input* Result) {
  const bool Standard = Path == "-";
  Result->Name = Standard ? "<stdin>" : Path;
  // Opened in binary mode so the report's bytes reach the parser unchanged.
  std::FILE* File = Standard ? stdin : std::fopen(Path.c_str(), "rb");
  if (File == nullptr) {
    std::fprintf(stderr, "lockbench-report: %s: %s\n", Path.c_str(), std::strerror(errno));
    return false;
  }
  // One byte past the limit tells a report that is too large, without
  // reading the rest of it.
  std::string Bytes(ReportSizeLimit + 1, '\0');
  std::size_t Size = 0;
  // fread may return short counts on pipes, so this loops until the buffer is full or fread
  // returns 0 for end of file or an error.
  while (Size < Bytes.size()) {
    const std::size_t Count = std::fread(&Bytes[Size], 1, Bytes.size() - Size, File);
    if (Count == 0)
      break;
    Size += Count;
  }
  Bytes.resize(Size);
  // errno is taken before fclose, which could overwrite it.
  const bool ReadFailed = std::ferror(File) != 0;
  const int ReadError = errno;
  if (!Standard)
    std::fclose(File);
  if (ReadFailed) {
    std::fprintf(stderr, "lockbench-report: %s: %s\n", Result->Name.c_str(),
                 std::strerror(ReadError));
    return false;
  }
  // Size can exceed the limit by at most the one extra byte.
  if (Size > ReportSizeLimit) {
    std::fprintf(stderr,
                 "lockbench-report: %s: larger than %zu KiB, so not a lockbench report (a "
                 "complete one is under 3 KiB)\n",
                 Result->Name.c_str(), ReportSizeLimit / 1024);
    return false;
  }

  const ParseResult Parsed = ReadReportBytes(Bytes);
  if (!Parsed.Ok) {
    // Parse errors are shown as name:line: message.
    std::fprintf(stderr, "%s:%d: %s\n", Result->Name.c_str(), Parsed.Line, Parsed.Error.c_str());
    return false;
  }
  Result->Parsed = Parsed.Parsed;
  return true;
}

int WriteOutput(const std::string& Text) {
  // fflush is checked because buffered output may only fail when flushed. With SIGPIPE ignored in
  // main, a reader that has gone away shows up here as a failed write and status 2.
  if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "lockbench-report: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return Failure;
  }
  return Success;
}

// Only csv and chart call this; summary and compare write their tables without the note.
void NoteIncomplete(const Input& Read) {
  if (!Read.Parsed.Complete)
    std::fprintf(stderr, "lockbench-report: %s: %s\n", Read.Name.c_str(),
                 Read.Parsed.Stopped.c_str());
}

int Run(const std::string& Name, const std::vector<std::string>& Arguments) {
  std::vector<std::string> Files;
  std::string Output;
  bool Options = true;
  // Options are recognised until "--"; after it, every argument is a file.
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    if (Argument.empty())
      return UsageError(Name + ": an empty argument names no file (- is standard input)");
    if (Options && Argument == "--") {
      Options = false;
    } else if (Options && Name == "chart" && Argument == "-o") {
      if (Index + 1 == Arguments.size() || Arguments[Index + 1].empty())
        return UsageError("chart: -o needs a file name");
      Output = Arguments[++Index];
    } else if (Options && Argument.size() > 1 && Argument[0] == '-') {
      return UsageError(Name + ": unknown option " + Argument);
    } else {
      Files.push_back(Argument);
    }
  }

  // csv, summary and chart take at most one file and compare exactly two. Missing files become
  // "-", so "csv" alone reads standard input.
  const std::size_t Wanted = Name == "compare" ? 2 : 1;
  if (Files.size() > Wanted || (Name == "compare" && Files.size() != 2))
    return UsageError(Name + ": expected " +
                      (Name == "compare" ? "two files" : "at most one file"));
  Files.resize(Wanted, "-");
  // Standard input can be read only once, so it cannot supply both reports.
  if (Name == "compare" && Files[0] == "-" && Files[1] == "-")
    return UsageError("compare: standard input can be only one of the two reports");
  if (Name == "chart" && Output.empty())
    return UsageError("chart: -o OUT.svg or -o OUT.png is required");
  // An empty terminal means the extension is neither .svg nor .png.
  if (Name == "chart" && ChartTerminal(Output).empty())
    return UsageError("chart: the output file must end in .svg or .png");

  // Every report is read before anything is written, so a bad second report in compare produces no
  // output.
  std::vector<Input> Inputs(Files.size());
  for (std::size_t Index = 0; Index < Files.size(); ++Index)
    if (!ReadReport(Files[Index], &Inputs[Index]))
      return Failure;

  if (Name == "csv") {
    NoteIncomplete(Inputs[0]);
    return WriteOutput(FormatCsv(Inputs[0].Parsed));
  }
  if (Name == "summary")
    return WriteOutput(FormatSummary(Inputs[0].Parsed));
  if (Name == "compare")
    return WriteOutput(
        FormatComparison(Inputs[0].Parsed, Inputs[0].Name, Inputs[1].Parsed, Inputs[1].Name));

  // Only chart reaches this point.
  NoteIncomplete(Inputs[0]);
  // DrawChart returns an empty string on success and a one-line reason otherwise.
  const std::string Problem =
      DrawChart(ChartScript(Inputs[0].Parsed, ChartTerminal(Output)), Output);
  if (!Problem.empty()) {
    std::fprintf(stderr, "lockbench-report: %s\n", Problem.c_str());
    return Failure;
  }
  return Success;
}

int Main(const std::vector<std::string>& Arguments) {
  if (Arguments.empty())
    return UsageError("a command is required");
  // These help words are recognised only in the command's place.
  if (Arguments[0] == "--help" || Arguments[0] == "-h" || Arguments[0] == "help")
    return WriteOutput(Usage);
  if (Arguments[0] == "--version")
    return WriteOutput("lockbench-report " LOCKBENCH_VERSION "\n");
  for (const Command& Known : Commands) {
    if (Arguments[0] != Known.Name)
      continue;
    // The scan includes the command name itself and stops at "--". So "csv -- --help" reads a file
    // named --help.
    for (const std::string& Argument : Arguments) {
      if (Argument == "--")
        break;
      if (Argument == "--help" || Argument == "-h")
        return WriteOutput(Known.Help);
    }
    // The command name is dropped, so Run sees only that command's arguments.
    return Run(Known.Name, std::vector<std::string>(Arguments.begin() + 1, Arguments.end()));
  }
  return UsageError("unknown command '" + Arguments[0] + "'");
}

} // namespace

int main(int Count, char** Values) {
  // A reader that has gone away is a failed write (status 2), not a signal;
  // and gnuplot's status must be collectable whatever the caller ignored.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGCHLD, SIG_DFL);
  try {
    // Values + 1 skips the program's own name.
    return Main(std::vector<std::string>(Values + 1, Values + Count));
  } catch (const std::exception& Problem) {
    std::fprintf(stderr, "lockbench-report: %s\n", Problem.what());
    return Failure;
  }
}
