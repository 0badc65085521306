// Judging two sides, in one place for compare, every view, the gate and the
// stopping record: which runs, by which rule, at which look, weighed by
// which profile.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"
#include "report/stats/Sequential.h"

#include <string>

// False, with why on standard error, when the profile cannot be read or is
// of another machine, or the recording's rule cannot be read.
// QuestionGiven: compare --question, refused where a recording that stops
// when decided named another (or none) before its runs.
bool JudgeRecorded(const Sample& A, const Sample& B, const std::string& ProfileGiven,
                   Comparison* Result,
                   const std::optional<NamedQuestion>& QuestionGiven = std::nullopt);

// Reads the profile at Path and checks it against Sides, warnings on
// standard error; false, with why there, when it cannot be used.
bool ReadProfile(const std::string& Path, const std::vector<const Sample*>& Sides,
                 NoiseProfile* Profile);

// The rule a recording was made with, from its facts; MaxRounds 0 when it was
// made with a fixed number of runs. False, with why, when the facts name a
// rule that cannot be read.
bool RuleOf(const Sample& Side, StoppingRule* Rule, std::string* Why);

// The one comparison every view and the gate take: in rounds, by Rule (read
// with RuleOf), for two programs of a recording that stops when decided, else
// of every run.
Comparison JudgeSides(const Sample& A, const Sample& B, const StoppingRule& Rule,
                      const NoiseProfile* Profile);
