/*
 * Writes, reads and applies the finish file: for each measurement of a report, the report line it
 * sits on, its length in nanoseconds and each worker's end, with worker resource usage in the
 * second form. FormatFinishFile picks the header from whether usage is present. ParseFinishFile
 * accepts either header and checks every count, order and range. CellFairness ties a parsed file
 * to its report through the report's SHA-256 and the lines MeasurementLines finds, then stores
 * FairnessOf each measurement, with its usage, by cell.
 */
#include "report/recording/FinishFile.h"

#include "report/basics/Sha256.h"

#include <cmath>
#include <cstdio>

const char* const FinishFileHeader = "lockbench finish 2";

namespace {

// Before record observed resource usage.
const char* const FirstFinishFileHeader = "lockbench finish 1";

} // namespace

namespace {

std::vector<std::string> Lines(const std::string& Bytes) {
  std::vector<std::string> Result;
  std::size_t Start = 0;
  while (Start < Bytes.size()) {
    std::size_t End = Bytes.find('\n', Start);
    if (End == std::string::npos)
      End = Bytes.size();
    // Written with LF; a checkout may have made it CR LF.
    const std::size_t Length = End - Start - (End > Start && Bytes[End - 1] == '\r');
    Result.push_back(Bytes.substr(Start, Length));
    Start = End + 1;
  }
  return Result;
}

// A decimal count as FormatFinishFile writes it: digits, no sign, no leading
// zero, small enough to hold.
bool Count(const std::string& Text, std::uint64_t* Value) {
  // Nineteen digits always fit in 64 bits, and refusing a leading zero except in "0" gives each
  // value one spelling.
  if (Text.empty() || Text.size() > 19 ||
      Text.find_first_not_of("0123456789") != std::string::npos ||
      (Text.size() > 1 && Text[0] == '0'))
    return false;
  *Value = 0;
  for (const char Digit : Text)
    *Value = *Value * 10 + static_cast<std::uint64_t>(Digit - '0');
  return true;
}

// Each single space splits, so doubled, leading or trailing spaces yield empty words, which Count
// then refuses.
std::vector<std::string> Words(const std::string& Line) {
  std::vector<std::string> Result;
  std::size_t Start = 0;
  for (;;) {
    const std::size_t Space = Line.find(' ', Start);
    Result.push_back(Line.substr(Start, Space - Start));
    if (Space == std::string::npos)
      return Result;
    Start = Space + 1;
  }
}

// Workers a measurement may list: lockbench's eight and room to spare.
constexpr std::size_t MostWorkers = 64;

} // namespace

std::string FormatFinishFile(const FinishTimes& Times) {
  // Usage on every line, or its absence said; a file of times alone, with
  // nothing said of usage, is of the first form.
  bool EveryUsage = !Times.Measurements.empty();
  // Usage counts as present only when there is at least one measurement and every one carries it;
  // an empty list or one lacking measurement drops it from all lines.
  for (const FinishMeasurement& Measurement : Times.Measurements)
    EveryUsage = EveryUsage && Measurement.Usage.has_value();
  const bool WithUsage = Times.UsageMissing.empty() && EveryUsage;
  // The second header is used when usage is written or when either missing reason is given; a
  // plain list of times, or an empty one, gets the first.
  std::string Text = std::string(WithUsage || !Times.Missing.empty() || !Times.UsageMissing.empty()
                                     ? FinishFileHeader
                                     : FirstFinishFileHeader) +
                     "\n";
  // With the times missing, nothing else follows: no digest and no measurement lines.
  if (!Times.Missing.empty())
    return Text + "missing: " + Times.Missing + "\n";
  Text += "report sha256 " + Times.ReportDigest + "\n";
  if (!Times.UsageMissing.empty())
    Text += "usage missing: " + Times.UsageMissing + "\n";
  for (const FinishMeasurement& Measurement : Times.Measurements) {
    Text += std::to_string(Measurement.Line) + " " + std::to_string(Measurement.Length);
    for (const std::uint64_t Finish : Measurement.Finishes)
      Text += " " + std::to_string(Finish);
    if (WithUsage)
      Text += " usage " + std::to_string(Measurement.Usage->Voluntary) + " " +
              std::to_string(Measurement.Usage->Involuntary) + " " +
              std::to_string(Measurement.Usage->UserMicros) + " " +
              std::to_string(Measurement.Usage->SystemMicros);
    Text += "\n";
  }
  return Text;
}

bool ParseFinishFile(const std::string& Bytes, FinishTimes* Times, std::string* Why) {
  *Times = FinishTimes{};
  const std::vector<std::string> All = Lines(Bytes);
  // Either header is accepted; UsageObserved records which one, and only the second allows usage
  // fields or a "usage missing:" line.
  if (All.empty() || (All[0] != FinishFileHeader && All[0] != FirstFinishFileHeader)) {
    *Why = "does not begin with '" + std::string(FinishFileHeader) + "'";
    return false;
  }
  Times->UsageObserved = All[0] == FinishFileHeader;
  // Checked before the missing form, so every accepted file ends in LF.
  if (Bytes.back() != '\n') {
    *Why = "cut short: its last line is not ended";
    return false;
  }
  // The reason must be nonempty: "missing: " alone falls through to the digest check and fails
  // there.
  if (All.size() == 2 && All[1].rfind("missing: ", 0) == 0 && All[1].size() > 9) {
    Times->Missing = All[1].substr(9);
    return true;
  }
  const std::string Digest = All.size() > 1 ? All[1] : "";
  if (Digest.rfind("report sha256 ", 0) != 0 || Digest.size() != 14 + 64 ||
      Digest.find_first_not_of("0123456789abcdef", 14) != std::string::npos) {
    *Why = "line 2 is neither 'missing: why' nor 'report sha256 <64 hexadecimal digits>'";
    return false;
  }
  Times->ReportDigest = Digest.substr(14);
  std::size_t First = 2;
  if (Times->UsageObserved && All.size() > 2 && All[2].rfind("usage missing: ", 0) == 0 &&
      All[2].size() > 15) {
    Times->UsageMissing = All[2].substr(15);
    First = 3;
  }
  // Usage on every measurement's line, or on none where it is missing.
  const bool WithUsage = Times->UsageObserved && Times->UsageMissing.empty();
  for (std::size_t Index = First; Index < All.size(); ++Index) {
    std::vector<std::string> Fields = Words(All[Index]);
    FinishMeasurement Measurement;
    if (WithUsage) {
      WorkerUsage Used;
      // Usage is the last five fields, "usage" and four counts, which are cut off before the rest
      // is read as in the first form: "5 1000 400 900 usage 2 0 30 10" leaves "5 1000 400 900".
      const std::size_t Mark = Fields.size() >= 5 ? Fields.size() - 5 : 0;
      if (Fields.size() < 5 || Fields[Mark] != "usage" ||
          !Count(Fields[Mark + 1], &Used.Voluntary) ||
          !Count(Fields[Mark + 2], &Used.Involuntary) ||
          !Count(Fields[Mark + 3], &Used.UserMicros) ||
          !Count(Fields[Mark + 4], &Used.SystemMicros)) {
        *Why = "line " + std::to_string(Index + 1) +
               " does not end in 'usage <voluntary> <involuntary> <user us> <system us>'";
        return false;
      }
      Measurement.Usage = Used;
      Fields.resize(Mark);
    }
    std::uint64_t Line = 0;
    // A measurement needs its report line (from 1, strictly rising), its length, and between one
    // and MostWorkers ends.
    bool Good = Fields.size() >= 3 && Fields.size() <= MostWorkers + 2 && Count(Fields[0], &Line) &&
                Line >= 1 && Count(Fields[1], &Measurement.Length) &&
                (Times->Measurements.empty() || Line > Times->Measurements.back().Line);
    for (std::size_t Field = 2; Good && Field < Fields.size(); ++Field) {
      std::uint64_t Finish = 0;
      // Each end lies in 1..Length and the ends run earliest first: with length 1000, "400 900"
      // passes and "900 400" fails.
      Good = Count(Fields[Field], &Finish) && Finish > 0 && Finish <= Measurement.Length &&
             (Measurement.Finishes.empty() || Finish >= Measurement.Finishes.back());
      Measurement.Finishes.push_back(Finish);
    }
    if (!Good) {
      *Why = "line " + std::to_string(Index + 1) +
             " is not '<report line> <nanoseconds> <each worker's end>...', a line after the "
             "one before, each end in its measurement, earliest first";
      return false;
    }
    Measurement.Line = static_cast<unsigned long>(Line);
    Times->Measurements.push_back(std::move(Measurement));
  }
  return true;
}

Fairness FairnessOf(const FinishMeasurement& Measurement) {
  Fairness Result;
  // With fewer than two ends or a zero length, a default Fairness is returned.
  if (Measurement.Finishes.size() < 2 || Measurement.Length == 0)
    return Result;
  const double Length = static_cast<double>(Measurement.Length);
  // FullContention is the share of the measurement before the first worker ended; Contending is
  // the mean end over the length. Length 1000 with ends 400 and 900 gives 0.4 and 0.65.
  Result.FullContention = static_cast<double>(Measurement.Finishes.front()) / Length;
  double Sum = 0;
  for (const std::uint64_t Finish : Measurement.Finishes)
    Sum += static_cast<double>(Finish);
  Result.Contending = Sum / (static_cast<double>(Measurement.Finishes.size()) * Length);
  return Result;
}

// Line numbers count from 1 to match the finish file's. Lines before the first BufferSize= heading
// belong to no row and are skipped, and each heading starts the next row, from 0.
std::vector<MeasurementLine> MeasurementLines(const std::string& ReportBytes) {
  std::vector<MeasurementLine> Result;
  long Row = -1;
  const std::vector<std::string> Report = Lines(ReportBytes);
  for (std::size_t Index = 0; Index < Report.size(); ++Index) {
    const std::string& Text = Report[Index];
    if (Text.rfind("BufferSize=", 0) == 0) {
      ++Row;
      continue;
    }
    int NumThread = 0;
    if (Row >= 0 && std::sscanf(Text.c_str(), "NumThread=%d\t", &NumThread) == 1 && NumThread >= 1)
      Result.push_back({static_cast<unsigned long>(Index + 1), NumThread, Row});
  }
  return Result;
}

bool CellFairness(const std::string& ReportBytes, const FinishTimes& Times, std::size_t Cells,
                  std::size_t ThreadsPerRow, std::vector<Fairness>* Result, std::string* Why) {
  const double Unknown = std::nan("");
  Result->assign(Cells, Fairness{Unknown, Unknown, std::nullopt});
  // The digest is checked first, so a file made for another report is refused before any line is
  // compared.
  if (!TextDigestMatches(Times.ReportDigest, ReportBytes)) {
    *Why = "it was made for another report (the report's SHA-256 is not the one it names)";
    return false;
  }
  // record writes a line for every measurement of the report: a file
  // without one was cut or edited, and the cells it lacks would go empty.
  const std::vector<MeasurementLine> Report = MeasurementLines(ReportBytes);
  // The report's measurement lines and the file's lines are walked in step. A file line with a
  // larger number means a report measurement was skipped, and a different line number or worker
  // count means a mismatch.
  for (std::size_t Next = 0; Next < Report.size(); ++Next) {
    if (Next == Times.Measurements.size() || Times.Measurements[Next].Line > Report[Next].Line) {
      *Why = "it has no line for report line " + std::to_string(Report[Next].Line) +
             ", a measurement: cut short or edited";
      return false;
    }
    const FinishMeasurement& Measurement = Times.Measurements[Next];
    if (Report[Next].Line != Measurement.Line ||
        static_cast<std::size_t>(Report[Next].NumThread) != Measurement.Finishes.size()) {
      *Why = "its line for report line " + std::to_string(Measurement.Line) +
             " is not a measurement of the report with " +
             std::to_string(Measurement.Finishes.size()) + " workers";
      return false;
    }
    const MeasurementLine& Line = Report[Next];
    const std::size_t Cell = static_cast<std::size_t>(Line.Row) * ThreadsPerRow +
                             static_cast<std::size_t>(Line.NumThread - 1);
    // A measurement whose worker count exceeds ThreadsPerRow, or whose cell lies past Cells,
    // passes the checks but stays NaN.
    if (static_cast<std::size_t>(Line.NumThread) <= ThreadsPerRow && Cell < Cells) {
      (*Result)[Cell] = FairnessOf(Measurement);
      (*Result)[Cell].Usage = Measurement.Usage;
    }
  }
  // File lines beyond the report's measurements name lines that are not measurements, and the
  // first of them is the one reported.
  if (Times.Measurements.size() > Report.size()) {
    *Why = "its line for report line " + std::to_string(Times.Measurements[Report.size()].Line) +
           " is not a measurement of the report";
    return false;
  }
  return true;
}
