/*
 * Keeps the program's usage text and its table of commands, each naming the View it makes, the
 * option bits ParseOptions will accept for it, and its help text. Main looks a command up with
 * FindCommand and writes Usage or a command's Help for --help. Errors go through UsageError, which
 * repeats the whole Usage, or CommandUsageError, which repeats only the usage lines that open a
 * command's Help. Both write to standard error and return Failure.
 */
#include "report/main/Commands.h"

#include "report/record/Record.h"

#include <cstdio>

// Written whole to standard output for --help, and after every UsageError message on standard
// error. Its list of exit statuses is only text: the statuses themselves come from the commands'
// code.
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

namespace {

// One entry per command, found by name alone; the third field is the mask ParseOptions tests with
// Takes. csv, summary and json take 0, so any option given to them is refused as unknown, and only
// files, "-" and "--" are accepted. record's 0 is never tested, since Run hands its arguments to
// RunRecord first. Each Help must open with a line starting "usage:" and may go on with lines
// starting with seven spaces and "lockbench-report"; CommandUsageError copies exactly those
// leading lines into its message.
const Command Commands[] = {
    {"record", View::Record, 0, RecordHelp},
    {"csv", View::Csv, 0,
     "usage: lockbench-report csv [SAMPLE]\n"
     "One run: a header line, then one line per measurement:\n"
     "buffer_size,pass_count,threads,elapsed_ms. Several runs: the same with a first\n"
     "column naming the run (run,buffer_size,...). For an incomplete run, standard\n"
     "error says where it stopped.\n"},
    {"summary", View::Summary, 0,
     "usage: lockbench-report summary [SAMPLE]\n"
     "One line per BufferSize: the milliseconds for 1..8 threads, then the contention\n"
     "factor x<N> = Elapsed(N) / (N * Elapsed(1)). 1 means the lock serialised the work\n"
     "at no extra cost; above 1 is the cost of contention; below 1 is work that\n"
     "overlapped outside the lock. With several runs: the median of each cell, marked *\n"
     "when its spread (median absolute deviation over the median) is above 5 %, a table\n"
     "of the spreads, and the machine's facts when the sample is a recording. A run\n"
     "piped in as it is made (lockbench | lockbench-report summary) is shown row by\n"
     "row, each row as soon as its last measurement arrives.\n"},
    {"compare", View::Compare,
     TakesOutput | TakesSides | TakesExplain | TakesGate | TakesProfile | TakesQuestion,
     "usage: lockbench-report compare [--fail-above PCT | --question Q] [--profile DIR]\n"
     "                                [--explain] [-o OUT.svg] A B\n"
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
     "4 % passes to the worker counts and rows and 1 % to the cells, or, where record\n"
     "took processor time or finish times, to those figures instead, shared equally:\n"
     "one 5 % for the whole output. Each interval is the\n"
     "ratios its test would not reject, at its verdict's level, so that a ratio gets\n"
     "a verdict exactly where its interval leaves out 1; one reaching more than 4 times\n"
     "either way from its middle shows as [too wide]. The comparison begins and ends\n"
     "with one sentence naming both programs, its verdict first; its few lines on how\n"
     "to read it become the whole account of the levels with --explain. The output\n"
     "says which verdicts the runs are too\n"
     "few for, and how many to add. When the sides are not two programs of one\n"
     "recording, taking turns, the overall line says it compares machine and program,\n"
     "with when each side was recorded. A cell\n"
     "missing from either side is shown as missing; a cell of 0 ms has no ratio (n/a).\n"
     "Two single files give the plain table of ratios. A run file named twice, or on\n"
     "both sides, and two whole runs holding the same report figure for figure (a\n"
     "copy, standard input fed a file also named, a profile sharing a run with a side)\n"
     "are refused (exit status 2).\n"
     "--question Q: the one question named before the runs were made, workers=N or\n"
     "row=BUFFERSIZE, takes the overall ratio's 4 %; the overall ratio is judged with\n"
     "the other worker counts and rows. Sound only when named before any run was seen:\n"
     "record --until-decided --question keeps it in the recording, which is then\n"
     "judged by it (another given here is refused).\n"
     "--fail-above PCT: a regression gate on the overall verdict. Exit status 1 when B\n"
     "is shown slower than A by more than PCT % (PCT from 0 to 1000); 0 when the runs\n"
     "could have shown it and did not; 3 when they cannot judge (too few runs, as\n"
     "above; a side without a whole run; no cell held by both sides), with one line\n"
     "on standard error saying why. Runs cut short are left out when both sides have\n"
     "whole runs, and standard error names them. On a recording of three programs or\n"
     "more the gate is refused (status 2): name the two to judge.\n"
     "-o OUT.svg|OUT.png: also draws, with gnuplot, the cells' ratios as a heat map: blue\n"
     "where B took less time, red where it took more, full at half and twice, coloured\n"
     "only where the ratio has a verdict (^ slower, v faster); an undecided cell is pale\n"
     "with its ratio and ? written in it; an output that is one of the reports read is\n"
     "refused. (The\n"
     "page of html --compare has the ratios against thread count, with intervals.)\n"
     "--profile DIR: weighs the cells by a noise profile, a recording of one build on this\n"
     "machine made beforehand (3 whole runs or more): weights the runs compared never\n"
     "move, which finds smaller changes. Refused when made on another machine (cpu,\n"
     "logical_cpus, cpus_allowed); another host, kernel or program is warned about.\n"
     "A recording made with record --until-decided is judged at the look that stopped it,\n"
     "with the profile it was decided with (markdown and html too); its run files named\n"
     "one by one are refused, as they would lose that look.\n"},
    {"chart", View::Chart, TakesOutput,
     "usage: lockbench-report chart [SAMPLE] -o OUT.svg|OUT.png\n"
     "Draws one line per BufferSize, milliseconds against thread count, with gnuplot\n"
     "(Debian: gnuplot-nox; Windows: gnuplot.exe on PATH); with several runs, the\n"
     "medians with a bar from the fastest run to the slowest. For an incomplete run,\n"
     "standard error says where it stopped. OUT is replaced only by a whole chart\n"
     "(any failure: exit status 2, OUT untouched); an interrupt ends gnuplot, leaves\n"
     "no file and exits 130.\n"},
    {"markdown", View::Markdown, TakesSides | TakesCompare | TakesProfile,
     "usage: lockbench-report markdown [SAMPLE]\n"
     "       lockbench-report markdown --compare A B\n"
     "       lockbench-report markdown -a FILE... -b FILE...\n"
     "       lockbench-report markdown --compare DIR\n"
     "The summary of a sample, or the comparison of two (as compare reads them), as\n"
     "GitHub-flavoured Markdown: the machine's facts, then one table row per BufferSize,\n"
     "with the verdicts in bold; ready to paste into an issue, a pull request or a wiki.\n"},
    {"html", View::Html, TakesOutput | TakesSides | TakesCompare | TakesProfile,
     "usage: lockbench-report html -o OUT.html [SAMPLE]\n"
     "       lockbench-report html -o OUT.html --compare A B\n"
     "       lockbench-report html -o OUT.html -a FILE... -b FILE...\n"
     "One self-contained page: the machine, the tables, the spreads, the verdicts\n"
     "(coloured, and written out) and the chart inline as SVG (drawn with gnuplot; without\n"
     "it the page says so); no script, no network, no other file. OUT.html is replaced\n"
     "only by a whole page.\n"},
    {"json", View::Json, 0,
     "usage: lockbench-report json [SAMPLE]\n"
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

} // namespace

// A linear scan of the table in order. The pointer returned points into the static table and stays
// valid for the whole run; an unknown name gives nullptr, which Main reports through UsageError.
const Command* FindCommand(const std::string& Name) {
  for (const Command& Known : Commands)
    if (Name == Known.Name)
      return &Known;
  return nullptr;
}

// For errors found before a command is known: the message, then the whole Usage, on standard
// error.
int UsageError(const std::string& Message) {
  // Usage already ends with a newline, so the format adds none after it.
  std::fprintf(stderr, "lockbench-report: %s\n%s", Message.c_str(), Usage);
  return Failure;
}

// For errors found once a command is known, such as ParseOptions' refusals: the message, the usage
// lines that open that command's Help, and the command line that prints its full help.
int CommandUsageError(const std::string& Name, const std::string& Message) {
  // Stays empty when the command is unknown or its Help opens with no usage line.
  std::string Lines;
  // A Name not in the table gets no usage lines, only the message and the pointer to --help.
  if (const Command* Of = FindCommand(Name)) {
    const std::string Help = Of->Help;
    // Walks Help line by line: Start is the first character of a line and End is its newline. For
    // markdown, the first four lines are kept: "usage: lockbench-report markdown [SAMPLE]" and the
    // three that start "       lockbench-report markdown". The fifth, "The summary of a sample,
    // ...", stops the walk. For chart, only the first line is kept.
    for (std::size_t Start = 0, End; Start < Help.size(); Start = End + 1) {
      End = Help.find('\n', Start);
      const std::string Line = Help.substr(Start, End - Start);
      // rfind with position 0 can only match at the start, so each test asks whether Line begins
      // with that prefix; the first line that begins with neither ends the copy.
      if (Line.rfind("usage:", 0) != 0 && Line.rfind("       lockbench-report", 0) != 0)
        break;
      // Each kept line gets its newline back, so Lines ends in one and the --help pointer below
      // starts on its own line.
      Lines += Line + "\n";
    }
  }
  // Three parts: the message after the program's name, the usage lines (possibly none), and the
  // exact command line that prints the command's full help.
  std::fprintf(stderr, "lockbench-report: %s\n%s'lockbench-report %s --help' says more.\n",
               Message.c_str(), Lines.c_str(), Name.c_str());
  // ParseOptions hands this status on, and Run returns it because it is not Parsed, so Parsed and
  // Failure must stay distinct values.
  return Failure;
}
