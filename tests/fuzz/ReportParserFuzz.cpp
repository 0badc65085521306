// libFuzzer target: every input is either read as a report or rejected with
// a line and a reason; whatever is read is exactly what lockbench would have
// written, and can be shown by every view.
#include "report/read/ReportFile.h"
#include "report/views/Chart.h"
#include "report/views/Views.h"

#include "../report/FormatReport.h"

#include "common/Schedule.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The report, decoded as the reader decodes it; ParseReport's own input.
std::string_view WithoutByteOrderMark(std::string_view Bytes) {
  if (Bytes.substr(0, 3) == "\xEF\xBB\xBF")
    return Bytes.substr(3);
  return Bytes;
}

bool IsUtf16(std::string_view Bytes) {
  return Bytes.substr(0, 2) == "\xFF\xFE" || Bytes.substr(0, 2) == "\xFE\xFF";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  const ParseResult Result = ReadReportBytes(Bytes);
  if (!Result.Ok) {
    const auto Lines = static_cast<int>(std::count(Bytes.begin(), Bytes.end(), '\n'));
    if (Result.Line < 1 || Result.Line > Lines + 1 || Result.Error.empty())
      std::abort();
    return 0;
  }

  const Report& Parsed = Result.Parsed;
  if (Parsed.Rows.empty() || Parsed.Rows.size() > ScheduleRows ||
      Parsed.Complete != Parsed.Stopped.empty())
    std::abort();
  for (std::size_t Row = 0; Row < Parsed.Rows.size(); ++Row) {
    const ReportRow& Read = Parsed.Rows[Row];
    if (Read.BufferSize != ScheduleBufferSizes[Row] || Read.Elapsed.size() > MaxThreads ||
        (Row + 1 < Parsed.Rows.size() && Read.Elapsed.size() != MaxThreads))
      std::abort();
  }

  // Written back in lockbench's format, the report is the input up to where
  // it was cut: nothing was accepted that lockbench does not write.
  if (!IsUtf16(Bytes)) {
    const std::string_view Text = WithoutByteOrderMark(Bytes);
    const std::string Written = FormatReport(Parsed);
    if (Text.substr(0, Written.size()) != Written)
      std::abort();
    const std::string_view Rest = Text.substr(Written.size());
    if (Rest.find('\n') != std::string_view::npos ||
        (!Rest.empty() && (Parsed.Complete || Parsed.FailedThread >= 0)))
      std::abort();
  }

  const Sample One = SampleOf(Parsed, "a");
  FormatCsv(One);
  FormatSummary(One);
  FormatComparison(One, One, CompareSamples(One, One), false);
  ChartScript(One, ChartTerminal("chart.svg"));
  return 0;
}
