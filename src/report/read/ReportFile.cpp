#include "report/read/ReportFile.h"

#include "common/Schedule.h"

#include <cstdio>
#include <limits>

namespace {

// Strips Prefix from Text; false when Text does not start with it.
bool Consume(std::string_view& Text, std::string_view Prefix) {
  if (Text.substr(0, Prefix.size()) != Prefix)
    return false;
  Text.remove_prefix(Prefix.size());
  return true;
}

enum class NumberStatus { Ok, Missing, TooLarge, LeadingZero };

bool IsDigit(char Character) {
  return Character >= '0' && Character <= '9';
}

// Leading decimal digits of Text, at most Limit; consumes them. lockbench
// writes no sign and no leading zero.
NumberStatus ConsumeNumber(std::string_view& Text, std::uint64_t Limit, std::uint64_t* Value) {
  if (Text.size() > 1 && Text[0] == '0' && IsDigit(Text[1]))
    return NumberStatus::LeadingZero;
  std::size_t Length = 0;
  std::uint64_t Result = 0;
  while (Length < Text.size() && IsDigit(Text[Length])) {
    Result = Result * 10 + static_cast<std::uint64_t>(Text[Length] - '0');
    if (Result > Limit)
      return NumberStatus::TooLarge;
    ++Length;
  }
  if (Length == 0)
    return NumberStatus::Missing;
  Text.remove_prefix(Length);
  *Value = Result;
  return NumberStatus::Ok;
}

const char* const LeadingZeroError = "a number with a leading zero, which lockbench never writes";

constexpr std::uint64_t Int32Limit = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t Uint32Limit = std::numeric_limits<std::uint32_t>::max();

// A line of the form Prefix<number>Suffix, number at most Limit.
NumberStatus MatchLine(std::string_view Line, std::string_view Prefix, std::uint64_t Limit,
                       std::string_view Suffix, std::uint64_t* Value) {
  if (!Consume(Line, Prefix))
    return NumberStatus::Missing;
  const NumberStatus Status = ConsumeNumber(Line, Limit, Value);
  if (Status != NumberStatus::Ok)
    return Status;
  return Line == Suffix ? NumberStatus::Ok : NumberStatus::Missing;
}

struct MeasurementLine {
  std::uint64_t NumThread;
  std::uint64_t Elapsed;
};

NumberStatus MatchMeasurement(std::string_view Line, MeasurementLine* Result) {
  if (!Consume(Line, "NumThread="))
    return NumberStatus::Missing;
  NumberStatus Status = ConsumeNumber(Line, Int32Limit, &Result->NumThread);
  if (Status != NumberStatus::Ok)
    return Status;
  if (!Consume(Line, "\tElapsed\t"))
    return NumberStatus::Missing;
  Status = ConsumeNumber(Line, Uint32Limit, &Result->Elapsed);
  if (Status != NumberStatus::Ok)
    return Status;
  return Line == "\tmsec" ? NumberStatus::Ok : NumberStatus::Missing;
}

// Text is a beginning of Pattern, in which each '%' stands for a number as
// lockbench writes it.
bool IsStartOf(std::string_view Text, std::string_view Pattern) {
  std::size_t Position = 0;
  for (const char Expected : Pattern) {
    if (Position == Text.size())
      return true;
    if (Expected != '%') {
      if (Text[Position++] != Expected)
        return false;
      continue;
    }
    if (!IsDigit(Text[Position]))
      return false;
    if (Text[Position++] == '0')
      continue; // a zero is the whole number
    while (Position < Text.size() && IsDigit(Text[Position]))
      ++Position;
  }
  return Position == Text.size();
}

class Reader {
public:
  ParseResult Result;

  // A row has its header but not yet all its measurements.
  bool RowOpen() const {
    const auto& Rows = Result.Parsed.Rows;
    return !Rows.empty() && Rows.back().Elapsed.size() < MaxThreads;
  }

  // What a run writes next, given what has been read so far.
  std::string Expected() const {
    const auto& Rows = Result.Parsed.Rows;
    if (RowOpen())
      return "\"NumThread=" + std::to_string(Rows.back().Elapsed.size() + 1) +
             "\\tElapsed\\t<milliseconds>\\tmsec\" or \"Thread #<position> creation failed\"";
    if (Rows.size() < ScheduleRows)
      return "\"BufferSize=" + std::to_string(ScheduleBufferSizes[Rows.size()]) + "\"";
    return "the end of the report";
  }

  bool Fail(int Line, const std::string& Message) {
    Result.Line = Line;
    Result.Error = Message;
    return false;
  }

  // Whether a last line without its end can be the beginning of what a run
  // writes next: a cut-off report, not garbage after one.
  bool IsStartOfNextLine(std::string_view Partial, bool LineEndKnown) const {
    const auto& Rows = Result.Parsed.Rows;
    const std::string LineEnd = !LineEndKnown || Result.Parsed.CrLf ? "\r" : "";
    if (RowOpen())
      return IsStartOf(Partial, "NumThread=" + std::to_string(Rows.back().Elapsed.size() + 1) +
                                    "\tElapsed\t%\tmsec" + LineEnd) ||
             IsStartOf(Partial, "Thread #% creation failed" + LineEnd);
    return Rows.size() < ScheduleRows &&
           IsStartOf(Partial,
                     "BufferSize=" + std::to_string(ScheduleBufferSizes[Rows.size()]) + LineEnd);
  }

  bool AllMeasured() const {
    return Result.Parsed.Rows.size() == ScheduleRows && !RowOpen();
  }

  // Where the run stopped: the first measurement the report does not hold.
  // Only for a report that is not AllMeasured().
  std::string Position() const {
    const auto& Rows = Result.Parsed.Rows;
    if (Rows.empty())
      return "before the first row";
    if (RowOpen())
      return "at BufferSize=" + std::to_string(Rows.back().BufferSize) +
             ", NumThread=" + std::to_string(Rows.back().Elapsed.size() + 1);
    return "before BufferSize=" + std::to_string(ScheduleBufferSizes[Rows.size()]);
  }

  // A "BufferSize=<n>" line: a row's header, only after a complete row and
  // never after the last, for the schedule's next size.
  bool ReadHeader(int Number, std::uint64_t Value) {
    auto& Rows = Result.Parsed.Rows;
    if (RowOpen() || Rows.size() == ScheduleRows)
      return Fail(Number, "expected " + Expected());
    const std::size_t Row = Rows.size();
    bool InSchedule = false;
    for (std::int32_t Size : ScheduleBufferSizes)
      InSchedule = InSchedule || Size == static_cast<std::int32_t>(Value);
    if (!InSchedule)
      return Fail(Number, "BufferSize=" + std::to_string(Value) + " is not in the schedule");
    if (static_cast<std::int32_t>(Value) != ScheduleBufferSizes[Row])
      return Fail(Number, "BufferSize=" + std::to_string(Value) +
                              " out of schedule order: expected \"BufferSize=" +
                              std::to_string(ScheduleBufferSizes[Row]) + "\"");
    Rows.push_back({ScheduleBufferSizes[Row], SchedulePassCounts[Row], {}});
    return true;
  }

  // A measurement: the open row's next thread count.
  bool ReadMeasurement(int Number, const MeasurementLine& Measurement) {
    auto& Rows = Result.Parsed.Rows;
    if (Rows.empty())
      return Fail(Number, "measurement before any \"BufferSize=\" header");
    if (Measurement.NumThread < 1 || Measurement.NumThread > MaxThreads)
      return Fail(Number, "NumThread=" + std::to_string(Measurement.NumThread) + " outside 1.." +
                              std::to_string(MaxThreads));
    if (!RowOpen() || Measurement.NumThread != Rows.back().Elapsed.size() + 1)
      return Fail(Number, "NumThread=" + std::to_string(Measurement.NumThread) +
                              " out of order: expected " + Expected());
    Rows.back().Elapsed.push_back(static_cast<std::uint32_t>(Measurement.Elapsed));
    return true;
  }

  // "Thread #<n> creation failed": the run's last line, inside an open row,
  // for a thread the measurement under way had.
  bool ReadCreationFailure(int Number, std::uint64_t Value) {
    if (!RowOpen())
      return Fail(Number, "expected " + Expected());
    const std::size_t NumThread = Result.Parsed.Rows.back().Elapsed.size() + 1;
    if (Value >= NumThread)
      return Fail(Number, "thread #" + std::to_string(Value) + " cannot fail in a measurement of " +
                              std::to_string(NumThread) + " threads");
    Result.Parsed.FailedThread = static_cast<std::int32_t>(Value);
    Result.Parsed.Stopped = "incomplete run: stopped " + Position() + " (line " +
                            std::to_string(Number) + ": thread #" + std::to_string(Value) +
                            " could not be created)";
    return true;
  }

  bool ReadLine(int Number, std::string_view Line) {
    std::uint64_t Value = 0;
    NumberStatus Status = MatchLine(Line, "BufferSize=", Int32Limit, "", &Value);
    if (Status == NumberStatus::LeadingZero)
      return Fail(Number, LeadingZeroError);
    if (Status == NumberStatus::TooLarge)
      return Fail(Number, "BufferSize does not fit a 32-bit signed integer");
    if (Status == NumberStatus::Ok)
      return ReadHeader(Number, Value);

    MeasurementLine Measurement{};
    Status = MatchMeasurement(Line, &Measurement);
    if (Status == NumberStatus::LeadingZero)
      return Fail(Number, LeadingZeroError);
    if (Status == NumberStatus::TooLarge)
      return Fail(Number, "a number that does not fit: NumThread must fit 32 bits signed, Elapsed "
                          "32 bits unsigned");
    if (Status == NumberStatus::Ok)
      return ReadMeasurement(Number, Measurement);

    Status = MatchLine(Line, "Thread #", Int32Limit, " creation failed", &Value);
    if (Status == NumberStatus::LeadingZero)
      return Fail(Number, LeadingZeroError);
    if (Status == NumberStatus::TooLarge)
      return Fail(Number, "thread position does not fit a 32-bit signed integer");
    if (Status == NumberStatus::Ok)
      return ReadCreationFailure(Number, Value);
    return Fail(Number, "expected " + Expected());
  }
};

} // namespace

ParseResult ParseReport(std::string_view Text) {
  Reader State;
  Report& Parsed = State.Result.Parsed;
  int Number = 0;
  bool Ok = true;
  bool LineEndKnown = false; // from the first complete line on
  while (Ok && !Text.empty()) {
    ++Number;
    if (Parsed.FailedThread >= 0) {
      Ok = State.Fail(Number, "nothing may follow the creation failure line");
      break;
    }
    const std::size_t End = Text.find('\n');
    if (End == std::string_view::npos) {
      // A line without its end was being written when the run was cut off;
      // even its number may be short, so it is not used. After the last
      // measurement a run writes nothing more, not even part of a line.
      if (State.AllMeasured() || !State.IsStartOfNextLine(Text, LineEndKnown)) {
        Ok = State.Fail(Number, "expected " + State.Expected() +
                                    (State.AllMeasured() ? "" : ", or the start of it"));
        break;
      }
      Parsed.Stopped = "incomplete run: stopped " + State.Position() + " (line " +
                       std::to_string(Number) + " is cut off)";
      break;
    }
    std::string_view Line = Text.substr(0, End);
    Text.remove_prefix(End + 1);
    const bool CrLf = !Line.empty() && Line.back() == '\r';
    if (!LineEndKnown) {
      Parsed.CrLf = CrLf;
      LineEndKnown = true;
    } else if (CrLf != Parsed.CrLf) {
      Ok = State.Fail(Number, Parsed.CrLf ? "LF line end in a report whose lines end in CR LF"
                                          : "CR LF line end in a report whose lines end in LF");
      break;
    }
    if (CrLf)
      Line.remove_suffix(1);
    if (Line.find('\r') != std::string_view::npos) {
      Ok = State.Fail(Number, "carriage return inside the line");
      break;
    }
    Ok = State.ReadLine(Number, Line);
  }
  if (Ok && Number == 0)
    Ok = State.Fail(1, "empty report: expected " + State.Expected());
  else if (Ok && Parsed.Rows.empty())
    Ok = State.Fail(Number, "expected " + State.Expected());
  if (!Ok)
    return State.Result;

  Parsed.Complete = Parsed.Stopped.empty() && State.AllMeasured();
  if (!Parsed.Complete && Parsed.Stopped.empty())
    Parsed.Stopped = "incomplete run: stopped " + State.Position() +
                     " (the report ends after line " + std::to_string(Number) + ")";
  State.Result.Ok = true;
  return State.Result;
}

ParseResult ReadReportBytes(std::string_view Bytes) {
  enum class Form { Ascii, Utf16Le, Utf16Be };
  Form Encoding = Form::Ascii;
  if (Consume(Bytes, "\xEF\xBB\xBF")) {
    // UTF-8 without any non-ASCII character is ASCII.
  } else if (Consume(Bytes, "\xFF\xFE")) {
    Encoding = Form::Utf16Le;
  } else if (Consume(Bytes, "\xFE\xFF")) {
    Encoding = Form::Utf16Be;
  }

  ParseResult Failed;
  std::string Text;
  int Line = 1;
  char Reason[160];
  if (Encoding == Form::Ascii) {
    for (const char Byte : Bytes) {
      if (static_cast<unsigned char>(Byte) >= 0x80) {
        std::snprintf(Reason, sizeof Reason,
                      "byte 0x%02X is not ASCII: lockbench writes ASCII only (UTF-8 and UTF-16 "
                      "with a byte-order mark are read too)",
                      static_cast<unsigned>(static_cast<unsigned char>(Byte)));
        Failed.Line = Line;
        Failed.Error = Reason;
        return Failed;
      }
      Line += Byte == '\n';
    }
    return ParseReport(Bytes);
  }
  // A file cut off inside a character loses that character, as a cut line
  // loses its end.
  Text.reserve(Bytes.size() / 2);
  for (std::size_t Index = 0; Index + 1 < Bytes.size(); Index += 2) {
    const auto First = static_cast<unsigned char>(Bytes[Index]);
    const auto Second = static_cast<unsigned char>(Bytes[Index + 1]);
    const unsigned Unit = Encoding == Form::Utf16Le ? First | Second << 8 : First << 8 | Second;
    if (Unit >= 0x80) {
      std::snprintf(Reason, sizeof Reason,
                    "character U+%04X is not ASCII: lockbench writes ASCII only (this file is "
                    "%s, by its byte-order mark)",
                    Unit, Encoding == Form::Utf16Le ? "UTF-16LE" : "UTF-16BE");
      Failed.Line = Line;
      Failed.Error = Reason;
      return Failed;
    }
    Line += Unit == '\n';
    Text += static_cast<char>(Unit);
  }
  return ParseReport(Text);
}
