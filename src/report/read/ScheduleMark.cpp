/*
 * Finds and reads the schedule mark in a lockbench build's file. FindScheduleMark looks for each
 * place the mark's start occurs in the image, takes the text from there to the next NUL byte, and
 * keeps it only if ParseSchedule reads it as rows and every other occurrence holds the same text.
 * ParseSchedule splits the text on single spaces into "BUFFERxPASSES" rows of positive counts and
 * refuses anything else whole.
 */
#include "report/read/ScheduleMark.h"

#include "common/Schedule.h"

#include <charconv>

namespace {

// Put together at run time, so that the report tool's own file, which the
// search may be given, holds no bare start of a mark.
std::string MarkStart() {
  return std::string("lockbench") + " schedule: ";
}

// Empty text and a leading '0' are refused, so "0" and "0256" both fail. The rest must be all of
// Text, read by from_chars as a positive int32; a count too large for int32 gives an error, not a
// wrapped value.
bool ReadCount(std::string_view Text, std::int32_t* Value) {
  if (Text.empty() || Text[0] == '0')
    return false;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), *Value);
  return Error == std::errc() && End == Text.data() + Text.size() && *Value > 0;
}

} // namespace

const char NoScheduleMark[] =
    "unknown: the program's file holds no schedule mark (a build older than marks, or not "
    "lockbench): its pass counts are guessed from timings";

bool ParseSchedule(const std::string& Text, ScheduleTable* Rows) {
  ScheduleTable Read;
  std::size_t Start = 0;
  // The loop runs while Start <= size, so empty text gives one empty row and is refused. A
  // trailing or doubled space also gives an empty row. "256x4000000 512x2000000" reads as two
  // rows.
  while (Start <= Text.size()) {
    std::size_t End = Text.find(' ', Start);
    if (End == std::string::npos)
      End = Text.size();
    const std::string_view Row = std::string_view(Text).substr(Start, End - Start);
    const std::size_t Times = Row.find('x');
    std::int32_t BufferSize = 0, PassCount = 0;
    // A row past ScheduleRows is refused as well as a malformed one, so a longer mark never reads
    // as a schedule.
    if (Times == std::string_view::npos || !ReadCount(Row.substr(0, Times), &BufferSize) ||
        !ReadCount(Row.substr(Times + 1), &PassCount) || Read.size() == ScheduleRows)
      return false;
    Read.emplace_back(BufferSize, PassCount);
    Start = End + 1;
  }
  *Rows = Read;
  return true;
}

std::string FindScheduleMark(std::string_view Image) {
  const std::string Start = MarkStart();
  std::string Found;
  for (std::size_t At = Image.find(Start); At != std::string_view::npos;
       At = Image.find(Start, At + 1)) {
    const std::size_t First = At + Start.size();
    const std::size_t End = Image.find('\0', First);
    // A mark start with no NUL after it cannot be cut out, and the whole search gives nothing.
    if (End == std::string_view::npos)
      return "";
    const std::string Rows(Image.substr(First, End - First));
    ScheduleTable Table;
    // A mark that does not parse, or one that differs from an earlier mark, makes the file's
    // schedule unknown rather than picking one.
    if (!ParseSchedule(Rows, &Table) || (!Found.empty() && Rows != Found))
      return "";
    Found = Rows;
  }
  return Found;
}
