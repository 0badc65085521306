// One report's plain tables (tidy CSV, the summary, the ratios of two), and
// the helpers every text view shares. Views.h chooses between these and the
// tables of several runs.
#pragma once

#include "report/read/ReportFile.h"

#include <optional>
#include <string>
#include <vector>

// Elapsed(N) / (N x Elapsed(1)): 1 when the lock serialised the work at no
// extra cost. None when either cell is missing or Elapsed(1) is 0.
std::optional<double> ContentionFactor(const ReportRow& Row, int NumThread);

// B / A for one cell; none when either is missing or 0 ms.
std::optional<double> CellRatio(const ReportRow* A, const ReportRow* B, int NumThread);

// None for an empty list.
std::optional<double> GeometricMean(const std::vector<double>& Values);

// One number through a printf pattern with a single double.
std::string FormatNumber(const char* Pattern, double Value);

// "1 run", "2 runs": Count and Noun, plural unless Count is 1.
std::string Plural(std::size_t Count, const char* Noun);

// Right-aligned in Width columns, and never run into the cell before it.
std::string PadLeft(const std::string& Text, std::size_t Width);

std::string RunCsv(const Report& Parsed);
std::string RunSummary(const Report& Parsed);
std::string RunComparison(const Report& A, const std::string& NameA, const Report& B,
                          const std::string& NameB);
