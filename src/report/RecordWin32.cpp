// lockbench-report record on Windows: not built yet. The reports a user makes
// by hand are read the same way as a recording's.
#include "report/Record.h"

#include <cstdio>

const char* const RecordHelp =
    "usage: lockbench-report record -n N -o DIR [--lockbench PATH]\n"
    "Not available in the Windows build yet. Make the runs by hand and read them\n"
    "together, for example in cmd.exe:\n"
    "  for /l %i in (1,1,5) do lockbench.exe > run-%i.txt\n"
    "  lockbench-report summary run-1.txt run-2.txt run-3.txt run-4.txt run-5.txt\n";

int RunRecord(const std::vector<std::string>&) {
  std::fprintf(stderr, "lockbench-report: record is not available in the Windows build yet\n%s",
               RecordHelp);
  return 2;
}
