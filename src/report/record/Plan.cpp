/*
 * Turns record's command line into a Plan in two passes. ReadOptions checks and stores each option
 * on its own. CompletePlan then checks which options go together, fills in defaults, and gives
 * each program its folder and finish observer. Both return -1 to go on, or an exit status after
 * UsageError has printed the message and the help. ParseArguments runs them in that order, and a
 * later pass sees only what the earlier one stored. Say, Clock and SecondsSince format progress on
 * standard error.
 */
#include "report/record/Plan.h"

#include "report/basics/Percent.h"
#include "report/process/LockbenchRun.h"
#include "report/record/Record.h"
#include "report/recording/Layout.h"
#include "report/stats/Comparison.h"
#include "report/stats/Sequential.h"
#include "report/views/Tables.h"

#include <cstdio>

// The full help, printed after every usage error so the message is followed by the accepted forms.
const char* const RecordHelp =
    "usage: lockbench-report record [--wait-quiet SECONDS] [--finish-times] -n N -o DIR\n"
    "              [--lockbench PATH]...\n"
    "       lockbench-report record --until-decided [--max-runs N] [--max-time MINUTES]\n"
    "              [--fail-above PCT | --question Q] [--precision PCT] [--profile DIR]\n"
    "              [--every workers|workers,rows]\n"
    "              [--finish-times]\n"
    "              -o DIR\n"
    "              --lockbench PATH --lockbench PATH...\n"
    "Runs lockbench N times and keeps in DIR (created, or an empty directory):\n"
    "  run-1.txt ... run-N.txt  each report as lockbench wrote it, line by line as it ran\n"
    "  machine.txt              the machine, the limits on the run's processors, the\n"
    "                           program (path, size, SHA-256, build ID) and, labelled as\n"
    "                           such, lockbench-report's own build, as 'key: value' lines\n"
    "  runs.txt                 per run: the share of its processors that others took in\n"
    "                           a look before it (a second, shorter before runs under a\n"
    "                           second) and while it ran, and the steal time;\n"
    "                           above 5 % the run is marked disturbed, and record says so\n"
    "  run-N.cpu                the run's processor time as each line of its report arrived\n"
    "  run-N.finish             with --finish-times: when each worker of each measurement\n"
    "                           ended, from the gate opening, and the workers' resource\n"
    "                           usage (sleeps, hand-overs, user and system time),\n"
    "                           observed from outside the run (Linux: a library record\n"
    "                           preloads into it; the report and the timed loop are\n"
    "                           unchanged); elsewhere, or where the program cannot load\n"
    "                           it, the file says missing and why\n"
    "With --lockbench given twice or more, the programs run in turns, N runs each, in a\n"
    "fresh random order each round; each keeps its runs in its own folder of DIR\n"
    "(1-NAME, 2-NAME, ...), with one machine.txt and runs.txt (in the order run) for all:\n"
    "the way to compare two builds or two locks on one machine ('compare DIR' compares\n"
    "the first program with the second; 'summary DIR' shows each).\n"
    "Each run's line in runs.txt begins with how it ended: 'good: exit status 0, complete\n"
    "report', or 'left out: ' and why (its exit status or signal, an incomplete report,\n"
    "not a report, interrupted, too long: ended past 64 KiB, or processes it started\n"
    "left running: ended with it before its report was judged); a run left out keeps\n"
    "its file but is never read as a run. The line ends with the report's SHA-256, and\n"
    "a report changed since is refused by every reader.\n"
    "Every file is created new: DIR must be new or empty, and a file or link that\n"
    "appears in it while recording stops the recording rather than be written through.\n"
    "The lockbench run is the one beside lockbench-report, or PATH. Progress goes to\n"
    "standard error, with the time left at the pace so far after each run. Before the\n"
    "first run record looks at the machine for a second: when others took more than 5 %\n"
    "it says so and waits up to --wait-quiet SECONDS (default 120; 0 starts at once\n"
    "without looking, a tenth of a second's look noted for the first run) for a quiet\n"
    "second, then records anyway, saying so.\n"
    "Exit status: 0 when every run was good; 1 when a run of lockbench\n"
    "failed (the recording stops; what was written is kept); 2 on bad usage, when\n"
    "lockbench cannot be started or a file cannot be made, or when a program is no\n"
    "longer the file the recording began with (checked by SHA-256 before every run: a\n"
    "rebuild meanwhile stops the recording, the runs made kept); 130 when interrupted\n"
    "(Ctrl-C, SIGINT, SIGTERM or SIGHUP: passed on to lockbench, which a second request,\n"
    "or 5 seconds, ends for good; the finished runs are kept, the stopped one is marked).\n"
    "--until-decided (two programs or more): rounds go on until every program's comparison\n"
    "with the first is decided: after each round it is judged as compare judges the\n"
    "recording so far, and decided when the overall ratio has a verdict, or, with\n"
    "--fail-above PCT, when its interval lies wholly above or wholly below 1 + PCT/100\n"
    "(the gate's answer, either way). The overall ratio's 4 % is spent over the looks, so\n"
    "that looking after every round adds no false verdicts, nor, under --fail-above,\n"
    "more false passes of a program truly slower than PCT %; the first look comes after\n"
    "round 5 (round 4 with --max-runs 4). It stops there, at --max-runs N runs of each\n"
    "program (default 10, from 4 to 99), or before a round that would end past\n"
    "--max-time MINUTES, and says which.\n"
    "machine.txt keeps the rule, so compare, markdown, html and the gate judge the\n"
    "recording at the look that stopped it. --profile DIR weighs the cells by a noise\n"
    "profile (see compare --help), refused when made on another machine.\n"
    "--question Q names, before recording, the one question that matters most: one\n"
    "worker count (workers=N, such as workers=1 for the uncontended column) or one row\n"
    "(row=BUFFERSIZE). It takes the overall ratio's 4 % and decides the recording; the\n"
    "overall ratio is judged with the other worker counts and rows. It is sound only\n"
    "because it is named before any run is seen, and machine.txt keeps it, so every\n"
    "view judges the recording by it; naming one after seeing the runs is not.\n"
    "--precision PCT also stops once the deciding interval lies within PCT % of its\n"
    "ratio either way, verdict or not: the change is then known as closely as asked.\n"
    "--every workers goes on until every worker count is decided as well (a verdict,\n"
    "or with --precision an interval that narrow), --every workers,rows until every\n"
    "row is too: where a change is, not only whether. Their looks then decide, so\n"
    "the worker counts', rows' and cells' 1 % is spent over the looks as the overall\n"
    "ratio's 4 % is, and a change found must be clearer at each look.\n";

namespace {

int UsageError(const std::string& Message) {
  // The message comes first, on the "lockbench-report: record:" line, then the whole help text.
  // The status is always Failure.
  std::fprintf(stderr, "lockbench-report: record: %s\n%s", Message.c_str(), RecordHelp);
  return Failure;
}

// The options as given, each checked alone; -1, or the exit status.
int ReadOptions(const std::vector<std::string>& Arguments, Plan* Made, long* MaxRuns) {
  for (std::size_t Index = 0; Index < Arguments.size(); ++Index) {
    const std::string& Argument = Arguments[Index];
    // Any non-empty next argument counts as a value and is consumed, even one that looks like an
    // option. An empty one makes options that need a value fail with "needs a value".
    const bool HasValue = Index + 1 < Arguments.size() && !Arguments[Index + 1].empty();
    if (Argument == "-n" && HasValue) {
      const std::string& Text = Arguments[++Index];
      // Digits only and at most four of them gives 0 to 9999, and stol cannot throw on that text.
      // A 0 passes here; CompletePlan refuses it as a Count below 1. A repeated -n keeps the last.
      if (Text.find_first_not_of("0123456789") != std::string::npos || Text.size() > 4)
        return UsageError("-n takes a number of runs from 1 to 9999");
      Made->Count = std::stol(Text);
    } else if (Argument == "-o" && HasValue) {
      Made->Directory = Arguments[++Index];
    } else if (Argument == "--finish-times") {
      Made->FinishTimes = true;
    } else if (Argument == "--until-decided") {
      Made->UntilDecided = true;
    } else if (Argument == "--max-runs" && HasValue) {
      const std::string& Text = Arguments[++Index];
      // Two digits cap the value at 99. The lower bound is RunsNeeded(OverallLevel), the fewest
      // runs that can reach a verdict.
      if (Text.find_first_not_of("0123456789") != std::string::npos || Text.size() > 2 ||
          std::stol(Text) < static_cast<long>(RunsNeeded(OverallLevel)))
        return UsageError("--max-runs takes a number of runs of each program from " +
                          std::to_string(RunsNeeded(OverallLevel)) + " (fewer cannot decide) to " +
                          std::to_string(MaxRoundsLimit));
      *MaxRuns = std::stol(Text);
    } else if (Argument == "--max-time" && HasValue) {
      const std::string& Text = Arguments[++Index];
      char* End = nullptr;
      // strtod reads the number, then the text must be only digits and dots, read to its end,
      // above 0 and at most 100000. For example, "90" and "1.5" pass, while "1.2.3" stops at the
      // second dot and is refused.
      Made->MaxMinutes = std::strtod(Text.c_str(), &End);
      if (Text.find_first_not_of("0123456789.") != std::string::npos || *End != '\0' ||
          !(Made->MaxMinutes > 0) || Made->MaxMinutes > 100000)
        return UsageError("--max-time takes a number of minutes, such as 90");
    } else if (Argument == "--fail-above" && HasValue) {
      double Percent = 0;
      // ParsePercent reads the percentage, and this caps it at 1000. An earlier --fail-above that
      // is still set refuses the option again.
      if (!ParsePercent(Arguments[++Index], &Percent) || Percent > 1000 || Made->FailAbove)
        return UsageError("--fail-above takes one percentage from 0 to 1000, such as 5");
      Made->FailAbove = Percent;
    } else if (Argument == "--wait-quiet" && HasValue) {
      const std::string& Text = Arguments[++Index];
      // At most four digits and at most 3600, so 0 to 3600 seconds. 0 is allowed and means start
      // without looking.
      if (Text.find_first_not_of("0123456789") != std::string::npos || Text.size() > 4 ||
          std::stol(Text) > 3600)
        return UsageError("--wait-quiet takes a number of seconds from 0 to 3600");
      Made->WaitQuiet = std::stol(Text);
    } else if (Argument == "--precision" && HasValue) {
      double Percent = 0;
      // !(Percent > 0) refuses 0 and any non-number. A repeat is refused while Precision is set.
      if (!ParsePercent(Arguments[++Index], &Percent) || !(Percent > 0) || Percent > 100 ||
          Made->Precision)
        return UsageError("--precision takes one percentage above 0 and up to 100, such as 5");
      Made->Precision = Percent;
    } else if (Argument == "--every" && HasValue) {
      StoppingRule Asked;
      // A second --every is refused. The rule is stored as EveryText of what was parsed, not as
      // the text given.
      if (!Made->Every.empty() || !ParseEvery(Arguments[++Index], &Asked))
        return UsageError("--every takes workers or workers,rows");
      Made->Every = EveryText(Asked);
    } else if (Argument == "--question" && HasValue) {
      NamedQuestion Named;
      // Only one question may be named. ParseQuestion decides which workers= and row= values are
      // accepted.
      if (Made->Question || !ParseQuestion(Arguments[++Index], &Named))
        return UsageError("--question takes one question: workers=N (1 to 8) or "
                          "row=BUFFERSIZE (256 to 65536)");
      Made->Question = Named;
    } else if (Argument == "--profile" && HasValue && Made->Profile.empty()) {
      Made->Profile = Arguments[++Index];
    } else if (Argument == "--lockbench" && HasValue) {
      // Programs keep the order given. Index 0 is the program every other is compared with, and
      // the index numbers the folders.
      Made->Programs.push_back(Arguments[++Index]);
    } else if (!HasValue &&
               (Argument == "-n" || Argument == "-o" || Argument == "--max-runs" ||
                Argument == "--max-time" || Argument == "--fail-above" || Argument == "--profile" ||
                Argument == "--lockbench" || Argument == "--wait-quiet" ||
                Argument == "--question" || Argument == "--precision" || Argument == "--every")) {
      return UsageError(Argument + " needs a value, and an empty one is none");
    } else {
      return UsageError("unexpected argument '" + Argument + "'");
    }
  }
  return -1;
}

// The options taken together: what goes with what, what is required, and
// each program's folder. -1, or the exit status.
int CompletePlan(Plan* Made, long MaxRuns) {
  // Under --until-decided, Count is the cap on runs of each program: --max-runs N, or 10 when none
  // is given. An explicit -n is refused because the rule decides when to stop.
  if (Made->UntilDecided) {
    if (Made->Count > 0)
      return UsageError("--until-decided stops by itself: give --max-runs N, not -n N");
    Made->Count = MaxRuns > 0 ? MaxRuns : 10;
  } else if (MaxRuns > 0 || Made->MaxMinutes > 0 || Made->FailAbove || !Made->Profile.empty() ||
             Made->Question || Made->Precision || !Made->Every.empty()) {
    return UsageError("--max-runs, --max-time, --fail-above, --question, --precision, --every "
                      "and --profile go with --until-decided");
  }
  // A gate passes only where the interval lies below its limit: a narrow one
  // across it would pass a program truly slower than the limit.
  if (Made->FailAbove && Made->Precision)
    return UsageError("--fail-above decides by its limit: it does not go with --precision");
  // --fail-above gates only on the overall ratio, so a named question or per-worker or per-row
  // decisions would change what it answers.
  if (Made->FailAbove && Made->Question)
    return UsageError("--fail-above gates on the overall ratio: it does not go with --question");
  if (Made->FailAbove && !Made->Every.empty())
    return UsageError("--fail-above gates on the overall ratio: it does not go with --every");
  // This covers both a missing -n and -n 0. Under --until-decided, Count is already set from
  // MaxRuns.
  if (Made->Count < 1)
    return UsageError("-n N is required, N from 1 to 9999");
  if (Made->Directory.empty())
    return UsageError("-o DIR is required");
  // Without --lockbench the default program is used, which makes a single-program recording.
  if (Made->Programs.empty())
    Made->Programs.push_back(DefaultLockbench());
  if (Made->Programs.size() > 99)
    return UsageError("at most 99 programs");
  // Decision needs a second program to compare with the first.
  if (Made->UntilDecided && Made->Programs.size() < 2)
    return UsageError("--until-decided compares programs: name two or more with --lockbench");
  for (std::size_t Index = 0; Index < Made->Programs.size(); ++Index) {
    // With one program the runs go straight into DIR (empty folder name). With several, each gets
    // ProgramFolderName of its index and path.
    Made->Folders.push_back(
        Made->Programs.size() == 1 ? "" : ProgramFolderName(Index, Made->Programs[Index]));
    std::string Why;
    // Folders, Observers and WithoutObserver stay parallel to Programs, one entry each. Why stays
    // empty when finish times were not asked for or an observer was found.
    Made->Observers.push_back(Made->FinishTimes ? FinishObserverFor(Made->Programs[Index], &Why)
                                                : std::string());
    Made->WithoutObserver.push_back(Why);
  }
  return -1;
}
} // namespace

void Say(const std::string& Message) {
  std::fprintf(stderr, "lockbench-report: record: %s\n", Message.c_str());
}

int ParseArguments(const std::vector<std::string>& Arguments, Plan* Made) {
  long MaxRuns = 0;
  // A status of -1 means go on. Any status of 0 or more from the first pass is returned without
  // the combination checks.
  if (const int Status = ReadOptions(Arguments, Made, &MaxRuns); Status >= 0)
    return Status;
  return CompletePlan(Made, MaxRuns);
}

std::string Clock(double Seconds) {
  // Rounds to the nearest second and prints minutes:seconds, with minutes not wrapped into hours.
  // For example, 125.6 s gives "2:06" and 3700 s gives "61:40".
  const auto Total = static_cast<long>(Seconds + 0.5);
  char Text[32];
  std::snprintf(Text, sizeof Text, "%ld:%02ld", Total / 60, Total % 60);
  return Text;
}

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  // The steady clock is used so that setting the wall clock during a recording does not skew
  // elapsed times or the time-left estimate.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}
