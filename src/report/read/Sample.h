// Several reports of the same build on the same machine, read as one sample:
// files, or a directory made by "lockbench-report record". A recording of
// several programs holds one such directory per program (1-NAME, 2-NAME, ...),
// each read with the machine's facts and notes of the whole.
#pragma once

#include "report/read/ReportFile.h"
#include "report/recording/FinishFile.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Sample {
  std::string Name;                  // as shown: the directory, or the file(s)
  std::vector<std::string> RunNames; // one per run, as shown
  std::vector<std::string> RunPaths; // one per run, as opened ("-": standard input)
  std::vector<Report> Runs;
  // Per run, the processor seconds record saw each measurement use, by cell
  // (row, then thread count), NaN where unknown; empty for a run recorded
  // without them (a report named alone, an older recording). CpuMissing
  // holds why a run's were not taken, or nothing.
  std::vector<std::vector<double>> Cpu;
  std::vector<std::string> CpuMissing;
  // Per run, how fairly each cell's workers shared the lock, from the finish
  // times record observed, by cell; empty for a run recorded without them.
  // FinishMissing holds why a run's were not observed, or nothing.
  std::vector<std::vector<Fairness>> Finish;
  std::vector<std::string> FinishMissing;
  // Per run, why the workers' resource usage (each cell's Fairness::Usage)
  // was not observed with the finish times, or nothing; nothing too for a
  // run recorded before it was observed, which has none.
  std::vector<std::string> UsageMissing;
  // From a recording's machine.txt ("key: value" lines), in file order.
  std::vector<std::pair<std::string, std::string>> Machine;
  // From a recording's runs.txt: one line per run on how it ended and how
  // quiet the machine was.
  std::vector<std::string> RunNotes;
  // Runs of a recording not read, each "run-<n>.txt: left out: why".
  std::vector<std::string> LeftOut;
  // The recording every run comes from (its directory, links resolved), and
  // the program's folder in it for a recording of several programs; both
  // empty when some run is a file named alone or the runs come from several
  // recordings.
  std::string Recording, ProgramFolder;
  // The schedule every run was made with, as record read it from the
  // program's mark ("256x4000000 512x2000000 ..."); empty when some run's is
  // not known (a report named alone, a recording older than marks): then
  // pass counts and whether runs are of one schedule are guessed from timings.
  std::string Schedule;
  // Set when reading failed because a recording holds no run to read yet
  // (none made, or every one left out): nothing to judge, rather than bad input.
  bool WithoutRuns = false;
};

// Adds Run of From, with what record kept beside it, to Into's runs.
void KeepRun(const Sample& From, std::size_t Run, Sample* Into);
// Runs as it is but without its runs and what record kept beside them, for
// KeepRun to fill.
Sample WithoutRuns(const Sample& Runs);

// Whether A and B are two programs of one recording, their runs taking turns:
// then the machine drifted alike for both, and only then does a difference
// belong to the programs alone.
bool RecordedTogether(const Sample& A, const Sample& B);

// A report does not name its schedule, so runs are told apart by the median
// of their rows' milliseconds with one thread, where nothing contends:
// lockbench's own schedule does over a billion increments a row (146 ms on
// this project's 2-vCPU machine), lockbench-trial's a 125th of that, and the
// test builds' far less. Two runs this many times apart or more (each taken
// as at least the clock's 1 ms) are of different schedules, whatever the
// machine's speed; run to run, even a busy machine moves them 2 or 3 times.
constexpr double ScheduleApart = 20;

// Whether medians First and Second (milliseconds) are of different schedules.
bool SchedulesApart(double First, double Second);

// Below this median over a sample's runs, they are read as lockbench-trial's
// runs (2 ms here, 6 ms on a busy machine), above it as lockbench's own (a
// machine would have to be five times faster than this one to go below).
constexpr double TrialLine = 25;

// A report does not name its schedule, so the reader gives every row
// lockbench's pass count; runs whose median is under TrialLine are read as
// lockbench-trial's, whose every row has a TrialDivisor-th of the passes.
void ReadAsTrial(Sample* Runs);

// The median milliseconds with one thread, where nothing contends for the
// lock, over the rows of the Count reports at Runs; none without such a cell.
// SchedulesApart tells two such medians of different schedules apart.
std::optional<double> UncontendedMedian(const Report* Runs, std::size_t Count);

// A sample of the one report Parsed, named Name, as if read alone.
Sample SampleOf(const Report& Parsed, const std::string& Name);

// The milliseconds of one cell in every run that holds it.
std::vector<double> CellValues(const Sample& Runs, std::size_t Row, int NumThread);

// The most rows any run holds.
std::size_t RowCount(const Sample& Runs);

// Reads Paths (files, '-', or recording directories) as one sample, refused
// when its runs are not all of one schedule: by the recordings' notes of
// their programs' marks where every run has one, else by timings. A
// recording's runs that failed, were cut short by an interrupt or wrote
// nothing are left out, each with a line on standard error; so are gaps in
// its numbering and names that only look like a run's. On failure says why on
// standard error and returns false. Names and facts are kept Printable.
bool ReadSample(const std::vector<std::string>& Paths, Sample* Result);

// A sample of one report from its bytes, read from the stream named Name
// ("-" as opened): as ReadSample reads standard input, errors said alike.
bool SampleOfBytes(const std::string& Bytes, const std::string& Path, Sample* Result);

// Whether some run is read twice among Samples: one file named twice, through
// a link, or on both sides of a comparison, or two files holding the same
// report figure for figure (a copy, or standard input fed a file also named),
// which two runs of lockbench's own schedule or the trial's never do. It would
// count as two runs, or a run of one side as the other's. Why names both.
bool RunReadTwice(const std::vector<const Sample*>& Samples, std::string* Why);

// Whether a run of Profile is also a run of one of Sides, by content: a noise
// profile must be runs apart from those it weighs. Why names both.
bool SharesRun(const Sample& Profile, const std::vector<const Sample*>& Sides, std::string* Why);

// That Runs' pass counts are a guess and which, for a view that shows them;
// empty when every run's schedule is known from its program's mark.
std::string ScheduleGuessed(const Sample& Runs);

// The value of the machine fact Key in Side's machine.txt; null when it has none.
const std::string* FindFact(const Sample& Side, const std::string& Key);
