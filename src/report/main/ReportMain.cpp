// lockbench-report: records lockbench runs and turns reports into CSV, a
// summary table, a comparison of two samples, a chart, or Google Benchmark's
// JSON.
#include "report/main/Commands.h"
#include "report/process/ReportProcess.h"
#include "report/record/Record.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

int Run(const Command& Of, const std::vector<std::string>& Arguments) {
  // record takes its own arguments, so its Options mask is never tested by ParseOptions.
  if (Of.Makes == View::Record)
    return RunRecord(Arguments);
  Options Given;
  if (const int Status = ParseOptions(Of, Arguments, &Given); Status != Parsed)
    return Status;
  // Needs at least one character before ".html": "a.html" (6 characters) passes, while ".html"
  // alone is refused.
  if (Of.Makes == View::Html &&
      (Given.Output.size() < 6 || Given.Output.compare(Given.Output.size() - 5, 5, ".html") != 0))
    return CommandUsageError(Of.Name, "html: -o OUT.html is required");
  // compare always compares; a view whose mask holds TakesCompare compares only when --compare, -a
  // or -b was given, and otherwise shows one sample.
  const bool Compares = Of.Makes == View::Compare ||
                        ((Of.Options & TakesCompare) != 0 &&
                         (Given.Compared || !Given.SideA.empty() || !Given.SideB.empty()));
  return Compares ? RunCompare(Of, std::move(Given)) : RunView(Of, std::move(Given));
}

int Main(const std::vector<std::string>& Arguments) {
  if (Arguments.empty())
    return UsageError("a command is required");
  if (Arguments[0] == "--help" || Arguments[0] == "-h" || Arguments[0] == "help")
    return WriteOutput(Usage);
  if (Arguments[0] == "--version")
    return WriteOutput("lockbench-report " LOCKBENCH_VERSION "\n");
  const Command* const Of = FindCommand(Arguments[0]);
  if (Of == nullptr)
    return UsageError("unknown command '" + Arguments[0] + "'");
  // A command's own --help is answered before any parse error, but the scan stops at "--", so a
  // file named --help after it is read as a file.
  for (const std::string& Argument : Arguments) {
    if (Argument == "--")
      break;
    if (Argument == "--help" || Argument == "-h")
      return WriteOutput(Of->Help);
  }
  return Run(*Of, std::vector<std::string>(Arguments.begin() + 1, Arguments.end()));
}

} // namespace

int main(int Count, char** Values) {
  PrepareReportProcess();
  // Any std::exception that escapes a command is reported on one line, and the program exits with
  // Failure.
  try {
    return Main(std::vector<std::string>(Values + 1, Values + Count));
  } catch (const std::exception& Problem) {
    std::fprintf(stderr, "lockbench-report: %s\n", Problem.what());
    return Failure;
  }
}
