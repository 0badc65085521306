// What the finish-time observer wrote as a run exited, matched with the
// report the run wrote: each measurement's workers' ends, or why there are
// none. Nothing is taken that does not fit the report line for line.
#pragma once

#include "report/recording/FinishFile.h"

#include <string>

// Observed: the observer's notes; ReportBytes: the run's report.
FinishTimes MatchFinishes(const std::string& Observed, const std::string& ReportBytes);
