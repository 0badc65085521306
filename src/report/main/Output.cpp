#include "report/main/Commands.h"

#include "report/basics/Printable.h"
#include "report/files/Files.h"
#include "report/gnuplot/Gnuplot.h"
#include "report/judge/SidesJudged.h"
#include "report/process/ReportProcess.h"
#include "report/views/Chart.h"
#include "report/views/Html.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

int WriteOutput(const std::string& Text) {
  if (StandardOutputWasClosed()) {
    std::fprintf(stderr, "lockbench-report: standard output is closed: nothing written\n");
    return Failure;
  }
  if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "lockbench-report: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return Failure;
  }
  return Success;
}

bool OutputIsAnInput(const std::string& Output, const std::vector<const Sample*>& Samples) {
  for (const Sample* Side : Samples)
    for (const std::string& Path : Side->RunPaths) {
      if (Path != "-" && SameFile(Output, Path)) {
        std::fprintf(stderr,
                     "lockbench-report: %s is also read as a run: write the output elsewhere\n",
                     Printable(Output).c_str());
        return true;
      }
    }
  return false;
}

int Draw(const std::string& Script, const std::string& Output) {
  std::string Problem;
  const ChartOutcome Drawn = DrawChart(Script, Output, ChartIsWhole, &Problem);
  if (Drawn != ChartOutcome::Drawn)
    std::fprintf(stderr, "lockbench-report: %s\n", Printable(Problem).c_str());
  return Drawn == ChartOutcome::Drawn         ? Success
         : Drawn == ChartOutcome::Interrupted ? Interrupted
                                              : Failure;
}

namespace {

// A name beside Path that nothing holds yet, for a file of this process's own:
// short, so that it fits wherever Path's own name does.
std::string FreeNameBeside(const std::string& Path, const char* Ending) {
  std::random_device Random;
  const std::filesystem::path Directory = std::filesystem::path(Path).parent_path();
  for (;;) {
    const std::string Name =
        (Directory / (".lockbench-" + std::to_string(Random() % 1000000) + Ending)).string();
    std::error_code Error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(Name, Error)))
      return Name;
  }
}

// A chart as SVG text for a page: drawn into a file beside the page, read
// back, removed. Without gnuplot, empty with why in *Note (the page is made
// without it); any other failure, or an interrupt, sets *Status.
std::string InlineChart(const std::string& Script, const std::string& Page, std::string* Note,
                        int* Status) {
  const std::string Path = FreeNameBeside(Page, ".svg");
  const ChartOutcome Drawn = DrawChart(Script, Path, ChartIsWhole, Note);
  if (Drawn != ChartOutcome::Drawn) {
    if (Drawn != ChartOutcome::Missing) {
      std::fprintf(stderr, "lockbench-report: html: the chart failed, so no page is written: %s\n",
                   Printable(*Note).c_str());
      *Status = Drawn == ChartOutcome::Interrupted ? Interrupted : Failure;
    }
    return "";
  }
  const FileRead Chart = ReadRegularFile(Path, 16 << 20);
  std::error_code Error;
  std::filesystem::remove(Path, Error);
  if (Chart.Status != ReadStatus::Ok) {
    std::fprintf(stderr, "lockbench-report: html: cannot read the chart back: %s\n",
                 Printable(Chart.Problem).c_str());
    *Status = Failure;
  }
  return Chart.Bytes;
}

// Writes Text to Path whole or not at all: a new file beside it, renamed.
int WritePage(const std::string& Path, const std::string& Text) {
  const std::string Temporary = FreeNameBeside(Path, ".tmp");
  std::string Problem;
  NewFile* File = CreateNewFile(Temporary, &Problem);
  const bool Written = File != nullptr && WriteNewFile(File, Text, &Problem);
  const bool Closed = File != nullptr && CloseNewFile(File, &Problem);
  std::error_code Error;
  if (Written && Closed) {
    std::filesystem::rename(Temporary, Path, Error);
    if (!Error)
      return Success;
    Problem = Error.message();
  }
  std::filesystem::remove(Temporary, Error);
  std::fprintf(stderr, "lockbench-report: cannot write %s: %s\n", Printable(Path).c_str(),
               Printable(Problem).c_str());
  return Failure;
}

} // namespace

// html: the page of a sample or a comparison, its chart inline. A page is
// written whole or not at all, and never without its chart when gnuplot was
// there to draw it: a chart that fails leaves the old page and exits 2.
int WriteHtml(const Sample* A, const Sample* B, const std::string& Output,
              const std::string& Profile) {
  std::string Note;
  int Status = Success;
  const std::string Terminal = "svg size 900,560 background '#ffffff'";
  std::optional<Comparison> Result;
  if (OutputIsAnInput(Output, {A, B == nullptr ? A : B}))
    return Failure;
  if (B != nullptr && !JudgeRecorded(*A, *B, Profile, &Result.emplace()))
    return Failure;
  const std::string Chart =
      InlineChart(Result ? ComparisonChartScript(*Result, Terminal) : ChartScript(*A, Terminal),
                  Output, &Note, &Status);
  if (Status != Success)
    return Status;
  const int Written = WritePage(Output, Result ? HtmlComparisonPage(*A, *B, *Result, Chart, Note)
                                               : HtmlSummaryPage(*A, Chart, Note));
  // Said where the page's name goes, not only among other warnings: a
  // newcomer opening it would otherwise wonder where the chart went.
  if (Written == Success && Chart.empty())
    std::printf("%s: written without its chart: %s\n", Printable(Output).c_str(),
                Printable(Note).c_str());
  return Written;
}
