#include "report/views/RatioText.h"

#include "report/views/Tables.h"

#include <algorithm>

std::string OverallWeights(const Comparison& Result) {
  if (!Result.Profile.empty())
    return "every cell weighted by how steady the noise profile found it";
  return Result.RunsA == 1 && Result.RunsB == 1 ? "every cell alike (one run a side)"
                                                : "every cell weighted by how steady it is";
}

std::string RatioText(const Ratio& Shown) {
  return FormatNumber("%.3f", Shown.Value);
}

std::string BoundsText(const Ratio& Shown) {
  if (!Shown.Bounds)
    return "-";
  return FormatNumber("[%.3f, ", Shown.Bounds->Low) + FormatNumber("%.3f]", Shown.Bounds->High);
}

std::string Milliseconds(const std::vector<RunLogs>& Runs, std::size_t Cell) {
  const std::optional<double> Mean = CellGeometricMean(Runs, Cell);
  return Mean ? FormatNumber("%.0f", *Mean) : "-";
}

namespace {

std::string Confidence(double Level) {
  return FormatNumber("%.3g %%", 100 * (1 - Level));
}

} // namespace

std::string IntervalLevels(const Comparison& Result) {
  return "the overall ratio's at " + Confidence(Result.OverallLevel) +
         ", the rows' and cells' at " +
         Confidence(Result.DetailLevel > 0 ? Result.DetailLevel : DetailLevel) + " together";
}

std::string StoppingNote(const Comparison& Result) {
  if (!Result.Stopping)
    return "";
  const Look& Seen = *Result.Stopping;
  const std::string Cap =
      "recorded until decided, at most " + Plural(Seen.MaxRounds, "run") + " of each program";
  if (Seen.Round == 0)
    return Cap + ": no round is recorded by both yet";
  return Cap + (Seen.Decided ? ": decided at the look after round " : ": not decided by round ") +
         std::to_string(Seen.Round) + ", where the overall ratio had " +
         FormatNumber("%.3g %%", 100 * Result.OverallLevel) + " of its " +
         FormatNumber("%g %%", 100 * OverallLevel) + ", spent over the looks";
}

std::string Method(const Comparison& Result) {
  const std::string Weights =
      Result.Profile.empty()
          ? "how steady it is over all runs"
          : "how steady it was in the noise profile " + Result.Profile +
                ", a recording of this machine made beforehand, so that the weights never see "
                "the runs compared";
  const std::string Spent =
      Result.Stopping
          ? " The recording looked after every round and stopped once decided: the overall "
            "ratio's 4 % is spent over its looks, so looking often does not add false verdicts."
          : "";
  return "Runs are the unit: every test permutes whole runs between the sides, which is exact "
         "for any number of runs, and a row's and the overall ratio weight each cell by " +
         Weights + "." + Spent + " Of the 5 % chance of any false verdict, the overall ratio has " +
         FormatNumber("%g %%", 100 * OverallLevel) + " and the rows and cells together " +
         FormatNumber("%g %%", 100 * DetailLevel) +
         " (max-T), or the whole 5 % once the overall ratio has a verdict: a program compared "
         "with itself gets any verdict at most once in 20 comparisons, and a difference in one "
         "row is found there whatever the other rows do. Intervals: " +
         IntervalLevels(Result) +
         "; a ratio gets a verdict exactly where its interval leaves out 1, and one without a "
         "verdict is a description, not a finding.";
}

std::string Wrapped(const std::string& Text, std::size_t Width) {
  std::string Result, Line;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find(' ', Start);
    if (End == std::string::npos)
      End = Text.size();
    const std::string Word = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.size() + 1 + Word.size() > Width) {
      Result += Line + "\n";
      Line.clear();
    }
    Line += (Line.empty() ? "" : " ") + Word;
    Start = End + 1;
  }
  return Line.empty() ? Result : Result + Line + "\n";
}

std::string RunsWanted(const Comparison& Result) {
  if (Result.RunsA == 0 || Result.RunsB == 0 || (Result.Possible && Result.DetailPossible))
    return "";
  const std::size_t Needed =
      Result.Possible ? RunsNeeded(Result.DetailLevel) : RunsNeeded(Result.OverallLevel);
  const std::size_t Fewer = std::min(Result.RunsA, Result.RunsB);
  return std::string(Result.Possible
                         ? "Too few runs for verdicts on rows and cells without an overall one"
                         : "Too few runs for a verdict") +
         ": they need " + std::to_string(Needed) + " runs a side; A has " +
         std::to_string(Result.RunsA) + ", B " + std::to_string(Result.RunsB) + " (add " +
         std::to_string(Needed > Fewer ? Needed - Fewer : 0) + " to the smaller side).\n";
}

std::string RunsLeftOut(const Comparison& Result) {
  std::string Text;
  for (const std::string& Line : Result.LeftOut)
    Text += Line + "\n";
  return Text;
}

std::string CpuNotCompared(const Sample& A, const Sample& B) {
  if (HasCpu(A) && HasCpu(B))
    return "";
  std::string Lacking;
  bool Some = false;
  for (const auto& [Side, Label] : {std::pair<const Sample*, const char*>{&A, "A"}, {&B, "B"}})
    for (std::size_t Run = 0; Run < Side->Runs.size(); ++Run) {
      const bool Taken = Run < Side->Cpu.size() && !Side->Cpu[Run].empty();
      Some = Some || Taken;
      if (!Taken)
        Lacking += std::string(Lacking.empty() ? "" : ", ") + Label + " " + Side->RunNames[Run] +
                   (Run < Side->CpuMissing.size() && !Side->CpuMissing[Run].empty()
                        ? " (" + Side->CpuMissing[Run] + ")"
                        : "");
    }
  if (!Some)
    return "";
  return "processor time is not compared: it is compared only where record took it for every "
         "run, and these runs lack it: " +
         Lacking;
}

std::string CpuIntroduction(const Comparison& Result) {
  const std::optional<Ratio> Used = Result.Cpu ? RatioOf(Result.Cpu->Overall) : std::nullopt;
  return "B's processor time over A's, as record took it of each measurement (user and system, "
         "every thread), judged the same way" +
         (Used ? ": overall " + RatioText(*Used) + " " + BoundsText(*Used) + ", " +
                     VerdictText(Result.Cpu->Overall.Said)
               : std::string()) +
         ".";
}
