// A noise profile: how much each cell of one build varies from run to run on
// one machine, from a recording made there beforehand. Compared runs weighed
// by it gain power, since their own spread no longer decides the weights,
// but only on the machine it was made on: another machine's noise weighs the
// wrong cells.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <string>
#include <vector>

// The fewest whole runs a profile is made from.
constexpr std::size_t ProfileRuns = 3;

// The profile of Recording's whole runs; false, with why, when they are too
// few or hold no cell.
bool MakeProfile(const Sample& Recording, NoiseProfile* Made, std::string* Why);

// What the machines' facts say of using Profile for Sides: a refusal when
// they are not one kind of machine with the same processors (cpu,
// logical_cpus, cpus_allowed), warnings when something else differs or
// cannot be checked (another host, kernel or program; a side without facts).
struct ProfileFit {
  std::string Refusal;
  std::vector<std::string> Warnings;
};
ProfileFit CheckProfile(const Sample& Profile, const std::vector<const Sample*>& Sides);

// The profile's variances as a recording keeps them, exactly: one number a
// cell, "-" for a cell without one. A recording decided with a profile is
// judged again with what its looks used, wherever the profile went since.
std::string FormatVariances(const NoiseProfile& Profile);

// Variances as FormatVariances writes them; false, with why, otherwise.
bool ParseVariances(const std::string& Text, NoiseProfile* Profile, std::string* Why);
