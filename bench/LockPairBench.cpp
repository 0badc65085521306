// The uncontended acquire and release of the lock this program was linked
// with, one program per lock, so that each lock's own cost stands beside the
// contention it shows in lockbench's runs.
#include "BenchCommon.h"

BENCHMARK(LockPair)->Name("LockPair/" LOCKBENCH_LOCK_NAME);

int main(int Count, char** Arguments) {
  return RunWithIdleThread(Count, Arguments);
}
