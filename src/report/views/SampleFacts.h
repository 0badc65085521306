// What every view tells of a sample before its figures: the runs to weigh
// with care (disturbed, incomplete, left out), and the machine's headline facts.
#pragma once

#include "report/read/Sample.h"

#include <string>
#include <vector>

struct SampleFact {
  std::string Label; // "disturbed", "incomplete" or "left out"
  std::string Text;
};

std::vector<SampleFact> RunFacts(const Sample& Runs);

// The machine facts a reader needs beside the figures; the rest stay in
// machine.txt.
bool IsHeadlineFact(const std::string& Key);
