/*
 * Builds the two self-contained HTML pages, a summary of one sample and a comparison of two, each
 * as a single string. Each public function assembles a Body from the helpers here: a facts table,
 * tables with a column per worker count from 1 to MaxThreads and a row per BufferSize, and an
 * inline SVG figure. Page then wraps the Body with the doctype, the embedded Style and a heading
 * that repeats the title. Text taken from samples goes through Escaped before it enters markup.
 * Cell colours come from the CSS classes in Style, plus an inline hsl background from Shade for
 * ratios that have a verdict.
 */
#include "report/views/Html.h"

#include "report/stats/Comparison.h"
#include "report/views/RatioText.h"
#include "report/views/SampleCells.h"
#include "report/views/SampleFacts.h"
#include "report/views/Tables.h"

#include "common/Schedule.h"

#include <algorithm>
#include <cmath>

namespace {

// Replaces the four characters that could end an element or a quoted attribute value with
// entities. '&' must be among them so that text already holding an entity shows literally:
// "a&lt;b" becomes "a&amp;lt;b". Every other byte is copied unchanged, so UTF-8 passes through
// whole.
std::string Escaped(const std::string& Text) {
  std::string Safe;
  for (const char Character : Text)
    switch (Character) {
    case '&':
      Safe += "&amp;";
      break;
    case '<':
      Safe += "&lt;";
      break;
    case '>':
      Safe += "&gt;";
      break;
    case '"':
      Safe += "&quot;";
      break;
    default:
      Safe += Character;
    }
  return Safe;
}

// Embedded in every page so the file needs no separate stylesheet. The class names hot, wide,
// slower, faster, none and undecided are the ones the table builders below put on cells, so
// renaming one means renaming it in both places.
const char* const Style = R"(<style>
body { font: 15px/1.45 system-ui, sans-serif; margin: 2em auto; max-width: 1250px; padding: 0 1em; color: #1b1b1b; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.8em; }
table { border-collapse: collapse; margin: 0.6em 0; font-size: 0.92em; }
th, td { padding: 0.25em 0.6em; border-bottom: 1px solid #ddd; }
th { background: #f3f3f3; text-align: right; } th:first-child, th.text, td.text { text-align: left; }
td { text-align: right; font-variant-numeric: tabular-nums; } .interval { white-space: nowrap; }
td.hot { background: #fde0c5; font-weight: 600; } td.wide { color: #8a4b00; }
td.slower, td.faster { font-weight: 600; outline: 2px solid #1b1b1b; outline-offset: -2px; }
td.none { background: #bdbdbd; }
td.undecided { background: repeating-linear-gradient(135deg, #fff 0 4px, #efefef 4px 8px); color: #555; }
.note { color: #555; } .verdict, .answer { font-weight: 600; } .answer { font-size: 1.1em; }
figure { margin: 1em 0; } figure svg { max-width: 100%; height: auto; }
</style>
)";

// The title is escaped both in <title> and in the <h1>, but Body goes in raw, so callers must
// already have escaped any text they put into it.
std::string Page(const std::string& Title, const std::string& Body) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         Escaped(Title) + "</title>\n" + Style + "</head>\n<body>\n<h1>" + Escaped(Title) +
         "</h1>\n" + Body + "</body>\n</html>\n";
}

// Machine facts come first, in the map's iteration order, skipping report_build; the run facts
// from RunFacts follow. When there is neither, a note replaces the table, so an empty table with
// only a header never appears.
std::string Facts(const Sample& Runs) {
  std::string Rows;
  for (const auto& [Key, Value] : Runs.Machine)
    if (Key != "report_build")
      Rows += "<tr><td class=\"text\">" + Escaped(Key) + "</td><td class=\"text\">" +
              Escaped(Value) + "</td></tr>\n";
  for (const SampleFact& Fact : RunFacts(Runs))
    Rows += "<tr><td class=\"text\">" + Fact.Label + "</td><td class=\"text\">" +
            Escaped(Fact.Text) + "</td></tr>\n";
  return Rows.empty()
             ? "<p class=\"note\">A single report: it says nothing of its machine.</p>\n"
             : "<table>\n<tr><th class=\"text\">fact</th><th class=\"text\">value</th></tr>\n" +
                   Rows + "</table>\n";
}

// Emits the First column, then N=1 to N=MaxThreads, then Last only when one is given: with a
// MaxThreads of 4 and Last "row", the header has six cells. Every row a caller builds under it
// must emit the same number of cells.
std::string ThreadHeader(const char* First, const char* Last = nullptr) {
  std::string Header = "<tr><th>" + std::string(First) + "</th>";
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread)
    Header += "<th>N=" + std::to_string(NumThread) + "</th>";
  return Header + (Last != nullptr ? "<th>" + std::string(Last) + "</th>" : "") + "</tr>\n";
}

std::string FigureElement(const std::string& Chart, const std::string& Note,
                          const std::string& Caption) {
  // The chart is cut at its first "<svg" so that anything ahead of the element, such as an XML
  // prolog or a doctype, is dropped and the svg element can sit inline in HTML. An empty chart, or
  // one without an svg element, gives the escaped note instead. The SVG itself goes in unescaped.
  const std::size_t Start = Chart.find("<svg");
  if (Chart.empty() || Start == std::string::npos)
    return "<p class=\"note\">No chart: " + Escaped(Note) + "</p>\n";
  return "<figure>\n" + Chart.substr(Start) + "\n<figcaption>" + Escaped(Caption) +
         "</figcaption>\n</figure>\n";
}

// Medians, with a cell whose contention factor is above HotFactor marked.
constexpr double HotFactor = 3;

// Builds the medians table and the spreads table together in one pass over SampleMedians. A cell
// is hot when its contention factor exceeds HotFactor (3.4 > 3 is hot); otherwise it is wide if
// its runs spread too far. Hot wins when both hold, but the * still marks the cell as wide.
std::string MedianTable(const Sample& Runs) {
  // With a single run there is no spread to show, so only the medians table is returned.
  const bool Several = Runs.Runs.size() > 1;
  std::string Table = "<table>\n" + ThreadHeader("BufferSize");
  std::string Spreads = "<table>\n" + ThreadHeader("BufferSize");
  const std::vector<MedianRow> Medians = SampleMedians(Runs);
  for (std::size_t Row = 0; Row < Medians.size(); ++Row) {
    // The row index doubles as an index into ScheduleBufferSizes, so SampleMedians must list its
    // rows in the schedule's order.
    const std::string Size = std::to_string(ScheduleBufferSizes[Row]);
    Table += "<tr><td class=\"text\">" + Size + "</td>";
    Spreads += "<tr><td class=\"text\">" + Size + "</td>";
    for (const MedianCell& Cell : Medians[Row]) {
      const bool Hot = Cell.Factor && *Cell.Factor > HotFactor;
      Table += std::string("<td") +
               (Hot         ? " class=\"hot\""
                : Cell.Wide ? " class=\"wide\""
                            : "") +
               ">" + (Cell.Centre ? FormatNumber("%.0f", *Cell.Centre) : "-") +
               (Cell.Wide ? "*" : "") + "</td>";
      // The spread is a fraction, printed as a percent with one decimal: 0.043 prints as 4.3.
      Spreads += "<td>" + (Cell.Spread ? FormatNumber("%.1f", *Cell.Spread * 100) : "-") + "</td>";
    }
    Table += "</tr>\n";
    Spreads += "</tr>\n";
  }
  Table += "</table>\n";
  if (!Several)
    return Table;
  // The Spreads table gets its closing tag only here, because it is dropped entirely when there is
  // a single run.
  return Table + "<h2>Spreads</h2>\n<p>Median absolute deviation over the median, in %; above " +
         FormatNumber("%.0f", SpreadLimit * 100) +
         " % a cell is marked * above: record more runs, on a quieter machine.</p>\n" + Spreads +
         "</table>\n";
}

// Anything other than Slower or Faster, including a verdict of no clear difference, gets the
// hatched undecided class.
std::string VerdictClass(Verdict Said) {
  return Said == Verdict::Slower   ? " class=\"slower\""
         : Said == Verdict::Faster ? " class=\"faster\""
                                   : " class=\"undecided\"";
}

std::string VerdictWord(Verdict Said, const Figure* Of) {
  // A decided verdict adds its word, NoClearDifference adds " ?", and any other verdict adds
  // nothing.
  return HasVerdict(Said)                     ? std::string(" ") + VerdictText(Said, Of)
         : Said == Verdict::NoClearDifference ? " ?"
                                              : "";
}

// A heat map of the ratios: red where B took longer, blue where it took
// less, as deep as the ratio is far from 1 (full at twice or half); white at
// 1. Red and blue stay apart for the common colour-blindnesses.
std::string Shade(const std::optional<Ratio>& Shown) {
  // No style for a missing ratio or one that is not above zero, since log2 needs a positive value;
  // a NaN also fails the Value > 0 test.
  if (!Shown || !(Shown->Value > 0))
    return "";
  // Depth is the ratio's distance from 1 in doublings, capped at 1. A ratio of 1.41 gives log2 ≈
  // 0.5 and a lightness of 97 − 17.5 ≈ 80 %; 2 or 0.5 and beyond give 62 %; exactly 1 gives 97 %,
  // nearly white.
  const double Depth = std::min(1.0, std::fabs(std::log2(Shown->Value)));
  // Hue 0 (red) when B took as long or longer, hue 215 (blue) when it took less. Each %% is a
  // literal percent sign once the number has been formatted in.
  return FormatNumber(Shown->Value >= 1 ? " style=\"background: hsl(0, 75%%, %.0f%%)\""
                                        : " style=\"background: hsl(215, 75%%, %.0f%%)\"",
                      97 - 35 * Depth);
}

} // namespace

// The section order is fixed: run count, how to read, machine facts, the medians (and spreads with
// several runs), then the chart. The reading text quotes HotFactor through FormatNumber, so it
// states the same threshold MedianTable marks.
std::string HtmlSummaryPage(const Sample& Runs, const std::string& Chart,
                            const std::string& ChartNote) {
  std::string Body = "<p>" + Escaped(Runs.Name) + ": " + Plural(Runs.Runs.size(), "run") +
                     ".</p>\n<h2>How to read this</h2>\n<p>Each cell is the time in "
                     "milliseconds that N workers took to make the same lock-protected "
                     "increments" +
                     std::string(Runs.Runs.size() > 1 ? " (the median over the runs)" : "") +
                     ". With the lock serialising the work at no extra cost, N workers take N "
                     "times as long as one; a cell shaded and in bold took more than " +
                     FormatNumber("%.0f", HotFactor) +
                     " times that: the cost of contention. A * marks a cell whose runs spread "
                     "more than 5 %.</p>\n<h2>Machine</h2>\n" +
                     Facts(Runs) + "<h2>Elapsed milliseconds</h2>\n" + MedianTable(Runs) +
                     "<h2>Chart</h2>\n" +
                     FigureElement(Chart, ChartNote,
                                   "Milliseconds against thread count, one line per BufferSize.");
  // Page escapes this title both where it shows it and in <title>.
  return Page("lockbench: " + Runs.Name, Body);
}

namespace {

// A pooled ratio's cell: with its interval, shaded like a cell's if asked
// and decided.
std::string PooledCell(const Judgement& Judged, const Figure* Of, bool Shaded) {
  // Shows the ratio, then its bounds inside a nowrap span, then the verdict word. It is shaded
  // only when asked and when the judgement has a verdict: the row and overall cells pass false,
  // the worker counts pass true.
  const std::optional<Ratio> Mean = RatioOf(Judged);
  return "<td" + VerdictClass(Judged.Said) +
         (Shaded && HasVerdict(Judged.Said) ? Shade(Mean) : "") + ">" +
         (Mean ? RatioText(*Mean) + " <span class=\"interval\">" + BoundsText(*Mean) + "</span>"
               : "-") +
         VerdictWord(Judged.Said, Of) + "</td>";
}

// The ratios as a heat map, a row per BufferSize, the row's ratio last, and
// a last row of the worker counts' ratios over every row.
std::string HeatTable(const Comparison& Result, std::size_t Rows, const std::string& RowHeader) {
  // Rows comes from the caller. Result.Cells is read through CellIndex and Result.Rows by the same
  // row index, so both must cover every row asked for.
  std::string Body = "<table>\n" + ThreadHeader("BufferSize", RowHeader.c_str());
  for (std::size_t Row = 0; Row < Rows; ++Row) {
    Body += "<tr><td class=\"text\">" + std::to_string(ScheduleBufferSizes[Row]) + "</td>";
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      // CellIndex maps a row and a worker count to the flat index into Result.Cells.
      const std::size_t Index = CellIndex(Row, NumThread);
      const std::optional<Ratio> Cell = RatioOf(Result.Cells[Index]);
      const Verdict Said = Result.Cells[Index].Said;
      // Coloured only where decided, so that the colours alone read as the
      // verdicts do; no ratio is grey and said, not white, a ratio of 1.
      Body += Cell ? "<td" + VerdictClass(Said) + (HasVerdict(Said) ? Shade(Cell) : "") + ">" +
                         RatioText(*Cell) + VerdictWord(Said, Result.Of) + "</td>"
                   : std::string("<td class=\"none\">no ratio</td>");
    }
    // The row's pooled ratio, unshaded, closes the row under the RowHeader column.
    Body += PooledCell(Result.Rows[Row], Result.Of, false) + "</tr>\n";
  }
  // The worker counts over every row, and the overall ratio in the corner.
  Body += "<tr><td class=\"text\">all</td>";
  // One pooled cell per worker count, shaded when decided. Result.Workers must hold MaxThreads
  // entries for these cells to line up under the N= columns.
  for (const Judgement& Workers : Result.Workers)
    Body += PooledCell(Workers, Result.Of, true);
  // The overall ratio sits under the row column, at the corner where the last row ends.
  return Body + PooledCell(Result.Overall, Result.Of, false) + "</tr>\n</table>\n";
}

} // namespace

std::string HtmlComparisonPage(const Sample& A, const Sample& B, const Comparison& Result,
                               const std::string& Chart, const std::string& ChartNote) {
  // The answer first, then the chart and the table it comes from, then how
  // to read them: a reader who stops after a line has the finding.
  const std::string Said = Conclusion(A, B, Result);
  const std::optional<Ratio> Overall = RatioOf(Result.Overall);
  const std::string Drift = DriftNote(A, B);
  std::string Body =
      !Said.empty() ? "<p class=\"answer\">" + Escaped(Said) + "</p>\n"
                    : "<p class=\"verdict\">Overall: " +
                          (Overall ? RatioText(*Overall) + ", not judged"
                                   : std::string("n/a: no cell is held by every run compared")) +
                          "</p>\n";
  Body += "<p>A: " + Escaped(A.Name) + " (" + Plural(A.Runs.size(), "run") +
          "); B: " + Escaped(B.Name) + " (" + Plural(B.Runs.size(), "run") + ").</p>\n";
  // The notes come in this order: stopping, drift, then runs left out and runs wanted. Each one is
  // escaped before it goes in.
  if (const std::string Stopping = StoppingNote(Result); !Stopping.empty())
    Body += "<p class=\"note\">" + Escaped("Stopping: " + Stopping) + ".</p>\n";
  if (!Drift.empty())
    Body += "<p class=\"note\">" + Escaped("Note: " + Drift) + ".</p>\n";
  const std::string Notes = RunsLeftOut(Result) + RunsWanted(Result);
  if (!Notes.empty())
    Body += "<p class=\"note\">" + Escaped(Notes) + "</p>\n";
  // The row column's header shows the confidence of the row intervals: a DetailLevel of 0.01 makes
  // it "row [99 %]", since %g drops trailing zeros.
  const std::string RowHeader =
      "row [" + FormatNumber("%g %%", 100 * (1 - Result.DetailLevel)) + "]";
  Body += "<h2>By worker count</h2>\n" +
          FigureElement(Chart, ChartNote,
                        "B / A by worker count, every row alike, with the worker counts' "
                        "intervals and verdicts.");
  // The table gets the larger side's row count, so a row that only one side holds still has a
  // line.
  Body += "<h2>Per cell</h2>\n" + HeatTable(Result, std::max(RowCount(A), RowCount(B)), RowHeader);
  Body += "<h2>How to read this</h2>\n<p>Each cell is B's milliseconds over A's (geometric "
          "means over the runs). " +
          Escaped(HowToRead(Result, !Drift.empty())) +
          " The table is a heat map of the verdicts: a cell, row or worker count with a verdict "
          "says it, is outlined, and is shaded red where B took longer and blue where it took "
          "less, the deeper the further its ratio is from 1 (full at twice or half); an undecided "
          "one keeps its ratio, marked ?, on a pale hatched ground, since its colour would show "
          "a difference the runs cannot tell from noise; a grey cell has no ratio (missing from "
          "a side, or 0 ms). Each row's ratio is last in it; the last row, all, holds each "
          "worker count's over every row, and the overall ratio in its corner.</p>\n"
          "<details><summary>How the 5 % is shared</summary>\n<p>" +
          Escaped(Method(Result)) + "</p>\n</details>\n";
  // For each figure source, a note comes first when only some runs hold the figure. Then there is
  // a heat table for each compared figure of that source, matched through Of->From. Time figures
  // skip the colour legend sentence.
  for (const FigureSource* Source : FigureSources()) {
    if (const std::string Unused = NotCompared(A, B, *Source); !Unused.empty())
      Body += "<h2>" + Escaped(Source->Title) + "</h2>\n<p>" + Escaped(Unused) + ".</p>\n";
    for (const std::shared_ptr<const Comparison>& Judged : Result.Others)
      if (Judged->Of->From == Source)
        Body += "<h2>" + Escaped(Judged->Of->Name) + "</h2>\n<p>" +
                Escaped(FigureIntroduction(*Judged)) +
                (Judged->Of->Time ? "" : " Red: B's is higher, blue: lower.") + "</p>\n" +
                HeatTable(*Judged, std::max(RowCount(A), RowCount(B)), RowHeader);
  }
  // Both sides' machine facts close the page, A before B.
  Body += "<h2>Machines</h2>\n<h3>A</h3>\n" + Facts(A) + "<h3>B</h3>\n" + Facts(B);
  // SideNames gives the program file names, prefixed with A and B when they are equal, so the
  // title always tells the sides apart.
  const auto [NameA, NameB] = SideNames(A, B);
  return Page("lockbench: " + NameB + " / " + NameA, Body);
}
