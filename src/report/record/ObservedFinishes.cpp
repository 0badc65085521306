/*
 * Turns the finish-time observer's notes from a run into per-measurement worker finishes, matched
 * against the run's report. ReadNotes parses the notes into clock readings and thread ends, and
 * refuses them unless they end with a lone "done". MatchFinishes then pairs the readings two per
 * report measurement line as the gate opening and the close. It gives each thread end to the
 * measurement whose opening reading it follows, checks its time and the worker count, and sums the
 * workers' usage. Any mismatch gives a FinishTimes that holds only why.
 */
#include "report/record/ObservedFinishes.h"

#include "report/basics/Sha256.h"
#include "report/observer/FinishObserver.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>

namespace {

struct Ended {
  // After counts the clock readings taken before the thread ended. An even After of 2*i puts the
  // end inside measurement i, between its opening and closing reading.
  std::uint64_t After = 0, At = 0;  // after how many readings, when
  std::optional<WorkerUsage> Usage; // the thread's own, where it could be read
};

struct Notes {
  std::vector<std::uint64_t> Readings;
  std::vector<Ended> Ends;
};

FinishTimes Missing(const std::string& Why) {
  FinishTimes Times;
  Times.Missing = Why;
  return Times;
}

// Reads the observer's notes; false, with why, unless they are whole.
bool ReadNotes(const std::string& Observed, Notes* Seen, std::string* Why) {
  std::istringstream Lines(Observed);
  std::string Line;
  // The first line must be the observer's header. Empty notes are told apart from wrong ones.
  if (!std::getline(Lines, Line) || Line != LOCKBENCH_FINISH_OBSERVER_HEADER) {
    *Why = Observed.empty() ? "the run wrote no finish times: it did not load record's observer, "
                              "or did not exit normally"
                            : "the observer's notes do not begin as they should";
    return false;
  }
  while (std::getline(Lines, Line)) {
    std::istringstream Fields(Line);
    std::string Kind, Rest;
    std::uint64_t First = 0, Second = 0;
    Fields >> Kind;
    // A "done" is accepted only alone on its line and as the last bytes of the notes. A "done"
    // with more after it falls through to the final break and reads as damaged.
    if (Kind == "done" && !(Fields >> Rest) && Lines.peek() == EOF)
      return true;
    if (Kind == "overflow") {
      *Why = "the run made more threads or clock readings than the observer keeps";
      return false;
    }
    // "clock N" must have exactly one number; extra fields break out as damage.
    if (Kind == "clock" && (Fields >> First) && !(Fields >> Rest))
      Seen->Readings.push_back(First);
    else if (Kind == "end" && (Fields >> First >> Second)) {
      // Then nothing, or the thread's four usage counts.
      std::vector<std::string> More;
      while (Fields >> Rest)
        More.push_back(Rest);
      Ended End{First, Second, std::nullopt};
      std::uint64_t Counts[4] = {};
      // Usage is read only with exactly four extra fields of at most 19 digits each, which always
      // fits a uint64.
      bool Read = More.size() == 4;
      for (std::size_t Index = 0; Read && Index < 4; ++Index)
        Read = More[Index].find_first_not_of("0123456789") == std::string::npos &&
               More[Index].size() <= 19 && (std::istringstream(More[Index]) >> Counts[Index]);
      // Zero extra fields means the end has no usage. Any other count, or a bad field, is damage.
      if (!More.empty() && !Read)
        break;
      if (Read)
        End.Usage = WorkerUsage{Counts[0], Counts[1], Counts[2], Counts[3]};
      Seen->Ends.push_back(End);
    } else
      break;
  }
  *Why = "the observer's notes are damaged or cut short";
  return false;
}

} // namespace

FinishTimes MatchFinishes(const std::string& Observed, const std::string& ReportBytes) {
  Notes Seen;
  std::string Why;
  if (!ReadNotes(Observed, &Seen, &Why))
    return Missing(Why);
  const std::vector<MeasurementLine> Lines = MeasurementLines(ReportBytes);
  // The driver reads the clock twice a measurement: as the gate opens, and
  // once every worker has been joined.
  if (Seen.Readings.size() != 2 * Lines.size())
    return Missing("the observer saw " + std::to_string(Seen.Readings.size()) +
                   " clock readings for " + std::to_string(Lines.size()) +
                   " measurements, not two each: not lockbench's driver");
  FinishTimes Times;
  Times.ReportDigest = Sha256Hex(ReportBytes);
  // A worker whose usage could not be read leaves every measurement without:
  // a sum of some workers' would read as fewer switches.
  for (const Ended& End : Seen.Ends)
    if (!End.Usage)
      Times.UsageMissing = "a worker's resource usage could not be read";
  for (std::size_t Index = 0; Index < Lines.size(); ++Index) {
    const std::uint64_t Open = Seen.Readings[2 * Index], Close = Seen.Readings[2 * Index + 1];
    FinishMeasurement Measurement;
    Measurement.Line = Lines[Index].Line;
    // A close reading before the opening is taken as a length of 0 rather than wrapping the
    // unsigned difference.
    Measurement.Length = Close >= Open ? Close - Open : 0;
    if (Times.UsageMissing.empty())
      Measurement.Usage = WorkerUsage{};
    for (const Ended& End : Seen.Ends)
      if (End.After == 2 * Index) {
        // An end must fall after its gate opened and no later than the close. Finishes are then
        // offsets from the opening.
        if (End.At <= Open || End.At > Close)
          return Missing("a worker of report line " + std::to_string(Lines[Index].Line) +
                         " ended outside its measurement");
        Measurement.Finishes.push_back(End.At - Open);
        if (Measurement.Usage && End.Usage) {
          Measurement.Usage->Voluntary += End.Usage->Voluntary;
          Measurement.Usage->Involuntary += End.Usage->Involuntary;
          Measurement.Usage->UserMicros += End.Usage->UserMicros;
          Measurement.Usage->SystemMicros += End.Usage->SystemMicros;
        }
      }
    // Each measurement must have exactly as many ends as the report line's NumThread. Finishes are
    // then sorted ascending.
    if (Measurement.Finishes.size() != static_cast<std::size_t>(Lines[Index].NumThread))
      return Missing("the observer saw " + std::to_string(Measurement.Finishes.size()) +
                     " workers end in report line " + std::to_string(Lines[Index].Line) + ", not " +
                     std::to_string(Lines[Index].NumThread));
    std::sort(Measurement.Finishes.begin(), Measurement.Finishes.end());
    Times.Measurements.push_back(std::move(Measurement));
  }
  // Every thread started was a worker of some measurement.
  std::size_t Matched = 0;
  for (const FinishMeasurement& Measurement : Times.Measurements)
    Matched += Measurement.Finishes.size();
  // Ends whose After names no measurement's opening reading are counted here. Examples are an odd
  // After, or one past the last measurement.
  if (Matched != Seen.Ends.size())
    return Missing("the observer saw " + std::to_string(Seen.Ends.size() - Matched) +
                   " threads end that were no measurement's workers");
  // A report with no lines passes every check above with no readings and no ends, so it is refused
  // here.
  if (Times.Measurements.empty())
    return Missing("the report holds no measurement");
  return Times;
}
