// run-N.finish: when each worker of each measurement ended, as record
// observed it from outside the run, kept beside its report. The first line is
// "lockbench finish 2"; then either "missing: why", or "report sha256 HEX"
// (the report they were observed with, so that they are never read as
// another's), "usage missing: why" where the workers' resource usage could
// not be read, and a line per measurement: the number of its line in the
// report, the nanoseconds from the gate opening to the clock stopping, each
// worker's end in nanoseconds from the gate opening, earliest first, and
// then, unless usage is missing, "usage" and the workers' summed voluntary
// and involuntary context switches, user and system microseconds. A file of
// "lockbench finish 1", from before usage was observed, has no usage at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern const char* const FinishFileHeader;

// A measurement's workers' resource usage over their routines, summed, as
// each read its own at its end, after its last pass.
struct WorkerUsage {
  std::uint64_t Voluntary = 0;   // switches while waiting in the kernel: sleeps
  std::uint64_t Involuntary = 0; // switches made to give way, a yield that did among them
  std::uint64_t UserMicros = 0, SystemMicros = 0;
};

struct FinishMeasurement {
  unsigned long Line = 0; // in the report, from 1
  std::uint64_t Length = 0;
  std::vector<std::uint64_t> Finishes; // ascending, each at most Length
  std::optional<WorkerUsage> Usage;    // none where it was not read
};

struct FinishTimes {
  std::string ReportDigest; // SHA-256, lowercase hexadecimal
  std::vector<FinishMeasurement> Measurements;
  std::string Missing; // why there are none
  // Whether record observed resource usage (a file from before it did says
  // nothing of it), and why none was read, if it was not.
  bool UsageObserved = true;
  std::string UsageMissing;
};

std::string FormatFinishFile(const FinishTimes& Times);

// False, with why, for anything FormatFinishFile would not have written.
bool ParseFinishFile(const std::string& Bytes, FinishTimes* Times, std::string* Why);

// How fairly one measurement's workers shared the lock; both figures 0
// (none) with one worker, who shares it with nobody.
struct Fairness {
  // The first worker's end over the measurement's time: the share of the
  // measurement during which every worker contended (1: all to the end, 1/N
  // when they finished one after another).
  double FullContention = 0;
  // The workers' mean share of the measurement spent contending, the sum of
  // their ends over N times its time: 1 when all contended to the end,
  // (N+1)/(2N) when they finished one after another, the least a lock can
  // give workers that all make the same passes.
  double Contending = 0;
  // The workers' resource usage over the measurement, where it was observed;
  // with one worker too.
  std::optional<WorkerUsage> Usage;
};

Fairness FairnessOf(const FinishMeasurement& Measurement);

// The measurement lines of a report: each one's line number (from 1) and
// thread count, in order; lines that are not measurements are skipped.
struct MeasurementLine {
  unsigned long Line = 0;
  int NumThread = 0;
  long Row = -1; // counted by the headers before it, from 0
};
std::vector<MeasurementLine> MeasurementLines(const std::string& ReportBytes);

// Each cell's fairness (row, then thread count, as the report gives them),
// NaN where the file has none; false, with why, when the file was made for
// another report, or a line of it is not a measurement of the report with
// as many workers as it lists.
bool CellFairness(const std::string& ReportBytes, const FinishTimes& Times, std::size_t Cells,
                  std::size_t ThreadsPerRow, std::vector<Fairness>* Result, std::string* Why);
