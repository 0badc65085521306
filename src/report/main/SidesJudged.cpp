#include "report/main/SidesJudged.h"

#include "report/read/Printable.h"
#include "report/stats/NoiseProfile.h"
#include "report/stats/Sequential.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

void Complain(const std::string& Problem) {
  std::fprintf(stderr, "lockbench-report: %s\n", Printable(Problem).c_str());
}

bool SamePlace(const std::string& First, const std::string& Second) {
  std::error_code Error;
  return std::filesystem::equivalent(First, Second, Error);
}

} // namespace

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
                   Comparison* Result) {
  StoppingRule Rule;
  std::string Why;
  if (RecordedTogether(A, B) && !RuleOf(A, &Rule, &Why)) {
    Complain(A.Recording + ": " + Why);
    return false;
  }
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
  if (!Decided.empty() && !ProfileGiven.empty() && !SamePlace(Decided, ProfileGiven)) {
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
