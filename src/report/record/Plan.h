// What record is asked to do, read from its command line, and the few
// things every part of a recording says and counts in.
#pragma once

#include "report/stats/Comparison.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Exit statuses besides 0 and 1 (a run failed).
constexpr int Failure = 2;

constexpr int Interrupted = 130;

struct Plan {
  long Count = 0; // runs of each program; with UntilDecided, the most
  bool UntilDecided = false;
  double MaxMinutes = 0; // 0: no limit
  long WaitQuiet = 120;  // seconds to wait for a busy machine before the first run
  std::optional<double> FailAbove;
  std::optional<NamedQuestion> Question; // --question, named before recording
  std::optional<double> Precision;       // --precision PCT
  std::string Every;                     // --every: "workers" or "workers,rows"
  std::string Profile;
  std::string Directory;
  std::vector<std::string> Programs;
  std::vector<std::string> Folders; // per program, "" when there is one
  // Each worker's finish time observed and kept beside each run; per
  // program, the observer to load, or empty with why there is none.
  bool FinishTimes = false;
  std::vector<std::string> Observers, WithoutObserver;
};

// Returns -1 when the arguments make a plan, else the exit status.
int ParseArguments(const std::vector<std::string>& Arguments, Plan* Made);

// A message on standard error; names in it are Printable.
void Say(const std::string& Message);

// Seconds as minutes and seconds, "m:ss".
std::string Clock(double Seconds);

double SecondsSince(std::chrono::steady_clock::time_point Start);
