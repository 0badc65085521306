/*
 * Judges the flushed temporary chart by its last 64 bytes, giving a one-line problem when it is
 * empty or cut short.
 */
#include "report/gnuplot/Gnuplot.h"

#include "report/files/Files.h"

std::string JudgeChartFile(const std::string& Temporary, const std::string& OutputPath,
                           WholeChartCheck IsWhole) {
  const std::string End = ReadFileEnd(Temporary, 64);
  if (End.empty())
    return "gnuplot wrote nothing";
  if (!IsWhole(End, OutputPath))
    return "gnuplot's chart is cut short (a full disk?): " + OutputPath + " is left as it was";
  return "";
}
