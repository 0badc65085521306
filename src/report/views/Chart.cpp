/*
 * Turns samples and comparisons into gnuplot scripts, picks a gnuplot terminal from an output
 * path's ending, and checks afterwards that a written chart ends as its format must. Each script
 * carries its data inline as named here-document blocks ($Data, $RowN, $Workers, $Cells and
 * others) closed by EOD, so gnuplot reads nothing but the script itself. ChartScript sends one run
 * to RunChartScript and several to SampleChartScript. These two and ComparisonChartScript begin
 * with ChartPreamble, whose linetypes fix each schedule row's colour, while
 * ComparisonHeatMapScript sets up its own terminal and axes. The terminal string from
 * ChartTerminal is pasted after "set terminal" unchanged.
 */
#include "report/views/Chart.h"

#include "common/Schedule.h"

#include "report/stats/Comparison.h"
#include "report/stats/Statistics.h"
#include "report/views/Tables.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Compares only the tail; the size check comes first so that Text.size() - Suffix.size() cannot
// wrap below zero when Text is shorter.
bool EndsWith(const std::string& Text, const std::string& Suffix) {
  return Text.size() >= Suffix.size() &&
         Text.compare(Text.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}

} // namespace

// The match is case-sensitive, so "chart.SVG" gets the empty string like any other ending; both
// terminals draw 900 by 560 pixels.
std::string ChartTerminal(const std::string& OutputPath) {
  if (EndsWith(OutputPath, ".svg"))
    return "svg size 900,560 dynamic background '#ffffff'";
  if (EndsWith(OutputPath, ".png"))
    return "pngcairo size 900,560";
  return "";
}

// Any path not ending in .png is checked as SVG, including one that ChartTerminal had no terminal
// for.
bool ChartIsWhole(const std::string& End, const std::string& OutputPath) {
  // The explicit length 12 keeps the four leading zero bytes, where a string built from the bare
  // literal would stop at the first of them.
  if (EndsWith(OutputPath, ".png"))
    return EndsWith(End, std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
  // Trailing spaces, tabs and line ends are dropped before the check; an End that is empty or all
  // white space yields npos and counts as not whole.
  const std::size_t Last = End.find_last_not_of(" \t\r\n");
  return Last != std::string::npos && EndsWith(End.substr(0, Last + 1), "</svg>");
}

namespace {

// The terminal, titles, axes and one colour per schedule row.
std::string ChartPreamble(const std::string& Title, const std::string& Terminal) {
  // The title goes inside single quotes unaltered; every title passed in this file is built from
  // fixed text and numbers.
  std::string Script = "set terminal " + Terminal + "\n";
  Script += "set title '" + Title + "'\n";
  // The x range runs half a step beyond 1 and MaxThreads to keep the end points off the frame;
  // were MaxThreads 8, it would be [0.5:8.5]. Cells written as '?' are read as missing rather than
  // as bad data.
  Script += "set xlabel 'threads (NumThread)'\nset ylabel 'elapsed (ms)'\n"
            "set key outside right top title 'BufferSize'\n"
            "set xtics 1\nset xrange [0.5:" +
            std::to_string(MaxThreads) +
            ".5]\nset yrange [0:*]\n"
            "set grid\nset datafile missing '?'\n";
  // A distinct colour per row: gnuplot's own cycle repeats after eight.
  const char* const Colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                 "#8c564b", "#e377c2", "#7f7f7f", "#17becf"};
  // The build fails if the schedule gains or loses a row without the colour list following.
  static_assert(std::size(Colours) == ScheduleRows, "one colour per schedule row");
  // Linetype Index + 1 is the one SampleChartScript names as Row + 1, so a BufferSize keeps the
  // same colour and point shape from chart to chart.
  for (int Index = 0; Index < ScheduleRows; ++Index)
    Script += "set linetype " + std::to_string(Index + 1) + " linecolor rgb '" + Colours[Index] +
              "' pointtype " + std::to_string(Index + 1) + "\n";
  return Script;
}

} // namespace

namespace {

// Lays one run out as a single table: a header line of BufferSizes, then a line per thread count
// with one column per row, so that columnheader can take each series' title from the header.
std::string RunChartScript(const Report& Parsed, const std::string& Terminal) {
  std::string Script = ChartPreamble("lockbench: elapsed time against thread count" +
                                         std::string(Parsed.Complete ? "" : " (incomplete run)"),
                                     Terminal);
  // One column per row: the header names the series.
  Script += "$Data << EOD\nthreads";
  for (const ReportRow& Row : Parsed.Rows)
    Script += " " + std::to_string(Row.BufferSize);
  Script += "\n";
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
    Script += std::to_string(NumThread);
    // A row with fewer results than NumThread gets '?', which the preamble declares missing, so
    // that row's line stops there instead of the later columns shifting left.
    for (const ReportRow& Row : Parsed.Rows)
      Script += " " + (static_cast<std::size_t>(NumThread) <= Row.Elapsed.size()
                           ? std::to_string(Row.Elapsed[NumThread - 1])
                           : std::string("?"));
    Script += "\n";
  }
  // Data columns start at 2, after the threads column: three rows, for example, plot columns 2
  // through 4.
  Script += "EOD\nplot for [Column=2:" + std::to_string(Parsed.Rows.size() + 1) +
            "] $Data using 1:Column with linespoints linewidth 2 title columnheader(Column)\n";
  return Script;
}

// Writes one block per row ($Row1, $Row2 and so on), each holding a line per thread count of
// median, fastest and slowest, then plots every block as a line with error bars.
std::string SampleChartScript(const Sample& Runs, const std::string& Terminal) {
  std::string Script =
      ChartPreamble("lockbench: median elapsed time of " + std::to_string(Runs.Runs.size()) +
                        " runs, bars from the fastest to the slowest",
                    Terminal);
  std::string Plot = "plot";
  for (std::size_t Row = 0; Row < RowCount(Runs); ++Row) {
    const std::string Block = "$Row" + std::to_string(Row + 1);
    Script += Block + " << EOD\n";
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      // A thread count that no run of this row reached is left out of the block, so yerrorlines
      // joins the neighbouring points across the gap.
      std::vector<double> Values = CellValues(Runs, Row, NumThread);
      if (Values.empty())
        continue;
      // Sorting puts the fastest run first and the slowest last, the bar's low and high ends;
      // Values is non-empty here, so Median always receives at least one value.
      std::sort(Values.begin(), Values.end());
      Script += std::to_string(NumThread) + " " + std::to_string(*Median(Values)) + " " +
                std::to_string(Values.front()) + " " + std::to_string(Values.back()) + "\n";
    }
    Script += "EOD\n";
    // Columns 1:2:3:4 are x, y, ylow and yhigh; the linetype picks this row's colour from the
    // preamble, and the title is the row's BufferSize.
    Plot += std::string(Row == 0 ? " " : ", ") + Block +
            " using 1:2:3:4 with yerrorlines linetype " + std::to_string(Row + 1) +
            " linewidth 2 title '" + std::to_string(ScheduleBufferSizes[Row]) + "'";
  }
  return Script + Plot + "\n";
}

} // namespace

std::string ChartScript(const Sample& Runs, const std::string& Terminal) {
  return Runs.Runs.size() == 1 ? RunChartScript(Runs.Runs[0], Terminal)
                               : SampleChartScript(Runs, Terminal);
}

// A DetailLevel of 0.05, for example, titles the chart with "95 % intervals"; %% prints a single
// percent sign.
std::string ComparisonChartScript(const Comparison& Result, const std::string& Terminal) {
  std::string Script =
      ChartPreamble("lockbench: B / A by worker count, every row alike, with " +
                        FormatNumber("%g %%", 100 * (1 - Result.DetailLevel)) + " intervals",
                    Terminal);
  // A ratio can fall on either side of 1, so the preamble's floor of 0 is replaced by an automatic
  // range, and a dashed line across the whole plot marks y = 1.
  Script += "set ylabel 'B / A (below 1: B took less time)'\nset yrange [*:*]\nunset key\n"
            "set arrow from graph 0, first 1 to graph 1, first 1 nohead dashtype 2\n"
            "$Workers << EOD\n";
  std::string Judged;
  for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
    const Judgement& Workers = Result.Workers[static_cast<std::size_t>(NumThread - 1)];
    const std::optional<Ratio> Shown = RatioOf(Workers);
    // A worker count without a ratio gets no point, leaving a gap in the line.
    if (!Shown)
      continue;
    // Without an interval, the bar shrinks to the point itself, its low and high both equal to the
    // ratio.
    const Interval Bounds = Shown->Bounds.value_or(Interval{Shown->Value, Shown->Value});
    const std::string Point = std::to_string(NumThread) + " " + std::to_string(Shown->Value);
    Script += Point + " " + std::to_string(Bounds.Low) + " " + std::to_string(Bounds.High) + "\n";
    // Verdicts go into a second block, placed at the bar's upper end; the labels are offset one
    // character line upwards so they sit above it.
    if (HasVerdict(Workers.Said))
      Judged += std::to_string(NumThread) + " " + std::to_string(Bounds.High) + " \"" +
                VerdictText(Workers.Said) + "\"\n";
  }
  Script += "EOD\n$Judged << EOD\n" + Judged + "EOD\n";
  // The labels are plotted only when some verdict exists, because gnuplot rejects a plot of an
  // empty block.
  return Script +
         "plot $Workers using 1:2:3:4 with yerrorlines linetype 1 linewidth 2 title 'B / A'" +
         (Judged.empty() ? "" : ", $Judged using 1:2:3 with labels offset 0,1 notitle") + "\n";
}

// Unlike the other charts, this one writes its own terminal and axes without ChartPreamble, so
// none of the per-row linetypes are set.
std::string ComparisonHeatMapScript(const Comparison& Result, std::size_t RowsA, std::size_t RowsB,
                                    const std::string& Terminal) {
  // Every row either side holds: a row only one side reached is shown, its
  // cells marked as having no ratio, rather than left out.
  const std::size_t Rows = std::max(RowsA, RowsB);
  // The worker counts' ratios over every row make a last row, 'all'.
  const std::size_t Drawn = Rows + 1;
  // Marks and ratios are text, not gnuplot's markup (where ^ raises).
  std::string Script = "set terminal " + Terminal + "\nset termoption noenhanced\n";
  Script += "set title 'lockbench: B / A per cell and worker count, coloured where decided (^ "
            "slower, v faster; pale, ?: undecided; grey: no ratio)'\n";
  // Blue to white to red (ColorBrewer's RdBu, which colour-blind readers tell
  // apart), on log2 of the ratio: halving and doubling are equally far from 1.
  Script += "set palette defined (-1 '#2166ac', -0.5 '#92c5de', 0 '#f7f7f7', 0.5 '#f4a582', "
            "1 '#b2182b')\nset cbrange [-1:1]\n"
            "set cbtics ('0.5 and less' -1, '0.71' -0.5, '1' 0, '1.41' 0.5, '2 and more' 1)\n"
            // Room for the scale's words, which would be cut off at the edge.
            "set rmargin 18\n"
            "set cblabel 'B / A (blue: B took less time; red: more)'\n"
            "set xlabel 'threads (NumThread)'\nset ylabel 'BufferSize'\nset xtics 1\n"
            "set xrange [0.5:" +
            std::to_string(MaxThreads) + ".5]\nset yrange [" + std::to_string(Drawn) +
            ".5:0.5]\nset ytics (";
  // The y range runs from Drawn + 0.5 down to 0.5, putting the first BufferSize at the top and
  // 'all' at the bottom; with Rows at 3, tics 1 to 3 name BufferSizes and tic 4 is 'all'.
  for (std::size_t Row = 0; Row < Rows; ++Row)
    Script += std::string(Row == 0 ? "" : ", ") + "'" + std::to_string(ScheduleBufferSizes[Row]) +
              "' " + std::to_string(Row + 1);
  // With no rows at all, 'all' is the only tic and gets no leading comma.
  Script += std::string(Rows == 0 ? "" : ", ") + "'all' " + std::to_string(Drawn);
  Script += ")\nset tics scale 0\nunset key\nset style fill solid noborder\n$Cells << EOD\n";
  std::string Judged, Unknown, Pale;
  for (std::size_t Row = 0; Row < Drawn; ++Row)
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      // Rows below Rows read that cell's judgement; the one extra last row reads the worker
      // count's pooled judgement instead.
      const Judgement& Cell = Row < Rows ? Result.Cells[CellIndex(Row, NumThread)]
                                         : Result.Workers[static_cast<std::size_t>(NumThread - 1)];
      const std::optional<Ratio> Shown = RatioOf(Cell);
      // A ratio of 0 or below has no logarithm, so it joins the cells without a ratio in grey.
      if (!Shown || !(Shown->Value > 0)) {
        // Not white, the colour of a ratio of 1.
        Unknown += std::to_string(NumThread) + " " + std::to_string(Row + 1) + "\n";
        continue;
      }
      // log2 is clamped to [-1, 1] to match the cbrange: a ratio of 0.25 gives -2 and is drawn as
      // -1, full blue, while 1.5 gives about 0.585.
      const double Shade = std::max(-1.0, std::min(1.0, std::log2(Shown->Value)));
      const char* Mark = Cell.Said == Verdict::Slower   ? "^"
                         : Cell.Said == Verdict::Faster ? "v"
                                                        : "";
      const std::string Place = std::to_string(NumThread) + " " + std::to_string(Row + 1);
      // Coloured only where decided: an undecided ratio's colour would show
      // a difference the runs cannot tell from noise.
      if (!HasVerdict(Cell.Said)) {
        Pale += Place + " \"" + FormatNumber("%.3f", Shown->Value) + " ?\"\n";
        continue;
      }
      // Each $Cells line holds x, y, shade and the label text, and only cells with a verdict reach
      // it.
      Script += Place + " " + FormatNumber("%.4f", Shade) + " \"" +
                FormatNumber("%.3f", Shown->Value) + Mark + "\"\n";
      Judged += Place + "\n";
    }
  // Each cell a box of its own colour (an image would be smoothed by the
  // viewer); a cell with a verdict outlined, which greyscale keeps.
  Script += "EOD\n$Judged << EOD\n" + Judged + "EOD\n$Unknown << EOD\n" + Unknown +
            "EOD\n$Pale << EOD\n" + Pale + "EOD\n";
  // A plot of no points is an error to gnuplot: each set is drawn only when held.
  std::vector<std::string> Plots;
  // Coloured cells come first, then the pale and grey ones, and the outlines last, so the black
  // frames lie over the filled boxes; a half-width of 0.46 keeps each outline inside its cell's
  // 0.5.
  if (!Judged.empty())
    Plots.push_back("$Cells using 1:2:(0.5):(0.5):3 with boxxyerror fillcolor palette, "
                    "$Cells using 1:2:4 with labels");
  if (!Pale.empty())
    Plots.push_back("$Pale using 1:2:(0.5):(0.5) with boxxyerror fillcolor rgb '#f2f2f2', "
                    "$Pale using 1:2:3 with labels textcolor rgb '#555555'");
  if (!Unknown.empty())
    Plots.push_back("$Unknown using 1:2:(0.5):(0.5) with boxxyerror fillcolor rgb '#bdbdbd', "
                    "$Unknown using 1:2:('-') with labels");
  if (!Judged.empty())
    Plots.push_back("$Judged using 1:2:(0.46):(0.46) with boxxyerror fillstyle empty "
                    "linewidth 3 linecolor rgb 'black'");
  Script += "plot ";
  for (std::size_t Each = 0; Each < Plots.size(); ++Each)
    Script += (Each == 0 ? "" : ", ") + Plots[Each];
  return Script + "\n";
}
