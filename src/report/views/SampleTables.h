// The text views of samples of several runs: CSV with a run column and the
// summary of medians and their spread.
#pragma once

#include "report/read/Sample.h"
#include <string>

std::string FormatSampleCsv(const Sample& Runs);
std::string FormatSampleSummary(const Sample& Runs);

// What the reader needs to know about a sample before its figures: its
// name, the machine, disturbed and incomplete runs. Label starts the first line.
std::string DescribeSample(const Sample& Runs, const char* Label);
