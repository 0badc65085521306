// lockbench-report: records lockbench runs and turns reports into CSV, a
// summary table, a comparison of two samples, a chart, or Google Benchmark's
// JSON.
#include "report/files/Files.h"
#include "report/gnuplot/Gnuplot.h"
#include "report/judge/SidesJudged.h"
#include "report/main/LiveSummary.h"
#include "report/process/ReportProcess.h"
#include "report/read/Printable.h"
#include "report/read/ReportFile.h"
#include "report/read/RecordingRead.h"
#include "report/read/Sample.h"
#include "report/record/Record.h"
#include "report/stats/Comparison.h"
#include "report/views/BenchmarkJson.h"
#include "report/views/Chart.h"
#include "report/views/Html.h"
#include "report/views/Markdown.h"
#include "report/views/RatioText.h"
#include "report/views/Views.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr int Success = 0;
constexpr int Regression = 1;    // compare --fail-above found B slower
constexpr int Failure = 2;       // bad input, bad usage, or nothing could be produced
constexpr int CannotJudge = 3;   // compare --fail-above: the sample cannot show a regression
constexpr int Interrupted = 130; // a chart stopped by Ctrl-C, SIGINT, SIGTERM or SIGHUP

const char* const Usage =
    "usage: lockbench-report COMMAND [ARGUMENTS]\n"
    "\n"
    "Reads reports written by lockbench. A SAMPLE is one or more report files, or a\n"
    "directory made by 'record', read together as repeated runs; absent or '-' reads\n"
    "standard input.\n"
    "\n"
    "commands:\n"
    "  record -n N -o DIR          run lockbench N times, keeping each report and the\n"
    "                              machine's facts in DIR\n"
    "  record -n N -o DIR --lockbench A --lockbench B\n"
    "                              run two programs (or more) in turns, N runs each\n"
    "  csv [SAMPLE]                the report(s) as CSV\n"
    "  summary [SAMPLE]            milliseconds per BufferSize and thread count (medians and\n"
    "                              their spread for several runs), with contention factors\n"
    "  compare A B                 B's milliseconds over A's per cell, row and overall; with\n"
    "                              several runs a side, intervals and calibrated verdicts\n"
    "  compare DIR                 the same for a recording of programs taking turns: the\n"
    "                              second over the first (record --until-decided: record\n"
    "                              until the verdict is known)\n"
    "  chart [SAMPLE] -o OUT.svg   a line per BufferSize, milliseconds against threads,\n"
    "                              drawn by gnuplot (OUT.png for a PNG)\n"
    "  markdown [SAMPLE]           the summary (or with --compare A B, the comparison) as\n"
    "                              GitHub-flavoured Markdown tables, to paste\n"
    "  html -o OUT.html [SAMPLE]   one self-contained page (or with --compare A B, of the\n"
    "                              comparison), the chart inline\n"
    "  json [SAMPLE]               the sample in Google Benchmark's JSON format, for its\n"
    "                              compare.py and for dashboards that read that format\n"
    "\n"
    "'lockbench-report COMMAND --help' describes one command; '--' ends the options, so\n"
    "that a file name may start with '-'. 'lockbench-report --version' prints the version.\n"
    "To try the workflow in seconds, record lockbench-trial (and lockbench-ticket-trial),\n"
    "lockbench's programs on a schedule 125 times shorter. lockbench itself takes no\n"
    "arguments at all and runs for minutes.\n"
    "Exit status: 0 on success, 2 on bad input or usage; compare --fail-above also uses 1\n"
    "and 3, record 1 and 130, chart 130 (see their help).\n";

struct Command {
  const char* Name;
  const char* Help;
};

const Command Commands[] = {
    {"record", RecordHelp},
    {"csv", "usage: lockbench-report csv [SAMPLE]\n"
            "One run: a header line, then one line per measurement:\n"
            "buffer_size,pass_count,threads,elapsed_ms. Several runs: the same with a first\n"
            "column naming the run (run,buffer_size,...). For an incomplete run, standard\n"
            "error says where it stopped.\n"},
    {"summary",
     "usage: lockbench-report summary [SAMPLE]\n"
     "One line per BufferSize: the milliseconds for 1..8 threads, then the contention\n"
     "factor x<N> = Elapsed(N) / (N * Elapsed(1)). 1 means the lock serialised the work\n"
     "at no extra cost; above 1 is the cost of contention; below 1 is work that\n"
     "overlapped outside the lock. With several runs: the median of each cell, marked *\n"
     "when its spread (median absolute deviation over the median) is above 5 %, a table\n"
     "of the spreads, and the machine's facts when the sample is a recording. A run\n"
     "piped in as it is made (lockbench | lockbench-report summary) is shown row by\n"
     "row, each row as soon as its last measurement arrives.\n"},
    {"compare",
     "usage: lockbench-report compare [--fail-above PCT] [--profile DIR] [-o OUT.svg] A B\n"
     "       lockbench-report compare [--fail-above PCT] [-o OUT.svg] -a FILE... -b FILE...\n"
     "       lockbench-report compare [--fail-above PCT] [-o OUT.svg] DIR\n"
     "A and B are each a report file or a recording directory; for a group of files,\n"
     "name each with -a (side A) or -b (side B); DIR, a recording of programs taking\n"
     "turns, compares its first program (A) with its second (B). Per BufferSize and\n"
     "thread count: B's milliseconds over A's (geometric means over the runs; below 1:\n"
     "B took less time) with its interval. Each row's (BufferSize, row), each worker\n"
     "count's (all, N) and the overall ratio is the geometric mean of its cells'\n"
     "ratios, every cell alike: one meaning on every machine. Runs are the unit: every\n"
     "test permutes whole runs between the sides. Verdicts: slower (B took longer) or\n"
     "faster, where the runs show it; undecided where they cannot tell, which does not\n"
     "mean alike; - where the runs are too few to judge at all. They share one 5 %:\n"
     "the overall ratio is tested alone at 4 % (it needs 4 runs a side, or 3 against 4\n"
     "or more), the 8 worker counts and 9 rows together at 0.8 % by max-T (5 a side),\n"
     "the 72 cells together at 0.2 %; once the overall ratio has a verdict, 3 % of its\n"
     "4 % passes to the worker counts and rows and 1 % to the cells. Processor time,\n"
     "where record took it, is judged alike with its own 5 %. Each interval is the\n"
     "ratios its test would not reject, at its verdict's level, so that a ratio gets\n"
     "a verdict exactly where its interval leaves out 1; one reaching more than 4 times\n"
     "either way from its middle shows as [too wide]. The comparison ends with one\n"
     "sentence naming both programs. The output says which verdicts the runs are too\n"
     "few for, and how many to add. When the sides are not two programs of one\n"
     "recording, taking turns, the overall line says it compares machine and program,\n"
     "with when each side was recorded. A cell\n"
     "missing from either side is shown as missing; a cell of 0 ms has no ratio (n/a).\n"
     "Two single files give the plain table of ratios. A run file named twice, or on\n"
     "both sides, and two whole runs holding the same report figure for figure (a\n"
     "copy, standard input fed a file also named, a profile sharing a run with a side)\n"
     "are refused (exit status 2).\n"
     "--fail-above PCT: a regression gate on the overall verdict. Exit status 1 when B\n"
     "is shown slower than A by more than PCT % (PCT from 0 to 1000); 0 when the runs\n"
     "could have shown it and did not; 3 when they cannot judge (too few runs, as\n"
     "above; a side without a whole run; no cell held by both sides), with one line\n"
     "on standard error saying why. Runs cut short are left out when both sides have\n"
     "whole runs, and standard error names them. On a recording of three programs or\n"
     "more the gate is refused (status 2): name the two to judge.\n"
     "-o OUT.svg|OUT.png: also draws, with gnuplot, the cells' ratios as a heat map: blue\n"
     "where B took less time, red where it took more, white at 1, full at half and twice;\n"
     "each ratio written in its cell, ^ marking a slower verdict and v a faster one; an\n"
     "output that is one of the reports read is refused. (The\n"
     "page of html --compare has the ratios against thread count, with intervals.)\n"
     "--profile DIR: weighs the cells by a noise profile, a recording of one build on this\n"
     "machine made beforehand (3 whole runs or more): weights the runs compared never\n"
     "move, which finds smaller changes. Refused when made on another machine (cpu,\n"
     "logical_cpus, cpus_allowed); another host, kernel or program is warned about.\n"
     "A recording made with record --until-decided is judged at the look that stopped it,\n"
     "with the profile it was decided with (markdown and html too); its run files named\n"
     "one by one are refused, as they would lose that look.\n"},
    {"chart", "usage: lockbench-report chart [SAMPLE] -o OUT.svg|OUT.png\n"
              "Draws one line per BufferSize, milliseconds against thread count, with gnuplot\n"
              "(Debian: gnuplot-nox; Windows: gnuplot.exe on PATH); with several runs, the\n"
              "medians with a bar from the fastest run to the slowest. For an incomplete run,\n"
              "standard error says where it stopped. OUT is replaced only by a whole chart\n"
              "(any failure: exit status 2, OUT untouched); an interrupt ends gnuplot, leaves\n"
              "no file and exits 130.\n"},
    {"markdown",
     "usage: lockbench-report markdown [SAMPLE]\n"
     "       lockbench-report markdown --compare A B\n"
     "       lockbench-report markdown -a FILE... -b FILE...\n"
     "       lockbench-report markdown --compare DIR\n"
     "The summary of a sample, or the comparison of two (as compare reads them), as\n"
     "GitHub-flavoured Markdown: the machine's facts, then one table row per BufferSize,\n"
     "with the verdicts in bold; ready to paste into an issue, a pull request or a wiki.\n"},
    {"html",
     "usage: lockbench-report html -o OUT.html [SAMPLE]\n"
     "       lockbench-report html -o OUT.html --compare A B\n"
     "       lockbench-report html -o OUT.html -a FILE... -b FILE...\n"
     "One self-contained page: the machine, the tables, the spreads, the verdicts\n"
     "(coloured, and written out) and the chart inline as SVG (drawn with gnuplot; without\n"
     "it the page says so); no script, no network, no other file. OUT.html is replaced\n"
     "only by a whole page.\n"},
    {"json", "usage: lockbench-report json [SAMPLE]\n"
             "Writes the sample as Google Benchmark's JSON: one benchmark per cell, named\n"
             "lockbench/BufferSize:<b>/threads:<n>, with its milliseconds as real_time; cpu_time\n"
             "is the processor time record took where it took it for every measurement, and\n"
             "otherwise repeats real_time throughout (the context's lockbench_cpu_time says\n"
             "which). Several runs are repetitions,\n"
             "followed by mean, median, stddev and cv aggregates. The context holds the machine's\n"
             "facts from a recording. Compare two such files with Google Benchmark's tools:\n"
             "  compare.py benchmarks A.json B.json   (Debian: libbenchmark-tools)\n"
             "For an incomplete run, standard error says where it stopped.\n"},
};

int UsageError(const std::string& Message) {
  std::fprintf(stderr, "lockbench-report: %s\n%s", Message.c_str(), Usage);
  return Failure;
}

// A command's usage error: its own usage lines, not the whole tool's.
int CommandUsageError(const std::string& Name, const std::string& Message) {
  std::string Lines;
  for (const Command& Known : Commands)
    if (Name == Known.Name) {
      const std::string Help = Known.Help;
      for (std::size_t Start = 0, End; Start < Help.size(); Start = End + 1) {
        End = Help.find('\n', Start);
        const std::string Line = Help.substr(Start, End - Start);
        if (Line.rfind("usage:", 0) != 0 && Line.rfind("       lockbench-report", 0) != 0)
          break;
        Lines += Line + "\n";
      }
    }
  std::fprintf(stderr, "lockbench-report: %s\n%s'lockbench-report %s --help' says more.\n",
               Message.c_str(), Lines.c_str(), Name.c_str());
  return Failure;
}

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

// Whether Output is a file already read as a run of Samples: writing it would
// replace a report with its own chart or page.
bool OutputIsAnInput(const std::string& Output, const std::vector<const Sample*>& Samples) {
  for (const Sample* Side : Samples)
    for (const std::string& Path : Side->RunPaths) {
      std::error_code Error;
      if (Path != "-" && std::filesystem::equivalent(Output, Path, Error)) {
        std::fprintf(stderr,
                     "lockbench-report: %s is also read as a run: write the output elsewhere\n",
                     Printable(Output).c_str());
        return true;
      }
    }
  return false;
}

// Draws a chart; the exit status.
int Draw(const std::string& Script, const std::string& Output) {
  std::string Problem;
  const ChartOutcome Drawn = DrawChart(Script, Output, ChartIsWhole, &Problem);
  if (Drawn != ChartOutcome::Drawn)
    std::fprintf(stderr, "lockbench-report: %s\n", Printable(Problem).c_str());
  return Drawn == ChartOutcome::Drawn         ? Success
         : Drawn == ChartOutcome::Interrupted ? Interrupted
                                              : Failure;
}

void NoteIncomplete(const Sample& Runs) {
  for (std::size_t Index = 0; Index < Runs.Runs.size(); ++Index)
    if (!Runs.Runs[Index].Complete)
      std::fprintf(stderr, "lockbench-report: %s: %s\n", Runs.RunNames[Index].c_str(),
                   Runs.Runs[Index].Stopped.c_str());
}

// A percentage: a plain non-negative decimal number.
bool ParsePercent(const std::string& Text, double* Value) {
  if (Text.empty() || Text.find_first_not_of("0123456789.") != std::string::npos)
    return false;
  char* End = nullptr;
  *Value = std::strtod(Text.c_str(), &End);
  return End == Text.c_str() + Text.size() && *Value >= 0 && *Value <= 1000;
}

// The two sides of a comparison, read and checked to be of one schedule.
// WithoutRuns, where given, is set when a side failed for want of any run;
// Count, to the number of programs in a recording named alone.
bool ReadSides(const std::vector<std::string>& SideA, const std::vector<std::string>& SideB,
               Sample* SampleA, Sample* SampleB, bool* WithoutRuns = nullptr,
               std::size_t* Count = nullptr) {
  Sample& A = *SampleA;
  Sample& B = *SampleB;
  if (SideB.empty()) {
    // One recording of programs taking turns: the first against the second.
    std::vector<Sample> Programs;
    if (!ReadPrograms(SideA[0], &Programs)) {
      if (WithoutRuns != nullptr)
        *WithoutRuns = !Programs.empty() && Programs.back().WithoutRuns;
      return false;
    }
    if (Programs.size() < 2) {
      std::fprintf(stderr, "lockbench-report: %s: one program only: nothing to compare with\n",
                   Printable(SideA[0]).c_str());
      return false;
    }
    if (Count != nullptr)
      *Count = Programs.size();
    A = std::move(Programs[0]);
    B = std::move(Programs[1]);
  } else if (!ReadSample(SideA, &A) || !ReadSample(SideB, &B)) {
    if (WithoutRuns != nullptr)
      *WithoutRuns = A.WithoutRuns || B.WithoutRuns;
    return false;
  }
  if (std::string Why; RunReadTwice({&A, &B}, &Why) || !SameSchedule(A, B, &Why)) {
    std::fprintf(stderr, "lockbench-report: compare: %s\n", Why.c_str());
    return false;
  }
  return true;
}

int Compare(const std::vector<std::string>& SideA, const std::vector<std::string>& SideB,
            const std::optional<double>& FailAbove, const std::string& Output,
            const std::string& Profile) {
  Sample A, B;
  Comparison Result;
  bool WithoutRuns = false;
  std::size_t Programs = 2;
  if (!ReadSides(SideA, SideB, &A, &B, &WithoutRuns, &Programs)) {
    // A recording stopped before its first good run of a side: the gate's
    // "cannot judge", not bad input.
    if (!FailAbove || !WithoutRuns)
      return Failure;
    std::fprintf(stderr, "lockbench-report: compare --fail-above: cannot judge a regression: a "
                         "side has no run to judge\n");
    return CannotJudge;
  }
  // The gate's one answer would speak for the second program alone, and a
  // third that is slower would pass unseen.
  if (FailAbove && Programs > 2) {
    std::fprintf(stderr,
                 "lockbench-report: compare --fail-above: %s holds %zu programs, and the gate "
                 "judges one program against another: name the two, such as %s %s\n",
                 Printable(SideA[0]).c_str(), Programs, Printable(A.Name).c_str(),
                 Printable(B.Name).c_str());
    return Failure;
  }
  if (!Output.empty() && OutputIsAnInput(Output, {&A, &B}))
    return Failure;
  if (!JudgeRecorded(A, B, Profile, &Result))
    return Failure;
  // The table is written even when the chart then fails: that failure is
  // still the exit status.
  const int Written = WriteOutput(FormatComparison(A, B, Result, FailAbove.has_value()));
  if (Written != Success)
    return Written;
  if (!Output.empty())
    if (const int Status =
            Draw(ComparisonHeatMapScript(Result, RowCount(A), RowCount(B), ChartTerminal(Output)),
                 Output);
        Status != Success)
      return Status;
  if (!FailAbove)
    return Success;
  for (const std::string& Line : Result.LeftOut)
    std::fprintf(stderr, "lockbench-report: compare --fail-above: judged without %s\n",
                 Printable(Line).c_str());
  if (const std::string Drift = DriftNote(A, B); !Drift.empty())
    std::fprintf(stderr, "lockbench-report: compare --fail-above: %s\n", Printable(Drift).c_str());
  std::string Why;
  switch (Gate(Result, *FailAbove, &Why)) {
  case GateResult::Regression:
    std::fprintf(stderr, "lockbench-report: B is slower than A by more than %g %%\n", *FailAbove);
    return Regression;
  case GateResult::CannotJudge:
    std::fprintf(stderr, "lockbench-report: compare --fail-above: cannot judge a regression: %s\n",
                 Why.c_str());
    return CannotJudge;
  case GateResult::Pass:
    break;
  }
  return Success;
}

// A recording of several programs: each one's summary in turn.
int SummariseEach(const std::string& Directory, std::string (*Summarise)(const Sample&)) {
  std::vector<Sample> Programs;
  if (!ReadPrograms(Directory, &Programs))
    return Failure;
  std::string Text;
  for (const Sample& Program : Programs)
    Text += (Text.empty() ? "" : "\n") + Summarise(Program);
  return WriteOutput(Text);
}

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
  if (Chart.empty())
    std::fprintf(stderr, "lockbench-report: html: the page has no chart: %s\n",
                 Printable(Note).c_str());
  return WritePage(Output, Result ? HtmlComparisonPage(*A, *B, *Result, Chart, Note)
                                  : HtmlSummaryPage(*A, Chart, Note));
}

// What a reading command was given.
struct Options {
  std::vector<std::string> Files, SideA, SideB;
  std::string Output;
  std::optional<double> FailAbove;
  std::string Profile;   // --profile DIR
  bool Compared = false; // markdown --compare
};

constexpr int Parsed = -1;

// Parsed, or the exit status of a usage error.
int ParseOptions(const std::string& Name, const std::vector<std::string>& Arguments,
                 Options* Given) {
  bool Ended = false; // after "--"
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    if (Argument.empty())
      return CommandUsageError(Name,
                               Name + ": an empty argument names no file (- is standard input)");
    const bool HasValue = Index + 1 < Arguments.size() && !Arguments[Index + 1].empty();
    if (!Ended && Argument == "--") {
      Ended = true;
    } else if (!Ended && (Name == "chart" || Name == "compare" || Name == "html") &&
               Argument == "-o") {
      if (!HasValue)
        return CommandUsageError(Name, Name + ": -o needs a file name");
      if (!Given->Output.empty())
        return CommandUsageError(Name, Name + ": -o given twice: one output");
      Given->Output = Arguments[++Index];
    } else if (!Ended && (Name == "markdown" || Name == "html") && Argument == "--compare") {
      Given->Compared = true;
    } else if (!Ended && (Name == "compare" || Name == "markdown" || Name == "html") &&
               (Argument == "-a" || Argument == "-b")) {
      if (!HasValue)
        return CommandUsageError(Name, "compare: " + Argument + " needs a file name");
      (Argument == "-a" ? Given->SideA : Given->SideB).push_back(Arguments[++Index]);
    } else if (!Ended && Name == "compare" && Argument == "--fail-above") {
      double Percent = 0;
      if (!HasValue || !ParsePercent(Arguments[Index + 1], &Percent))
        return CommandUsageError(
            Name, "compare: --fail-above needs a percentage from 0 to 1000, such as 5");
      if (Given->FailAbove)
        return CommandUsageError(Name, "compare: --fail-above given twice: one limit");
      Given->FailAbove = Percent;
      ++Index;
    } else if (!Ended && (Name == "compare" || Name == "markdown" || Name == "html") &&
               Argument == "--profile") {
      if (!HasValue)
        return CommandUsageError(Name, Name + ": --profile needs a recording's directory");
      if (!Given->Profile.empty())
        return CommandUsageError(Name, Name + ": --profile given twice: one profile");
      Given->Profile = Arguments[++Index];
    } else if (!Ended && Argument.size() > 1 && Argument[0] == '-') {
      return CommandUsageError(Name, Name + ": unknown option " + Argument);
    } else {
      Given->Files.push_back(Argument);
    }
  }
  return Parsed;
}

// compare and markdown --compare: the two sides from the arguments, checked,
// then compared.
int RunCompare(const std::string& Name, Options Given) {
  auto& SideA = Given.SideA;
  auto& SideB = Given.SideB;
  if (SideA.empty() && SideB.empty()) {
    if (Given.Files.size() == 1 && IsRecordingOfPrograms(Given.Files[0])) {
      SideA = {Given.Files[0]};
    } else if (Given.Files.size() == 1) {
      return CommandUsageError(
          Name, Name + ": " + Printable(Given.Files[0]) +
                    " alone is one side: name a second report or recording to compare it "
                    "with (A B), or record two programs taking turns (record -o DIR "
                    "--lockbench A --lockbench B) and compare DIR");
    } else if (Given.Files.size() != 2) {
      return CommandUsageError(Name, Name + ": expected two reports or recordings, A and B, or one "
                                            "recording of several programs");
    } else {
      SideA = {Given.Files[0]};
      SideB = {Given.Files[1]};
    }
  } else if (!Given.Files.empty() || SideA.empty() || SideB.empty()) {
    return CommandUsageError(Name, Name + ": with -a and -b, every file is named by one of them");
  }
  if (std::count(SideA.begin(), SideA.end(), "-") + std::count(SideB.begin(), SideB.end(), "-") > 1)
    return CommandUsageError(Name, Name + ": standard input can be only one of the reports");
  if (Name == "markdown" || Name == "html") {
    Sample A, B;
    if (!ReadSides(SideA, SideB, &A, &B))
      return Failure;
    if (Name == "html")
      return WriteHtml(&A, &B, Given.Output, Given.Profile);
    Comparison Result;
    if (!JudgeRecorded(A, B, Given.Profile, &Result))
      return Failure;
    return WriteOutput(MarkdownComparison(A, B, Result));
  }
  if (!Given.Output.empty() && ChartTerminal(Given.Output).empty())
    return CommandUsageError(Name, "compare: the chart's file must end in .svg or .png");
  return Compare(SideA, SideB, Given.FailAbove, Given.Output, Given.Profile);
}

// csv, summary, json and chart: one sample, one view.
int RunView(const std::string& Name, Options Given) {
  auto& Files = Given.Files;
  if (Files.empty())
    Files = {"-"};
  if (std::count(Files.begin(), Files.end(), "-") > 1)
    return CommandUsageError(Name, Name + ": standard input can be only one of the reports");
  if (Name == "chart" && Given.Output.empty())
    return CommandUsageError(Name, "chart: -o OUT.svg or -o OUT.png is required");
  if (Name == "chart" && ChartTerminal(Given.Output).empty())
    return CommandUsageError(Name, "chart: the output file must end in .svg or .png");
  // A run piped in as it is made: its rows as they complete.
  if (Name == "summary" && Files.size() == 1 && Files[0] == "-" && StandardInputIsStream())
    return SummariseAsItArrives(WriteOutput);
  if ((Name == "summary" || Name == "markdown") && Files.size() == 1 &&
      IsRecordingOfPrograms(Files[0]))
    return SummariseEach(Files[0], Name == "summary" ? FormatSummary : MarkdownSummary);
  Sample Runs;
  if (!ReadSample(Files, &Runs))
    return Failure;
  if (std::string Why; RunReadTwice({&Runs}, &Why)) {
    std::fprintf(stderr, "lockbench-report: %s: %s\n", Name.c_str(), Why.c_str());
    return Failure;
  }
  if (Name == "summary")
    return WriteOutput(FormatSummary(Runs));
  if (Name == "markdown")
    return WriteOutput(MarkdownSummary(Runs));
  if (Name == "html")
    return WriteHtml(&Runs, nullptr, Given.Output, "");
  if (Name == "chart" && OutputIsAnInput(Given.Output, {&Runs}))
    return Failure;
  NoteIncomplete(Runs);
  if (Name == "csv")
    return WriteOutput(FormatCsv(Runs));
  if (Name == "json")
    return WriteOutput(FormatBenchmarkJson(Runs, LOCKBENCH_VERSION));
  return Draw(ChartScript(Runs, ChartTerminal(Given.Output)), Given.Output);
}

int Run(const std::string& Name, const std::vector<std::string>& Arguments) {
  if (Name == "record")
    return RunRecord(Arguments);
  Options Given;
  if (const int Status = ParseOptions(Name, Arguments, &Given); Status != Parsed)
    return Status;
  if (Name == "html" &&
      (Given.Output.size() < 6 || Given.Output.compare(Given.Output.size() - 5, 5, ".html") != 0))
    return CommandUsageError(Name, "html: -o OUT.html is required");
  const bool Compares =
      Name == "compare" || ((Name == "markdown" || Name == "html") &&
                            (Given.Compared || !Given.SideA.empty() || !Given.SideB.empty()));
  return Compares ? RunCompare(Name, std::move(Given)) : RunView(Name, std::move(Given));
}

int Main(const std::vector<std::string>& Arguments) {
  if (Arguments.empty())
    return UsageError("a command is required");
  if (Arguments[0] == "--help" || Arguments[0] == "-h" || Arguments[0] == "help")
    return WriteOutput(Usage);
  if (Arguments[0] == "--version")
    return WriteOutput("lockbench-report " LOCKBENCH_VERSION "\n");
  for (const Command& Known : Commands) {
    if (Arguments[0] != Known.Name)
      continue;
    for (const std::string& Argument : Arguments) {
      if (Argument == "--")
        break;
      if (Argument == "--help" || Argument == "-h")
        return WriteOutput(Known.Help);
    }
    return Run(Known.Name, std::vector<std::string>(Arguments.begin() + 1, Arguments.end()));
  }
  return UsageError("unknown command '" + Arguments[0] + "'");
}

} // namespace

int main(int Count, char** Values) {
  PrepareReportProcess();
  try {
    return Main(std::vector<std::string>(Values + 1, Values + Count));
  } catch (const std::exception& Problem) {
    std::fprintf(stderr, "lockbench-report: %s\n", Problem.what());
    return Failure;
  }
}
