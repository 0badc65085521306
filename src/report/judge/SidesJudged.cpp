#include "report/judge/SidesJudged.h"

#include "report/basics/Percent.h"
#include "report/basics/Printable.h"
#include "report/basics/Sha256.h"
#include "report/files/Files.h"
#include "report/stats/NoiseProfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void Complain(const std::string& Problem) {
  std::fprintf(stderr, "lockbench-report: %s\n", Printable(Problem).c_str());
}

std::string Fact(const Sample& Side, const std::string& Key) {
  const std::string* Value = FindFact(Side, Key);
  return Value != nullptr ? *Value : "";
}

// Each of the rule's facts at most once, and with a value: an empty line
// would read as no rule, a second as whichever came first.
bool OneValueEach(const Sample& Side, std::string* Why) {
  for (const char* Key :
       {"until_decided_max_runs", "until_decided_max_minutes", "until_decided_fail_above",
        "until_decided_profile", "until_decided_profile_runs", "until_decided_profile_variances",
        "until_decided_profile_sha256", "until_decided_question", "until_decided_precision",
        "until_decided_every"}) {
    std::size_t Count = 0;
    for (const auto& [Name, Value] : Side.Machine)
      if (Name == Key) {
        ++Count;
        if (Value.empty()) {
          *Why = std::string(Key) + " in machine.txt has no value";
          return false;
        }
      }
    if (Count > 1) {
      *Why = std::string(Key) + " is in machine.txt " + std::to_string(Count) +
             " times: a recording is decided by one rule";
      return false;
    }
  }
  return true;
}

// The noise profile's weights a recording decided with one keeps; none in
// one made without, or before the weights were kept. False, with why, when
// they cannot be read.
bool KeptProfile(const Sample& Side, std::optional<NoiseProfile>* Profile, std::string* Why) {
  const std::string Variances = Fact(Side, "until_decided_profile_variances");
  if (Variances.empty())
    return true;
  NoiseProfile Kept;
  std::string Wrong;
  const std::string Runs = Fact(Side, "until_decided_profile_runs");
  char* End = nullptr;
  Kept.Runs = std::strtoul(Runs.c_str(), &End, 10);
  if (Runs.empty() || *End != '\0' || Runs.find_first_not_of("0123456789") != std::string::npos ||
      Kept.Runs < ProfileRuns) {
    *Why = "until_decided_profile_runs in machine.txt is not a profile's number of runs: '" + Runs +
           "'";
    return false;
  }
  // Kept under a digest like the runs, since record writes one: an edited
  // weight would change what the looks decided.
  const std::string Digest = Fact(Side, "until_decided_profile_sha256");
  if (!Digest.empty() && Digest != Sha256Hex(Variances)) {
    *Why = "until_decided_profile_variances in machine.txt: changed since record kept them "
           "(until_decided_profile_sha256 is not their SHA-256)";
    return false;
  }
  if (!ParseVariances(Variances, &Kept, &Wrong)) {
    *Why = "until_decided_profile_variances in machine.txt: " + Wrong;
    return false;
  }
  const std::string Named = Fact(Side, "until_decided_profile");
  Kept.Name =
      (Named.empty() ? "the profile kept in the recording" : Named) + " (" + Runs + " runs)";
  *Profile = Kept;
  return true;
}

} // namespace

bool RuleOf(const Sample& Side, StoppingRule* Rule, std::string* Why) {
  *Rule = StoppingRule{};
  if (!OneValueEach(Side, Why))
    return false;
  const std::string Rounds = Fact(Side, "until_decided_max_runs");
  const std::string Limit = Fact(Side, "until_decided_fail_above");
  if (Rounds.empty())
    return true;
  char* End = nullptr;
  const unsigned long Count = std::strtoul(Rounds.c_str(), &End, 10);
  if (*End != '\0' || Rounds.find_first_not_of("0123456789") != std::string::npos || Count < 1 ||
      Count > MaxRoundsLimit) {
    *Why = "until_decided_max_runs in machine.txt is not a number of runs from 1 to " +
           std::to_string(MaxRoundsLimit) + ": '" + Rounds + "'";
    return false;
  }
  Rule->MaxRounds = Count;
  if (const std::string Named = Fact(Side, "until_decided_question"); !Named.empty()) {
    NamedQuestion Question;
    if (!ParseQuestion(Named, &Question)) {
      *Why = "until_decided_question in machine.txt is not a worker count or row: '" + Named + "'";
      return false;
    }
    Rule->Question = Question;
  }
  if (const std::string Every = Fact(Side, "until_decided_every");
      !Every.empty() && !ParseEvery(Every, Rule)) {
    *Why = "until_decided_every in machine.txt is not workers or workers,rows: '" + Every + "'";
    return false;
  }
  if (const std::string Precision = Fact(Side, "until_decided_precision"); !Precision.empty()) {
    double Percent = 0;
    if (!ParsePercent(Precision, &Percent) || !(Percent > 0) || Percent > 100) {
      *Why = "until_decided_precision in machine.txt is not a percentage: '" + Precision + "'";
      return false;
    }
    Rule->Precision = Percent;
  }
  if (!Limit.empty()) {
    double Percent = 0;
    if (!ParsePercent(Limit, &Percent) || Percent > 1000) {
      *Why = "until_decided_fail_above in machine.txt is not a percentage: '" + Limit + "'";
      return false;
    }
    Rule->FailAbove = Percent;
  }
  return KeptProfile(Side, &Rule->Profile, Why);
}

Comparison JudgeSides(const Sample& A, const Sample& B, const StoppingRule& Rule,
                      const NoiseProfile* Profile) {
  if (RecordedTogether(A, B) && Rule.MaxRounds > 0)
    return CompareInRounds(A, B, Rule, Profile);
  return CompareSamples(
      A, B, {OverallLevel, Profile, nullptr, true, PooledLevel, CellLevel, Rule.Question});
}

bool ReadProfile(const std::string& Path, const std::vector<const Sample*>& Sides,
                 NoiseProfile* Profile) {
  Sample Runs;
  if (!ReadSample({Path}, &Runs))
    return false;
  std::string Why;
  if (!MakeProfile(Runs, Profile, &Why)) {
    Complain("--profile: " + Why);
    return false;
  }
  // Weights taken from the sides' own runs would move with the labels, and
  // the test would no longer be exact.
  if (SharesRun(Runs, Sides, &Why)) {
    Complain("--profile: " + Why + "; a noise profile must be runs apart from those compared");
    return false;
  }
  const ProfileFit Fit = CheckProfile(Runs, Sides);
  if (!Fit.Refusal.empty()) {
    Complain("--profile: " + Fit.Refusal);
    return false;
  }
  // Sides on one machine would each bring the same warning.
  for (std::size_t Index = 0; Index < Fit.Warnings.size(); ++Index)
    if (std::find(Fit.Warnings.begin(), Fit.Warnings.begin() + Index, Fit.Warnings[Index]) ==
        Fit.Warnings.begin() + Index)
      Complain("--profile: warning: " + Fit.Warnings[Index]);
  return true;
}

bool JudgeRecorded(const Sample& A, const Sample& B, const std::string& ProfileGiven,
                   Comparison* Result, const std::optional<NamedQuestion>& QuestionGiven) {
  StoppingRule Rule;
  std::string Why;
  if (RecordedTogether(A, B) && !RuleOf(A, &Rule, &Why)) {
    Complain(A.Recording + ": " + Why);
    return false;
  }
  // A recording named its question before its runs: another named now would
  // be chosen having seen them.
  if (QuestionGiven && Rule.MaxRounds > 0 &&
      (!Rule.Question || QuestionText(*Rule.Question) != QuestionText(*QuestionGiven))) {
    Complain("--question " + QuestionText(*QuestionGiven) + ": the recording was decided " +
             (Rule.Question ? "by the question " + QuestionText(*Rule.Question) + ", named"
                            : std::string("by the overall ratio")) +
             " before its runs; another, named after, would change what its looks decided");
    return false;
  }
  if (!Rule.Question)
    Rule.Question = QuestionGiven;
  // A recording decided with a profile is judged with it again, or its
  // looks would not be the ones that stopped it: with the weights it keeps,
  // wherever the profile's runs went since; a profile named must be the same.
  if (Rule.MaxRounds > 0 && Rule.Profile) {
    NoiseProfile Given;
    if (!ProfileGiven.empty() && (!ReadProfile(ProfileGiven, {&A, &B}, &Given) ||
                                  FormatVariances(Given) != FormatVariances(*Rule.Profile))) {
      Complain("--profile " + ProfileGiven + ": the recording was decided with the noise profile " +
               Rule.Profile->Name +
               ", which it keeps; another would change what its looks decided");
      return false;
    }
    *Result = JudgeSides(A, B, Rule, &*Rule.Profile);
    return true;
  }
  // A recording made before the weights were kept names its profile only.
  const std::string* Named = FindFact(A, "until_decided_profile");
  const std::string Decided = Rule.MaxRounds > 0 && Named != nullptr ? *Named : "";
  if (!Decided.empty() && !ProfileGiven.empty() && !SameFile(Decided, ProfileGiven)) {
    Complain("--profile " + ProfileGiven + ": the recording was decided with the noise profile " +
             Decided + "; another would change what its looks decided");
    return false;
  }
  const std::string Path = ProfileGiven.empty() ? Decided : ProfileGiven;
  NoiseProfile Profile;
  if (!Path.empty() && !ReadProfile(Path, {&A, &B}, &Profile)) {
    if (ProfileGiven.empty())
      Complain("the recording was decided with the noise profile " + Decided +
               ", which cannot be used here; give it with --profile DIR");
    return false;
  }
  *Result = JudgeSides(A, B, Rule, Path.empty() ? nullptr : &Profile);
  return true;
}
