#include "report/views/SampleFacts.h"

#include "report/recording/Layout.h"

namespace {

// Whether runs.txt's note on the run named Run (a program folder's notes
// carry the folder first) says it was disturbed.
bool NotedDisturbed(const std::vector<std::string>& Notes, const std::string& Run) {
  for (const std::string& Note : Notes) {
    const std::size_t At = Note.find(Run + ": ");
    if ((At == 0 || (At != std::string::npos && Note[At - 1] == '/')) &&
        Note.find("disturbed") != std::string::npos)
      return true;
  }
  return false;
}

// "run-1.txt to run-4.txt, run-6.txt": runs of three or more numbers in a
// row as a range.
std::string RunList(const std::vector<std::string>& Names) {
  std::string Text;
  for (std::size_t Start = 0; Start < Names.size();) {
    std::size_t End = Start;
    unsigned long First = 0, Next = 0;
    while (End + 1 < Names.size() && RunNumber(Names[End], &First) &&
           RunNumber(Names[End + 1], &Next) && Next == First + 1)
      ++End;
    Text += (Text.empty() ? "" : ", ") + Names[Start];
    if (End >= Start + 2)
      Text += " to " + Names[End];
    else if (End == Start + 1)
      Text += ", " + Names[End];
    Start = End + 1;
  }
  return Text;
}

} // namespace

std::vector<SampleFact> RunFacts(const Sample& Runs) {
  std::vector<SampleFact> Facts;
  // Every run read is named with its state: the quiet ones in one line, so
  // that the lines below the title add up to the runs it counts.
  std::vector<std::string> Quiet;
  for (const std::string& Run : Runs.RunNames)
    if (!NotedDisturbed(Runs.RunNotes, Run))
      Quiet.push_back(Run);
  if (!Runs.RunNotes.empty() && !Quiet.empty())
    Facts.push_back({"quiet", RunList(Quiet) + ": good and quiet"});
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
