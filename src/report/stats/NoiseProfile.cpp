/*
 * Builds, checks, writes and reads the per-cell noise profiles that weigh compared cells.
 * MakeProfile turns a recording's whole runs into sample variances of log milliseconds.
 * CheckProfile compares the profile's machine facts with each side's before the profile is used.
 * FormatVariances and ParseVariances keep the variances as text, so a decided recording can be
 * judged again with exactly the numbers its looks used. ParseVariances accepts only what
 * FormatVariances writes, including the count of ScheduleCells numbers.
 */
#include "report/stats/NoiseProfile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// The facts without which the noise is not this machine's.
const char* const Required[] = {"cpu", "logical_cpus", "cpus_allowed"};
// Those that may change the noise without making it another machine's.
const char* const Advised[] = {"host_name", "kernel", "virtualisation", "governor", "cpu_quota"};

} // namespace

std::string FormatVariances(const NoiseProfile& Profile) {
  std::string Text;
  for (const double Variance : Profile.Variances) {
    // A non-finite variance, meaning a cell without one, keeps "-". %.17g gives enough digits for
    // a double to read back bit for bit.
    char Number[40] = "-";
    if (std::isfinite(Variance))
      std::snprintf(Number, sizeof Number, "%.17g", Variance);
    Text += (Text.empty() ? "" : " ") + std::string(Number);
  }
  return Text;
}

bool ParseVariances(const std::string& Text, NoiseProfile* Profile, std::string* Why) {
  std::istringstream Words(Text);
  std::string Word;
  std::vector<double> Variances;
  while (Words >> Word) {
    char* End = nullptr;
    // End stays null for "-", so the check below tests Word before reading *End. The character
    // check also turns away spellings strtod would take, such as "inf", "nan" or hexadecimal.
    const double Variance = Word == "-" ? std::nan("") : std::strtod(Word.c_str(), &End);
    // Real runs never give 0 (MakeProfile leaves such a cell out), and 0
    // would weigh its cell as if it had no noise at all.
    if (Word != "-" && (*End != '\0' || !std::isfinite(Variance) || Variance <= 0 ||
                        Word.find_first_not_of("0123456789.e-+") != std::string::npos)) {
      *Why = "not a variance: '" + Word + "'";
      return false;
    }
    Variances.push_back(Variance);
  }
  // Too few or too many numbers both fail. Profile is written only after every check passes, so a
  // failure leaves it as it was.
  if (Variances.size() != ScheduleCells) {
    *Why = std::to_string(Variances.size()) + " variances for " + std::to_string(ScheduleCells) +
           " cells";
    return false;
  }
  Profile->Variances = Variances;
  return true;
}

bool MakeProfile(const Sample& Recording, NoiseProfile* Made, std::string* Why) {
  std::vector<RunLogs> Whole;
  const std::vector<RunLogs> All = SampleLogs(Recording);
  for (std::size_t Run = 0; Run < All.size(); ++Run)
    if (Recording.Runs[Run].Complete)
      Whole.push_back(All[Run]);
  // Runs cut short are dropped first: four runs with one incomplete leave three, which just meets
  // ProfileRuns.
  if (Whole.size() < ProfileRuns) {
    *Why = "a noise profile needs " + std::to_string(ProfileRuns) + " whole runs or more; " +
           Recording.Name + " has " + std::to_string(Whole.size());
    return false;
  }
  Made->Runs = Whole.size();
  Made->Name = Recording.Name + " (" + std::to_string(Whole.size()) + " runs)";
  Made->Variances.assign(ScheduleCells, std::nan(""));
  bool Any = false;
  for (std::size_t Cell = 0; Cell < ScheduleCells; ++Cell) {
    double Sum = 0, Squares = 0;
    // A NaN in any whole run makes Sum, and so Squares, NaN, and the cell keeps NaN. Only cells
    // held by every whole run get a variance.
    for (const RunLogs& Run : Whole)
      Sum += Run[Cell];
    const double Mean = Sum / static_cast<double>(Whole.size());
    for (const RunLogs& Run : Whole)
      Squares += (Run[Cell] - Mean) * (Run[Cell] - Mean);
    // Every run alike in a cell (a coarse clock's rounding) is no measure
    // of its noise: the cell is weighed by the runs compared instead.
    if (std::isfinite(Squares) && Squares > 0) {
      // The sample variance divides by n - 1. Logs 1.0, 1.2 and 1.4 have mean 1.2, squares 0.08
      // and variance 0.04. Whole.size() is at least ProfileRuns here, so the divisor is never
      // zero.
      Made->Variances[Cell] = Squares / static_cast<double>(Whole.size() - 1);
      Any = true;
    }
  }
  if (!Any)
    *Why = Recording.Name + ": no cell is held by every whole run";
  return Any;
}

ProfileFit CheckProfile(const Sample& Profile, const std::vector<const Sample*>& Sides) {
  ProfileFit Fit;
  // Without the profile's own facts nothing can be matched, so this refuses outright. A side
  // without facts, below, only warns and is skipped.
  if (Profile.Machine.empty()) {
    Fit.Refusal = "the profile " + Profile.Name +
                  " has no machine.txt: a profile is a recording made by record, which names "
                  "its machine";
    return Fit;
  }
  const std::string* ProfileProgram = FindFact(Profile, "lockbench_sha256");
  bool SameProgram = false;
  for (const Sample* Side : Sides) {
    if (Side->Machine.empty()) {
      Fit.Warnings.push_back(Side->Name + " has no machine facts: the profile's machine cannot "
                                          "be checked against it");
      continue;
    }
    for (const char* Key : Required) {
      const std::string *Here = FindFact(*Side, Key), *There = FindFact(Profile, Key);
      // A fact unknown on either side refuses just as a mismatch would. The first mismatch
      // returns, so later sides go unchecked.
      if (Here == nullptr || There == nullptr || *Here != *There) {
        Fit.Refusal = "the profile " + Profile.Name + " is of another machine: " + Key + " is '" +
                      (There ? *There : "unknown") + "' there and '" + (Here ? *Here : "unknown") +
                      "' in " + Side->Name + "; make a profile on the machine compared";
        return Fit;
      }
    }
    for (const char* Key : Advised) {
      const std::string *Here = FindFact(*Side, Key), *There = FindFact(Profile, Key);
      // Advised facts warn only when both know them and they differ.
      if (Here != nullptr && There != nullptr && *Here != *There)
        Fit.Warnings.push_back(std::string(Key) + " is '" + *There + "' in the profile and '" +
                               *Here + "' in " + Side->Name + ": its noise may not be the same");
    }
    const std::string* Program = FindFact(*Side, "lockbench_sha256");
    // One side running the profile's program is enough. A missing hash on either side never
    // matches, so the warning also appears when no side has facts.
    SameProgram = SameProgram || (Program && ProfileProgram && *Program == *ProfileProgram);
  }
  if (!SameProgram)
    Fit.Warnings.push_back("the profile is of a program neither side ran (by SHA-256): a build's "
                           "noise is its own, so the weights may suit these runs less well");
  return Fit;
}
