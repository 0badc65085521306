// What lockbench-report's commands share: their exit statuses, the options
// a reading command takes, usage errors, and the writing of what they make.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <optional>
#include <string>
#include <vector>

constexpr int Success = 0;
constexpr int Regression = 1;    // compare --fail-above found B slower
constexpr int Failure = 2;       // bad input, bad usage, or nothing could be produced
constexpr int CannotJudge = 3;   // compare --fail-above: the sample cannot show a regression
constexpr int Interrupted = 130; // a chart stopped by Ctrl-C, SIGINT, SIGTERM or SIGHUP

extern const char* const Usage;

// What each command makes, chosen once from its name.
enum class View { Record, Csv, Summary, Compare, Chart, Markdown, Html, Json };

// The options a reading command takes beyond its samples, as bits.
enum Takes : unsigned {
  TakesOutput = 1,    // -o FILE
  TakesSides = 2,     // -a FILE, -b FILE
  TakesCompare = 4,   // --compare
  TakesExplain = 8,   // --explain
  TakesGate = 16,     // --fail-above PCT
  TakesProfile = 32,  // --profile DIR
  TakesQuestion = 64, // --question Q
};

// One command: its name, what it makes, the options it takes, its --help.
struct Command {
  const char* Name;
  View Makes;
  unsigned Options;
  const char* Help;
};

// The command named Name; null for a name that is no command.
const Command* FindCommand(const std::string& Name);

// The whole tool's usage after Message, on standard error; Failure.
int UsageError(const std::string& Message);

// A command's usage error: its own usage lines, not the whole tool's.
int CommandUsageError(const std::string& Name, const std::string& Message);

// Text on standard output; Success, or Failure when it cannot be written.
int WriteOutput(const std::string& Text);

// Whether Output is a file already read as a run of Samples: writing it would
// replace a report with its own chart or page. Said when so.
bool OutputIsAnInput(const std::string& Output, const std::vector<const Sample*>& Samples);

// Draws a chart; the exit status.
int Draw(const std::string& Script, const std::string& Output);

// html: the page of a sample (B null) or a comparison, its chart inline,
// written whole or not at all; the exit status.
int WriteHtml(const Sample* A, const Sample* B, const std::string& Output,
              const std::string& Profile);

// What a reading command was given.
struct Options {
  std::vector<std::string> Files, SideA, SideB;
  std::string Output;
  std::optional<double> FailAbove;
  std::string Profile;                   // --profile DIR
  bool Compared = false;                 // markdown --compare
  bool Explain = false;                  // compare --explain
  std::optional<NamedQuestion> Question; // compare --question
};

constexpr int Parsed = -1;

// Parsed, or the exit status of a usage error.
int ParseOptions(const Command& Of, const std::vector<std::string>& Arguments, Options* Given);

// compare, and markdown and html with --compare: the two sides, checked, then
// compared; the exit status.
int RunCompare(const Command& Of, Options Given);

// csv, summary, json, chart, markdown and html of one sample; the exit status.
int RunView(const Command& Of, Options Given);
