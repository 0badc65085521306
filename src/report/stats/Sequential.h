// A recording that stops when the answer is known: after each round of runs,
// taking turns, the comparison is judged again, and the recording stops at
// the first look that decides. Looking again and again would find a
// difference that is not there far more often than the 4 % a single look
// allows, so the overall ratio's 4 % is spent over the looks: split evenly
// over the rounds from the first that could decide to the cap, a round's
// share carried to the next while its labellings are too few to reach it.
// Each look's test stays exact at its share, so the chance that a program
// compared with itself gets a verdict at any look is at most the sum, 4 %,
// and the worker counts', rows' and cells' 1 % is spent once, at the look
// shown. The same spending bounds a pass under a gate: it is decided where
// the overall interval, the test inverted, lies wholly below the limit, so
// a program truly slower than that passes at some look at most 4 % of the
// time.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The most runs of each program a recording that stops when decided may hold.
constexpr std::size_t MaxRoundsLimit = 99;

// How a recording stops: after at most MaxRounds rounds (0: it does not stop
// by itself), or once each comparison is decided: the overall verdict, or,
// with FailAbove, the gate's answer either way.
struct StoppingRule {
  std::size_t MaxRounds = 0;
  std::optional<double> FailAbove;
  // The noise profile the looks weighed the cells by, as the recording
  // keeps it.
  std::optional<NoiseProfile> Profile;
  // The question named before recording, decided in the overall ratio's place.
  std::optional<NamedQuestion> Question = std::nullopt;
  // Also decided, without a verdict, once the deciding interval lies within
  // this many percent of its ratio either way: the change is known as
  // closely as asked.
  std::optional<double> Precision = std::nullopt;
  // Going on until every worker count, and with EveryRow every row as well,
  // is decided too: it has a verdict, or with Precision its interval is that
  // narrow. Their looks decide then, so their levels (and the cells') are
  // spent over the looks as the overall ratio's is.
  bool EveryWorkerCount = false;
  bool EveryRow = false;
};

// "workers" or "workers,rows", as record --every takes it and machine.txt
// keeps it; false for anything else.
bool ParseEvery(const std::string& Text, StoppingRule* Rule);
// As ParseEvery reads it; empty without either.
std::string EveryText(const StoppingRule& Rule);

// The overall level each round's look spends, by round (index 0 unused);
// 0 where there is no look. The shares add up to the overall level.
std::vector<double> LookLevels(std::size_t MaxRounds);

// Whether a look decides: the overall ratio (or the named question) has a
// verdict, or, with Precision, its interval is that narrow; or, with
// FailAbove, its interval lies wholly above or wholly below 1 + FailAbove %;
// and, with EveryWorkerCount, every worker count (and row) held is decided
// alike, by a verdict or Precision.
bool Decides(const Comparison& Look, const StoppingRule& Rule);
// Whether the overall ratio (or the named question) decides alone.
bool FirstDecides(const Comparison& Look, const StoppingRule& Rule);
// The worker counts and rows a look still waits for under EveryWorkerCount,
// in words ("1 worker", "row 4096"); none without it.
std::vector<std::string> UndecidedPlaces(const Comparison& Look, const StoppingRule& Rule);

// The comparison as the recording's looks saw it: at the first look that
// decided, or at the last round both sides hold. Runs after it are named in
// LeftOut. Without DetailIntervals, only the overall ratio has an interval.
Comparison CompareInRounds(const Sample& A, const Sample& B, const StoppingRule& Rule,
                           const NoiseProfile* Profile, bool DetailIntervals = true);
