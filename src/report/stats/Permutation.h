// A family of two-sample tests over whole runs, judged together by the
// permutation distribution of their largest statistic (max-T).
//
// A run made while the machine was a little slower is slower in most of its
// cells, so cells are never resampled one by one: every labelling of the runs
// into sides of the same sizes is equally likely when the two samples come from
// the same program. Each question of the family (a cell, a row, every cell)
// gives each run one score; its statistic is the studentised difference of the
// sides' mean scores. Under every labelling the largest absolute statistic over
// the whole family is taken, and a question is answered only where its own
// statistic exceeds that maximum's (1 - Level) point. That controls the chance
// of any false verdict in the family at Level, whichever questions have real
// differences, and it is exact for any number of runs: no distribution is
// assumed, and the questions need not be independent.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

struct Interval {
  double Low;
  double High;
};

// One question of the family: a score per run, the first SizeA runs A's and
// the rest B's, and the variance that whole milliseconds alone give one score.
struct Question {
  std::vector<double> Scores;
  double Floor = 0;
};

struct Answer {
  double Estimate = 0;  // B's mean score less A's: log(B/A)
  double StdError = 0;  // of the estimate, from the pooled spread within the sides
  double Statistic = 0; // Estimate / StdError
  // The shifts of B the test would not reject, found by bisection: each
  // holds its question's true shift at least 1 - Level of the time, and it
  // leaves out 0 exactly when the question has a verdict. None when the runs
  // are too few for any verdict.
  std::optional<Interval> Bounds;
  bool Differs = false; // the interval leaves out 0: a verdict
};

struct FamilyResult {
  std::vector<Answer> Answers;
  double Critical = 0; // the maximum's (1 - Level) point; 0 when no verdict can be reached
  bool Reachable = false;
};

// The labellings of SizeA and SizeB runs that are enumerated whole; beyond
// them a fixed set of random labellings, with the observed one, stands for all.
constexpr double EnumerationLimit = 20000;

// Answers every question at family-wise Level. The questions' scores must all
// be finite and hold SizeA + SizeB runs.
// Without Intervals, the answers' Bounds are left out: the verdicts alone
// cost a small part of the time.
FamilyResult TestFamily(const std::vector<Question>& Questions, std::size_t SizeA,
                        std::size_t SizeB, double Level, bool Intervals = true);

// Whether SizeA and SizeB runs can give any verdict at Level: the observed
// labelling (and, for equal sides, its mirror, which gives the same largest
// statistic) must be able to stand alone in the tail.
bool CanReach(std::size_t SizeA, std::size_t SizeB, double Level);

// The fewest runs a side (equal sides) that can give a verdict at Level.
std::size_t RunsNeeded(double Level);
