// record --until-decided: after each round, every program is compared with
// the first as compare would compare the recording so far, and the recording
// stops once each comparison is decided.
#pragma once

#include "report/stats/Comparison.h"
#include "report/stats/Sequential.h"

#include <string>
#include <vector>

struct Deciding {
  StoppingRule Rule;
  bool WithProfile = false;
  NoiseProfile Profile;
};

// What the looks after Round say, one line per program compared; *AllDecided
// when every comparison is decided. False, with why, when the recording so
// far cannot be read.
bool LookAfterRound(const std::string& Directory, const Deciding& Plan, std::size_t Round,
                    std::vector<std::string>* Lines, bool* AllDecided, std::string* Why);
