/*
 * Holds the ordered list of declared figures, and derives from it the distinct sources and whether
 * all of a sample's runs have one.
 */
#include "report/figures/Figure.h"

#include <algorithm>

std::vector<const Figure*>& FigureTable() {
  // A function-local static built on the first call, so the list can be extended at run time and
  // every caller sees the same vector.
  static std::vector<const Figure*> Table = {&ProcessorTimeFigure,   &FullContentionFigure,
                                             &ContendingShareFigure, &SleepsFigure,
                                             &HandOversFigure,       &KernelShareFigure};
  return Table;
}

std::vector<const FigureSource*> FigureSources() {
  std::vector<const FigureSource*> Sources;
  for (const Figure* Declared : FigureTable())
    if (std::find(Sources.begin(), Sources.end(), Declared->From) == Sources.end())
      Sources.push_back(Declared->From);
  return Sources;
}

bool HeldByEveryRun(const Sample& Runs, const FigureSource& Source) {
  for (std::size_t Run = 0; Run < Runs.Runs.size(); ++Run)
    if (!Source.Held(Runs, Run))
      return false;
  return !Runs.Runs.empty();
}
