// The comparison every view of two samples and the gate take, judged once:
// with the noise profile given, or the one a recording that stops when
// decided was made with, and in rounds for such a recording.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <string>

// False, with why on standard error, when the profile cannot be read or is
// of another machine, or the recording's rule cannot be read.
bool JudgeRecorded(const Sample& A, const Sample& B, const std::string& ProfileGiven,
                   Comparison* Result);

// Reads the profile at Path and checks it against Sides, warnings on
// standard error; false, with why there, when it cannot be used.
bool ReadProfile(const std::string& Path, const std::vector<const Sample*>& Sides,
                 NoiseProfile* Profile);
