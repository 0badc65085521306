#include "report/views/SampleFacts.h"

#include "report/recording/Layout.h"

std::vector<SampleFact> RunFacts(const Sample& Runs) {
  std::vector<SampleFact> Facts;
  // The report's digest at a note's end is for the reader that checks it.
  for (const std::string& Note : Runs.RunNotes)
    if (Note.find("disturbed") != std::string::npos)
      Facts.push_back({"disturbed", WithoutDigest(Note)});
  for (std::size_t Index = 0; Index < Runs.Runs.size(); ++Index)
    if (!Runs.Runs[Index].Complete)
      Facts.push_back({"incomplete", Runs.RunNames[Index] + ": " + Runs.Runs[Index].Stopped});
  for (const std::string& Run : Runs.LeftOut)
    Facts.push_back({"left out", Run});
  return Facts;
}

bool IsHeadlineFact(const std::string& Key) {
  return Key == "cpu" || Key == "logical_cpus" || Key == "os" || Key == "kernel" ||
         Key == "virtualisation" || Key == "lockbench";
}
