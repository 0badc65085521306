// How a sample is introduced in the text views.
#pragma once

#include "report/read/Sample.h"
#include <string>

// What the reader needs to know about a sample before its figures: its
// name, the machine, disturbed and incomplete runs. Label starts the first line.
std::string DescribeSample(const Sample& Runs, const char* Label);
