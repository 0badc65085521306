/*
 * Turns a Comparison's numbers into the words that both views share: ratio and interval text, the
 * conclusion sentence, and the stopping, method and reading notes. It also writes the notes on
 * runs left out, wanted, or lacking a figure. Most functions read a Comparison and its Samples and
 * return an empty string when there is nothing to say; callers test for that before adding a
 * paragraph. Levels quoted in the text come from the Comparison where it holds a positive value,
 * and otherwise from the constants DetailLevel and CellLevel.
 */
#include "report/views/RatioText.h"

#include "report/views/Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string OverallWeights(const Comparison& Result) {
  // With a noise profile the cells are weighted. Otherwise the text counts the tested cells, each
  // Tested flag adding 0 or 1, so three tested cells out of eight are reported as three.
  if (!Result.Profile.empty())
    return "a weighted ratio, every cell weighted by how steady the noise profile found it";
  std::size_t Cells = 0;
  for (const Judgement& Cell : Result.Cells)
    Cells += Cell.Tested;
  return "the geometric mean of " + Plural(Cells, "cell") + "' ratios, each alike";
}

// Returns one row's cell indices, in worker-count order from 1 to MaxThreads.
std::vector<std::size_t> RowCells(std::size_t Row) {
  std::vector<std::size_t> Cells;
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    Cells.push_back(CellIndex(Row, NumThread));
  return Cells;
}

// Returns one worker count's cell indices, down every row of the schedule.
std::vector<std::size_t> WorkerCells(int NumThread) {
  std::vector<std::size_t> Cells;
  for (std::size_t Row = 0; Row < ScheduleRows; ++Row)
    Cells.push_back(CellIndex(Row, NumThread));
  return Cells;
}

// Takes the geometric mean of the means of cells that are tested and have a mean, by averaging
// logs and exponentiating: 100 and 400 give exp((ln 100 + ln 400) / 2) = 200. Returns "-" when no
// cell counts.
std::string PooledMilliseconds(const std::vector<std::optional<double>>& Means,
                               const Comparison& Result, const std::vector<std::size_t>& Cells) {
  double Sum = 0;
  std::size_t Count = 0;
  for (std::size_t Cell : Cells)
    if (Result.Cells[Cell].Tested && Means[Cell]) {
      Sum += std::log(*Means[Cell]);
      ++Count;
    }
  return Count == 0 ? "-" : FormatNumber("%.0f", std::exp(Sum / static_cast<double>(Count)));
}

std::string RatioText(const Ratio& Shown) {
  return FormatNumber("%.3f", Shown.Value);
}

namespace {

// Three decimals, or as many more as it takes for an interval that leaves out
// 1, and so has a verdict, not to print an end of 1.000 beside it.
std::string EndText(double End, bool LeavesOutOne) {
  // With an interval that leaves out 1, an end of 0.9996 prints as "1.000" at three digits, which
  // reads back as 1. A fourth digit gives "0.9996". The loop stops at nine digits.
  int Digits = 3;
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.*f", Digits, End);
  while (LeavesOutOne && Digits < 9 && std::strtod(Text, nullptr) == 1.0)
    std::snprintf(Text, sizeof Text, "%.*f", ++Digits, End);
  return Text;
}

} // namespace

std::string BoundsText(const Ratio& Shown) {
  // No interval at all prints as "-".
  if (!Shown.Bounds)
    return "-";
  // Wider than x/÷ 4 about its middle, an interval says only that the runs
  // cannot tell; two long numbers would hide that.
  if (Shown.Bounds->High > 16 * Shown.Bounds->Low)
    return "[too wide]";
  // The interval leaves out 1 when it lies wholly above or wholly below it; only then does EndText
  // add digits.
  const bool LeavesOutOne = Shown.Bounds->Low > 1 || Shown.Bounds->High < 1;
  return "[" + EndText(Shown.Bounds->Low, LeavesOutOne) + ", " +
         EndText(Shown.Bounds->High, LeavesOutOne) + "]";
}

std::string Milliseconds(const std::optional<double>& Mean) {
  // Rounds the mean to whole milliseconds, or prints "-" when there is none.
  return Mean ? FormatNumber("%.0f", *Mean) : "-";
}

namespace {

std::string Confidence(double Level) {
  // The level is an error rate, printed as a confidence: 0.01 gives "99 %".
  return FormatNumber("%.3g %%", 100 * (1 - Level));
}

} // namespace

std::string IntervalLevels(const Comparison& Result) {
  // One at a time only: a worker count and a row share a cell, so their
  // questions cannot each be shifted by its own candidate, and the measured
  // share of splits where all of a family held at once falls below its level.
  return "the overall ratio's at " + Confidence(Result.OverallLevel) +
         ", each worker count's and row's at " +
         Confidence(Result.DetailLevel > 0 ? Result.DetailLevel : DetailLevel) +
         ", each cell's at " + Confidence(Result.CellLevel > 0 ? Result.CellLevel : CellLevel) +
         ", each on its own, not all of them at once";
}

std::string StoppingNote(const Comparison& Result) {
  // Empty without a stopping rule. EveryRow is tested before EveryWorkerCount, so its wording wins
  // when both flags are set.
  if (!Result.Stopping)
    return "";
  const Look& Seen = *Result.Stopping;
  const std::string Cap =
      std::string(Seen.EveryRow           ? "recorded until every worker count and row was decided"
                  : Seen.EveryWorkerCount ? "recorded until every worker count was decided"
                                          : "recorded until decided") +
      ", at most " + Plural(Seen.MaxRounds, "run") + " of each program";
  // Round 0 means no round is recorded by both sides yet.
  if (Seen.Round == 0)
    return Cap + ": no round is recorded by both yet";
  // Before the first look nothing was judged: the level shown is that look's.
  if (!Seen.Decided && Seen.FirstLook > Seen.Round)
    return Cap + ": not judged yet after round " + std::to_string(Seen.Round) +
           ", the first look is after round " + std::to_string(Seen.FirstLook) +
           ", where the overall ratio will have " +
           FormatNumber("%.3g %%", 100 * Result.OverallLevel) + " of its " +
           FormatNumber("%g %%", 100 * OverallLevel);
  // Otherwise it reports whether the last look decided, and how much of the overall level had been
  // spent by then.
  return Cap + (Seen.Decided ? ": decided at the look after round " : ": not decided by round ") +
         std::to_string(Seen.Round) + ", where the overall ratio had " +
         FormatNumber("%.3g %%", 100 * Result.OverallLevel) + " of its " +
         FormatNumber("%g %%", 100 * OverallLevel) + ", spent over the looks";
}

namespace {

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& Parts) {
  // An empty list gives an empty string.
  std::string Text;
  for (std::size_t Part = 0; Part < Parts.size(); ++Part)
    Text += (Part == 0 ? "" : Part + 1 == Parts.size() ? " and " : ", ") + Parts[Part];
  return Text;
}

// Elapsed time and the other figures both sides have: all under one 5 %.
int FiguresJudged(const Comparison& Result) {
  // Elapsed time counts as one figure, plus each figure in Result.Others.
  return 1 + static_cast<int>(Result.Others.size());
}

// The figures beside elapsed time, named.
std::string OtherFigures(const Comparison& Result) {
  // Lists the other figures' names in Result.Others order.
  std::vector<std::string> Names;
  for (const std::shared_ptr<const Comparison>& Judged : Result.Others)
    Names.emplace_back(Judged->Of->Words);
  return Listed(Names);
}

} // namespace

std::string Method(const Comparison& Result) {
  // The explanatory paragraph is built from independent parts: the weighting (noise profile or
  // not), the stopping rule, the other figures' share, and the named question. Each part is an
  // empty string when it does not apply.
  const std::string Ratios =
      Result.Profile.empty()
          ? "the geometric mean of its cells' ratios, every cell alike, so that it means the "
            "same on every machine"
          : "a weighted ratio: its cells weighted by how steady they were in the noise profile " +
                Result.Profile +
                ", a recording of this machine made beforehand, so that the weights never see "
                "the runs compared";
  const std::string Spent =
      !Result.Stopping ? ""
      : Result.Stopping->EveryWorkerCount
          ? " The recording looked after every round and stopped once the overall ratio and "
            "every worker count" +
                std::string(Result.Stopping->EveryRow ? " and row" : "") +
                " were decided: the whole 5 % is spent over its looks, each look its share of "
                "every level below, so looking often does not add false verdicts."
          : " The recording looked after every round and stopped once decided: the overall "
            "ratio's 4 % is spent over its looks, so looking often does not add false verdicts.";
  // The other figures spend what elapsed time's overall verdict passes on.
  const int Others = FiguresJudged(Result) - 1;
  // The others get a share only once elapsed time's overall ratio has a verdict. The division by
  // Others happens only in the branch where Others is non-zero: a Share of 0.01 split over two
  // figures prints 0.5 % each.
  const double Share = HasVerdict(Result.Overall.Said) ? PassedToOthers * Result.OverallLevel : 0;
  const std::string Beside =
      Others == 0
          ? ""
          : " The other figures, " + OtherFigures(Result) +
                ", have no level of their own: once elapsed time's overall ratio has a "
                "verdict, a quarter of its level passes to them, out of the three quarters "
                "the worker counts and rows would get, shared equally (here " +
                FormatNumber("%.3g %%", 100 * Share / Others) +
                " each), and each spends it as elapsed time spends its 5 %; without that "
                "verdict they are shown and not judged. So a program compared with itself gets "
                "any verdict anywhere in this output, on any figure, at most once in 20 "
                "comparisons.";
  // A question named before the runs replaces the overall ratio in the explanation.
  const std::string Named =
      Result.Question
          ? " The question named before the runs, " + QuestionWords(*Result.Question) +
                ", takes the overall ratio's place below: it has the overall ratio's level, and "
                "the overall ratio is one of the worker counts and rows."
          : "";
  return "Runs are the unit: every test permutes whole runs between the sides, which is exact "
         "for any number of runs." +
         Named + " A row's, a worker count's (all) and the overall ratio is " + Ratios + "." +
         Spent + " Of the 5 % chance of any false verdict on elapsed time, the " +
         "overall ratio has " + FormatNumber("%g %%", 100 * OverallLevel) +
         ", the worker counts and rows together " + FormatNumber("%g %%", 100 * PooledLevel) +
         " and the cells together " + FormatNumber("%g %%", 100 * CellLevel) +
         " (max-T); once the overall ratio has a verdict, three quarters of its level pass to "
         "the worker counts and rows and a quarter to the cells, and once every worker count "
         "and row has a verdict, theirs passes to the cells too (here " +
         FormatNumber("%.3g %%",
                      100 * (Result.DetailLevel > 0 ? Result.DetailLevel : DetailLevel)) +
         " and " +
         FormatNumber("%.3g %%", 100 * (Result.CellLevel > 0 ? Result.CellLevel : CellLevel)) +
         "). So a program compared with itself gets any verdict on its elapsed time at most "
         "once in 20 comparisons, and a difference at one worker count or in one row is found "
         "there whatever the others do." +
         Beside +
         " Each interval is the ratios its test would not reject, and holds the true ratio at "
         "its own level: " +
         IntervalLevels(Result) +
         "; a ratio gets a verdict exactly where its interval leaves out 1. Undecided means the "
         "runs cannot tell, not that the programs are alike.";
}

namespace {

// The worker counts given Said, as "7 and 8", "1 to 6" or "2, 4 and 6".
std::string Counts(const std::vector<int>& Numbers) {
  // Collapses runs of three or more consecutive numbers into "a to b", listing shorter runs one by
  // one: {1, 2, 3, 5, 6} gives "1 to 3, 5 and 6". Numbers must be ascending for the runs to be
  // found.
  std::vector<std::string> Parts;
  for (std::size_t Start = 0; Start < Numbers.size();) {
    std::size_t End = Start;
    while (End + 1 < Numbers.size() && Numbers[End + 1] == Numbers[End] + 1)
      ++End;
    if (End >= Start + 2) {
      Parts.push_back(std::to_string(Numbers[Start]) + " to " + std::to_string(Numbers[End]));
    } else {
      for (std::size_t Each = Start; Each <= End; ++Each)
        Parts.push_back(std::to_string(Numbers[Each]));
    }
    Start = End + 1;
  }
  return Listed(Parts);
}

} // namespace

// A side's program as a reader knows it: the file record ran, or the sample.
std::string ProgramName(const Sample& Side) {
  // Takes the lockbench fact's path, keeps the part after the last '/' or '\', and falls back to
  // the sample name when the fact is missing or empty.
  const std::string* Path = FindFact(Side, "lockbench");
  if (Path == nullptr || Path->empty())
    return Side.Name;
  const std::size_t Slash = Path->find_last_of("/\\");
  return Slash == std::string::npos ? *Path : Path->substr(Slash + 1);
}

std::pair<std::string, std::string> SideNames(const Sample& A, const Sample& B) {
  const std::string NameA = ProgramName(A), NameB = ProgramName(B);
  // Equal program names get "A (…)" and "B (…)" wrapped around them, so the two sides can still be
  // told apart.
  if (NameA != NameB)
    return {NameA, NameB};
  return {"A (" + NameA + ")", "B (" + NameB + ")"};
}

std::string Conclusion(const Sample& A, const Sample& B, const Comparison& Result) {
  // Returns empty without an overall ratio or an interval; HtmlComparisonPage then writes its own
  // verdict line.
  const std::optional<Ratio> Overall = RatioOf(Result.Overall);
  if (!Overall || !Overall->Bounds)
    return "";
  const auto [NameA, NameB] = SideNames(A, B);
  const Verdict Said = Result.Overall.Said;
  const bool Decided = HasVerdict(Said);
  // The verdict comes first: a ratio read before it reads as a finding.
  std::string Text = Said == Verdict::Slower ? NameB + " took longer than " + NameA + ": "
                     : Said == Verdict::Faster
                         ? NameB + " took less time than " + NameA + ": "
                         : "undecided: the runs cannot tell " + NameB + " from " + NameA + " (B/A ";
  const std::string Drift = DriftWords(A, B);
  // "x" follows the ratio only when there is a verdict, as in "…took longer than…: 1.120x [1.050,
  // 1.190] overall". The undecided form closes the bracket its opening left open.
  Text += RatioText(*Overall) + (Decided ? "x " : " ") + BoundsText(*Overall) +
          (Decided ? " overall" + (Drift.empty() ? "" : " (" + Drift + ")")
                   : (Drift.empty() ? "" : "; " + Drift) + ")");
  // When detail verdicts are not possible, no worker count is mentioned.
  if (!Result.DetailPossible)
    return Text + ".";
  // The worker counts with a verdict, with their ratios, those that go the
  // other way said so; the rest are undecided.
  std::vector<int> Along, Against, Undecided;
  std::vector<std::string> AlongRatios, AgainstRatios;
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
    // Workers is indexed by NumThread − 1, so Result.Workers must hold MaxThreads entries.
    const Judgement& Workers = Result.Workers[static_cast<std::size_t>(NumThread - 1)];
    const std::optional<Ratio> Shown = RatioOf(Workers);
    if (!HasVerdict(Workers.Said) || !Shown) {
      Undecided.push_back(NumThread);
      continue;
    }
    // With an overall verdict, "along" means a worker count that agrees with it. Without one,
    // "along" means slower, so the decided counts are still sorted into longer and less time.
    const bool Same = Decided ? Workers.Said == Said : Workers.Said == Verdict::Slower;
    (Same ? Along : Against).push_back(NumThread);
    (Same ? AlongRatios : AgainstRatios).push_back(FormatNumber("%.2fx", Shown->Value));
  }
  const auto Workers = [](const std::vector<int>& Numbers) {
    // "worker" stays singular only when the single count is 1.
    return Counts(Numbers) + (Numbers.size() == 1 && Numbers[0] == 1 ? " worker" : " workers");
  };
  const std::string Longer = "took longer", Shorter = "took less time";
  std::vector<std::string> Parts;
  if (!Along.empty())
    Parts.push_back(Decided ? "at " + Workers(Along) + " " + Listed(AlongRatios)
                            : "but at " + Workers(Along) + " it " + Longer + ": " +
                                  Listed(AlongRatios));
  if (!Against.empty())
    Parts.push_back(std::string(Decided ? "but at " : "at ") + Workers(Against) + " it " +
                    (Decided ? (Said == Verdict::Slower ? Shorter : Longer) : Shorter) + ": " +
                    Listed(AgainstRatios));
  // Undecided worker counts are mentioned only with an overall verdict, and as one phrase when
  // every count is undecided.
  if (Decided && Undecided.size() == MaxThreads)
    Parts.push_back("undecided at every worker count");
  else if (Decided && !Undecided.empty())
    Parts.push_back("undecided at " + Counts(Undecided));
  for (std::size_t Part = 0; Part < Parts.size(); ++Part)
    Text += (Part == 0 ? "; " : ", ") + Parts[Part];
  return Text + ".";
}

std::string HowToRead(const Comparison& Result, bool RecordedApart) {
  const int Figures = FiguresJudged(Result);
  // RecordedApart drops the error-rate promise. The callers pass it as true when DriftNote found
  // differences between the sides.
  const std::string Promise =
      RecordedApart
          ? ". These sides were not recorded together, so a verdict here speaks of machine and "
            "program at once: what the machine did between the recordings is in it, and no "
            "error rate covers that"
          : ", so a program compared with itself, both recorded together, gets one " +
                (Figures > 1 ? "anywhere in this output, on any of the " + std::to_string(Figures) +
                                   " figures, "
                             : std::string("on its elapsed time ")) +
                "at most once in 20 comparisons" +
                (Figures > 1 ? "; the other figures are judged only once elapsed time has an "
                               "overall verdict"
                             : "");
  return "B/A is B's time over A's: below 1, B took less time. A ratio gets a verdict (slower "
         "or faster) only where its interval leaves out 1" +
         Promise +
         ". Undecided means the runs cannot tell, not that the programs are alike. How the "
         "5 % is shared among the ratios: compare --explain, and docs/comparing.md.";
}

// Greedy wrapping on single spaces: "aa bb cc" at width 5 gives "aa bb" and then "cc". A word
// longer than Width gets a line of its own, unbroken. Every line ends in "\n".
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
  // Returns empty when a side has no runs or when every stage is possible.
  if (Result.RunsA == 0 || Result.RunsB == 0 ||
      (Result.Possible && Result.DetailPossible && Result.CellsPossible))
    return "";
  // Needed comes from the first stage that is not possible: overall, then worker counts and rows,
  // then cells.
  const std::size_t Needed = !Result.Possible         ? RunsNeeded(Result.OverallLevel)
                             : !Result.DetailPossible ? RunsNeeded(Result.DetailLevel)
                                                      : RunsNeeded(Result.CellLevel);
  // The number to add is measured from the smaller side and never goes below zero: with 8 needed,
  // A at 5 and B at 6, it says to add 3.
  const std::size_t Fewer = std::min(Result.RunsA, Result.RunsB);
  return std::string(!Result.Possible ? "Too few runs for a verdict"
                     : !Result.DetailPossible
                         ? "Too few runs for verdicts on worker counts, rows and cells"
                     // With an overall verdict the cells already have their larger share.
                     : HasVerdict(Result.Overall.Said)
                         ? "Too few runs for verdicts on cells"
                         : "Too few runs for verdicts on cells without an overall one") +
         ": they need " + std::to_string(Needed) + " runs a side; A has " +
         std::to_string(Result.RunsA) + ", B " + std::to_string(Result.RunsB) + " (add " +
         std::to_string(Needed > Fewer ? Needed - Fewer : 0) + " to the smaller side).\n";
}

std::string RunsLeftOut(const Comparison& Result) {
  // One line per left-out entry, each ending in a newline.
  std::string Text;
  for (const std::string& Line : Result.LeftOut)
    Text += Line + "\n";
  return Text;
}

// Returns empty when no run holds the figure or when every run does; the note appears only for a
// partial figure. Source.Missing points to a member of Sample that holds a reason per run, and any
// reason found is shown in brackets after the run's name.
std::string NotCompared(const Sample& A, const Sample& B, const FigureSource& Source) {
  std::string Lacking;
  bool Some = false, All = true;
  for (const auto& [Side, Label] : {std::pair<const Sample*, const char*>{&A, "A"}, {&B, "B"}})
    for (std::size_t Run = 0; Run < Side->Runs.size(); ++Run) {
      const bool Held = Source.Held(*Side, Run);
      Some = Some || Held;
      All = All && Held;
      const std::vector<std::string>& Why = Side->*Source.Missing;
      if (!Held)
        Lacking += std::string(Lacking.empty() ? "" : ", ") + Label + " " + Side->RunNames[Run] +
                   (Run < Why.size() && !Why[Run].empty() ? " (" + Why[Run] + ")" : "");
    }
  return !Some || All ? "" : Source.NotCompared + Lacking;
}

std::string FigureIntroduction(const Comparison& Judged) {
  // Adds the overall ratio, its interval and its verdict only when an overall ratio exists.
  const std::optional<Ratio> Overall = RatioOf(Judged.Overall);
  return std::string(Judged.Of->Introduction) + ", judged the same way" +
         (Overall ? ": overall " + RatioText(*Overall) + " " + BoundsText(*Overall) + ", " +
                        VerdictText(Judged.Overall.Said, Judged.Of)
                  : std::string()) +
         ".";
}
