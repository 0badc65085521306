// summary of a run read from a pipe as lockbench writes it: each row is shown
// as soon as its last measurement arrives, not minutes later at the end.
#pragma once

#include <string>

// Reads standard input to its end, writing the summary's rows through Write
// as they complete and the rest at the end: the same text as the summary of
// the whole report, unless a late figure needed wider columns, when the
// whole table follows again. The exit status.
int SummariseAsItArrives(int (*Write)(const std::string& Text));
