/*
 * Picks, for each text view, either the one-run formatting or the formatting of several runs or a
 * recording, by how many runs a sample holds and what else it carries.
 */
#include "report/views/Views.h"

#include "report/views/ComparisonText.h"
#include "report/views/SampleTables.h"
#include "report/views/Tables.h"

namespace {

// A report named alone: one run and nothing a recording adds.
bool IsLoneReport(const Sample& Runs) {
  return Runs.Runs.size() == 1 && Runs.Machine.empty() && Runs.RunNotes.empty() &&
         Runs.LeftOut.empty();
}

} // namespace

std::string FormatCsv(const Sample& Runs) {
  return Runs.Runs.size() == 1 ? RunCsv(Runs.Runs[0]) : FormatSampleCsv(Runs);
}

std::string FormatSummary(const Sample& Runs) {
  return IsLoneReport(Runs) ? RunSummary(Runs.Runs[0]) : FormatSampleSummary(Runs);
}

std::string FormatComparison(const Sample& A, const Sample& B, const Comparison& Result,
                             bool WithVerdicts) {
  // Plain ratios only when each side has exactly one run and no verdicts are asked for; otherwise
  // the full comparison.
  if (A.Runs.size() == 1 && B.Runs.size() == 1 && !WithVerdicts)
    return RunComparison(A.Runs[0], A.Name, B.Runs[0], B.Name);
  return FormatSampleComparison(A, B, Result);
}
