// The figures kept per cell beside elapsed time, each declared once: reading,
// the summary's tables, the CSV's columns, the JSON's fields, every
// comparison and its heat maps loop over the declarations, so a new figure is
// its declaration and the file it comes from.
#pragma once

#include "report/read/Sample.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A file record keeps beside each run, one or more figures' source.
struct FigureSource {
  const char* Title;   // "Processor time": the heading over runs that lack it
  const char* Lacking; // "not taken": how such a run is listed
  // The note of a comparison where only some runs have it, before their names.
  const char* NotCompared;
  // Why each run lacks it (empty where it has it), and whether Run has it.
  const std::vector<std::string> Sample::*Missing;
  bool (*Held)(const Sample& Runs, std::size_t Run);
};

struct Figure {
  const char* Name;      // as a heading: "Processor time"
  const char* Words;     // in running text: "processor time"
  const char* Column;    // its CSV column: "cpu_ms"
  const char* CsvFormat; // a value in it: "%.3f"
  // Its field in each JSON repetition, a user counter; none where Google
  // Benchmark's format has a field of its own for it (cpu_time).
  const char* Counter;
  bool Time; // B's more is "slower" and less "faster"; else "higher" and "lower"
  const FigureSource* From;
  // Run's value of the cell at Cell (by CellIndex), where it has one.
  std::optional<double> (*Value)(const Sample& Runs, std::size_t Run, std::size_t Cell);
  // The summary's table of it: a legend (from a blank line to a blank line),
  // and what a cell shows per run, with its format: the value itself, or
  // what it tells beside elapsed time.
  const char* Legend;
  std::optional<double> (*Shown)(const Sample& Runs, std::size_t Run, std::size_t Cell);
  const char* ShownFormat;
  // What a comparison's ratio of it is, before ", judged the same way".
  const char* Introduction;
  // A column beside elapsed time's ratios in compare's table ("cpu B/A")
  // with the paragraph that explains it; none for a figure shown only on its
  // own lines.
  const char* TableColumn;
  const char* TableLegend;
};

extern const Figure ProcessorTimeFigure, FullContentionFigure, ContendingShareFigure, SleepsFigure,
    HandOversFigure, KernelShareFigure;

// The declared figures in the order every view shows them. A test may add a
// figure of its own here to see it flow through every view.
std::vector<const Figure*>& FigureTable();

// The sources of the declared figures, each once, in the order of their first figure.
std::vector<const FigureSource*> FigureSources();

// Whether every run of Runs has Source's figures (false without runs).
bool HeldByEveryRun(const Sample& Runs, const FigureSource& Source);
