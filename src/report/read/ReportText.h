// A report's text read for a sample, with a word on standard error, named,
// for what cannot be read.
#pragma once

#include "report/read/ReportFile.h"

#include <string>

// Why a report file past ReportSizeLimit is not read.
extern const std::string TooLarge;

// "lockbench-report: NAME: PROBLEM" on standard error, printable.
void Complain(const std::string& Name, const std::string& Problem);

// Bytes as a report named Name; false, said, when they are not one (a
// program named where a report belongs is told as such).
bool ReadReportText(const std::string& Bytes, const std::string& Name, Report* Parsed);

// Bytes read up to one past the size limit, as a report.
bool ReadBoundedReport(const std::string& Bytes, const std::string& Name, Report* Parsed);
