/*
 * Turns one set of lockbench reports into one view: csv, summary, markdown, html, json or a chart.
 * RunView checks its arguments first, then takes one of three paths. It can stream a summary from
 * standard input as rows arrive, summarise each program in a recording of several programs, or
 * read one Sample from all the files. Output goes through WriteOutput, except html and the chart,
 * which go to the -o path.
 */
#include "report/main/Commands.h"

#include "report/main/LiveSummary.h"
#include "report/process/ReportProcess.h"
#include "report/read/RecordingRead.h"
#include "report/views/BenchmarkJson.h"
#include "report/views/Chart.h"
#include "report/views/Markdown.h"
#include "report/views/Views.h"

#include <algorithm>
#include <cstdio>

namespace {

// Prints one stderr line for each run that did not complete, giving its name and why it stopped;
// RunNames is read at the same index as Runs.
void NoteIncomplete(const Sample& Runs) {
  for (std::size_t Index = 0; Index < Runs.Runs.size(); ++Index)
    if (!Runs.Runs[Index].Complete)
      std::fprintf(stderr, "lockbench-report: %s: %s\n", Runs.RunNames[Index].c_str(),
                   Runs.Runs[Index].Stopped.c_str());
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

} // namespace

// csv, summary, json and chart: one sample, one view.
int RunView(const Command& Of, Options Given) {
  const std::string Name = Of.Name;
  const View Makes = Of.Makes;
  auto& Files = Given.Files;
  // Naming no file means reading standard input.
  if (Files.empty())
    Files = {"-"};
  // Standard input can be read only once, so naming it twice is refused.
  if (std::count(Files.begin(), Files.end(), "-") > 1)
    return CommandUsageError(Name, Name + ": standard input can be only one of the reports");
  if (Makes == View::Chart && Given.Output.empty())
    return CommandUsageError(Name, "chart: -o OUT.svg or -o OUT.png is required");
  if (Makes == View::Chart && ChartTerminal(Given.Output).empty())
    return CommandUsageError(Name, "chart: the output file must end in .svg or .png");
  // A run piped in as it is made: its rows as they complete.
  if (Makes == View::Summary && Files.size() == 1 && Files[0] == "-" && StandardInputIsStream())
    return SummariseAsItArrives(WriteOutput);
  // Only summary and markdown split a recording of several programs; every other view reads it
  // below as one sample.
  if ((Makes == View::Summary || Makes == View::Markdown) && Files.size() == 1 &&
      IsRecordingOfPrograms(Files[0]))
    return SummariseEach(Files[0], Makes == View::Summary ? FormatSummary : MarkdownSummary);
  Sample Runs;
  if (!ReadSample(Files, &Runs))
    return Failure;
  if (std::string Why; RunReadTwice({&Runs}, &Why)) {
    std::fprintf(stderr, "lockbench-report: %s: %s\n", Name.c_str(), Why.c_str());
    return Failure;
  }
  // Summary, markdown and html return before incomplete runs are noted on stderr.
  if (Makes == View::Summary)
    return WriteOutput(FormatSummary(Runs));
  if (Makes == View::Markdown)
    return WriteOutput(MarkdownSummary(Runs));
  if (Makes == View::Html)
    return WriteHtml(&Runs, nullptr, Given.Output, "");
  if (Makes == View::Chart && OutputIsAnInput(Given.Output, {&Runs}))
    return Failure;
  NoteIncomplete(Runs);
  // The CSV's pass counts, where guessed, are said to be.
  if (const std::string Guess = ScheduleGuessed(Runs); !Guess.empty() && Makes == View::Csv)
    std::fprintf(stderr, "lockbench-report: %s: pass counts are %s\n", Runs.Name.c_str(),
                 Guess.c_str());
  if (Makes == View::Csv)
    return WriteOutput(FormatCsv(Runs));
  if (Makes == View::Json)
    return WriteOutput(FormatBenchmarkJson(Runs, LOCKBENCH_VERSION));
  // Any view not handled above is drawn, with the terminal taken from the output's .svg or .png
  // ending.
  return Draw(ChartScript(Runs, ChartTerminal(Given.Output)), Given.Output);
}
