// lockbench-report record: runs lockbench repeatedly and keeps every report
// with the facts a later comparison needs.
#pragma once

#include <string>
#include <vector>

extern const char* const RecordHelp;

// Arguments after "record". Returns the exit status.
int RunRecord(const std::vector<std::string>& Arguments);
