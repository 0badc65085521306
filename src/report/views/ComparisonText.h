// The text view of a comparison of two samples: per cell, per row and
// overall, B's time over A's with its interval and verdict, and what the runs
// are too few for.
#pragma once

#include "report/read/Sample.h"
#include "report/stats/Comparison.h"

#include <string>

std::string FormatSampleComparison(const Sample& A, const Sample& B, const Comparison& Result);
