// A stand-in for lockbench.exe whose processor time is known: a whole report
// in the tiny schedule's shape, with the process working (by its own clock)
// 200 ms before the line of 1 thread and 600 ms before that of 3, and
// sleeping 300 ms before that of 2. What record takes of each cell then
// shows whether it follows the work and not the sleep.
#include "common/Schedule.h"

#include <windows.h>

#include <cstdio>

namespace {

double OwnCpuSeconds() {
  FILETIME Created, Exited, Kernel, User;
  if (!GetProcessTimes(GetCurrentProcess(), &Created, &Exited, &Kernel, &User)) {
    std::fprintf(stderr, "GetProcessTimes failed: %lu\n", GetLastError());
    ExitProcess(1);
  }
  const auto Ticks = [](const FILETIME& Time) {
    return static_cast<double>((static_cast<unsigned long long>(Time.dwHighDateTime) << 32) |
                               Time.dwLowDateTime);
  };
  return (Ticks(Kernel) + Ticks(User)) / 1e7;
}

void Work(double Seconds) {
  const double Until = OwnCpuSeconds() + Seconds;
  volatile unsigned long Spin = 0;
  while (OwnCpuSeconds() < Until)
    for (int Step = 0; Step < 10000; ++Step)
      Spin = Spin + 1;
}

// Each line flushed at once, as lockbench writes its report.
void Line(const char* Text) {
  if (std::fputs(Text, stdout) < 0 || std::fflush(stdout) != 0)
    ExitProcess(1);
}

} // namespace

int main() {
  for (int Row = 0; Row < ScheduleRows; ++Row) {
    char Text[64];
    std::snprintf(Text, sizeof Text, "BufferSize=%ld\n",
                  static_cast<long>(ScheduleBufferSizes[Row]));
    Line(Text);
    for (int NumThread = 1; NumThread <= MaxThreads; ++NumThread) {
      if (Row == 0 && NumThread == 1)
        Work(0.2);
      if (Row == 0 && NumThread == 2)
        Sleep(300);
      if (Row == 0 && NumThread == 3)
        Work(0.6);
      // Apart from the next line, so that record sees each arrive alone.
      if (Row == 0 && NumThread == 4)
        Sleep(200);
      std::snprintf(Text, sizeof Text, "NumThread=%d\tElapsed\t%d\tmsec\n", NumThread,
                    1000 + NumThread);
      Line(Text);
    }
  }
  return 0;
}
