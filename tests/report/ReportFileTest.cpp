/*
 * Checks that ParseReport and ReadReportBytes accept lockbench reports, reject malformed ones and
 * decode other encodings. Each table case is one input with the result it must give. An accepted
 * case states the rows read, the cells in the last row and the exact "incomplete run" message. A
 * rejected case states the 1-based line and the error text. ReportText fixtures make every cell
 * equal to 100 × (row + 1) + NumThread, so one test can check every value without tables of
 * numbers. A last test parses reports and writes them back through FormatReport, which must
 * reproduce the text byte for byte.
 */
#include "report/read/ReportFile.h"

#include "FormatReport.h"
#include "ReportFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One accepted input and the shape its parse must have.
struct ReadCase {
  const char* Name;
  std::string Text;
  std::size_t Rows;         // rows read
  std::size_t LastRowCells; // measurements in the last row read
  // Also decides Complete: the test expects Complete to be true exactly when this is empty.
  const char* Stopped;      // "" for a complete run
};

const ReadCase ReadCases[] = {
    {"Complete", CompleteReport, 9, 8, ""},
    {"CompleteWithCrLf", ReportText(ScheduleRows, 0, "\r\n"), 9, 8, ""},
    {"FailureLine", ReportText(2, 3) + "Thread #2 creation failed\n", 3, 3,
     "incomplete run: stopped at BufferSize=1024, NumThread=4 (line 23: thread #2 could not be "
     "created)"},
    {"FailureLineCrLf", ReportText(0, 0, "\r\n") + "Thread #0 creation failed\r\n", 1, 0,
     "incomplete run: stopped at BufferSize=256, NumThread=1 (line 2: thread #0 could not be "
     "created)"},
    {"CutInsideWord", ReportText(1, 3) + "NumThread=4\tElap", 2, 3,
     "incomplete run: stopped at BufferSize=512, NumThread=4 (line 14 is cut off)"},
    // The digits seen may be only the start of the number: the cell is dropped.
    {"CutInsideNumber", ReportText(1, 3) + "NumThread=4\tElapsed\t12", 2, 3,
     "incomplete run: stopped at BufferSize=512, NumThread=4 (line 14 is cut off)"},
    {"CutBeforeLineEnd", ReportText(1, 3) + "NumThread=4\tElapsed\t123\tmsec", 2, 3,
     "incomplete run: stopped at BufferSize=512, NumThread=4 (line 14 is cut off)"},
    {"CutAfterRow", ReportText(1, 8), 2, 8,
     "incomplete run: stopped before BufferSize=1024 (the report ends after line 18)"},
    {"OnlyFirstHeader", "BufferSize=256\n", 1, 0,
     "incomplete run: stopped at BufferSize=256, NumThread=1 (the report ends after line 1)"},
    {"CutInsideFailureLine", ReportText(1, 3) + "Thread #1 creat", 2, 3,
     "incomplete run: stopped at BufferSize=512, NumThread=4 (line 14 is cut off)"},
    {"CutInsideNextHeader", ReportText(1, 8) + "BufferSize=10", 2, 8,
     "incomplete run: stopped before BufferSize=1024 (line 19 is cut off)"},
    {"CutAtZeroMilliseconds", ReportText(1, 3) + "NumThread=4\tElapsed\t0", 2, 3,
     "incomplete run: stopped at BufferSize=512, NumThread=4 (line 14 is cut off)"},
    {"CutBetweenCrAndLf", ReportText(1, 3, "\r\n") + "NumThread=4\tElapsed\t12\tmsec\r", 2, 3,
     "incomplete run: stopped at BufferSize=512, NumThread=4 (line 14 is cut off)"},
};

class Reading : public testing::TestWithParam<ReadCase> {};

// Besides the counts and the stop message, checks that every kept row has the schedule's
// BufferSize and pass count for its position, and the cell values the fixture wrote.
TEST_P(Reading, KeepsEveryCompleteMeasurement) {
  const ReadCase& Case = GetParam();
  const ParseResult Result = ParseReport(Case.Text);
  // ASSERT because a failed parse has no rows to inspect; the message shows where and why it
  // failed.
  ASSERT_TRUE(Result.Ok) << Result.Line << ": " << Result.Error;
  const Report& Parsed = Result.Parsed;
  ASSERT_EQ(Parsed.Rows.size(), Case.Rows);
  // Rows.back() is valid only because the ASSERT above has matched Case.Rows, and every case
  // expects at least one row.
  EXPECT_EQ(Parsed.Rows.back().Elapsed.size(), Case.LastRowCells);
  EXPECT_EQ(Parsed.Complete, std::string(Case.Stopped).empty());
  EXPECT_EQ(Parsed.Stopped, Case.Stopped);
  for (std::size_t Row = 0; Row < Parsed.Rows.size(); ++Row) {
    EXPECT_EQ(Parsed.Rows[Row].BufferSize, ScheduleBufferSizes[Row]);
    EXPECT_EQ(Parsed.Rows[Row].PassCount, SchedulePassCounts[Row]);
    // Cell index Cell holds NumThread = Cell + 1, so row 1, cell 2 must be 100 × 2 + 3 = 203.
    for (std::size_t Cell = 0; Cell < Parsed.Rows[Row].Elapsed.size(); ++Cell)
      EXPECT_EQ(Parsed.Rows[Row].Elapsed[Cell], 100 * (Row + 1) + Cell + 1);
  }
}

// Each case's Name becomes the test's name suffix, so names must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Reports, Reading, testing::ValuesIn(ReadCases),
                         [](const testing::TestParamInfo<ReadCase>& Info) {
                           return Info.param.Name;
                         });

// 4294967295 is the largest unsigned 32-bit value; one more is rejected by "ElapsedTooLarge"
// below.
TEST(Reading, TakesElapsedUpToTheUnsigned32BitMaximum) {
  const ParseResult Result =
      ParseReport("BufferSize=256\nNumThread=1\tElapsed\t4294967295\tmsec\n");
  ASSERT_TRUE(Result.Ok) << Result.Error;
  EXPECT_EQ(Result.Parsed.Rows[0].Elapsed[0], 4294967295u);
}

// Shared by the text rejects and the encoding rejects; Line is 1-based.
struct RejectCase {
  const char* Name;
  std::string Text;
  int Line;
  std::string Error;
};

// The only line a report may start with.
const std::string First = "BufferSize=256\n";
// The error for a row whose next expected measurement is NumThread=2; NextMeasurement1 below is
// the same for NumThread=1.
const std::string NextMeasurement2 =
    "expected \"NumThread=2\\tElapsed\\t<milliseconds>\\tmsec\" or \"Thread #<position> creation "
    "failed\"";

const std::string NextMeasurement1 =
    "expected \"NumThread=1\\tElapsed\\t<milliseconds>\\tmsec\" or \"Thread #<position> creation "
    "failed\"";
const std::string LeadingZero = "a number with a leading zero, which lockbench never writes";

const RejectCase RejectCases[] = {
    {"EmptyFile", "", 1, "empty report: expected \"BufferSize=256\""},
    {"FirstLineCut", "Buffer", 1, "expected \"BufferSize=256\""},
    {"UnknownLine", ReportText(0, 1) + "hello\n", 3, NextMeasurement2},
    {"TrailingSpace", "BufferSize=256 \n", 1, "expected \"BufferSize=256\""},
    {"NegativeElapsed", ReportText(0, 1) + "NumThread=2\tElapsed\t-5\tmsec\n", 3, NextMeasurement2},
    {"NumThreadSkipped", ReportText(0, 1) + "NumThread=3\tElapsed\t5\tmsec\n", 3,
     "NumThread=3 out of order: " + NextMeasurement2},
    {"NumThreadZero", First + "NumThread=0\tElapsed\t5\tmsec\n", 2, "NumThread=0 outside 1..8"},
    {"NumThreadNine", ReportText(0, 8) + "NumThread=9\tElapsed\t5\tmsec\n", 10,
     "NumThread=9 outside 1..8"},
    {"BufferSizeNotInSchedule", "BufferSize=300\n", 1, "BufferSize=300 is not in the schedule"},
    {"BufferSizeOutOfOrder", "BufferSize=512\n", 1,
     "BufferSize=512 out of schedule order: expected \"BufferSize=256\""},
    {"HeaderBeforeRowComplete", ReportText(0, 1) + "BufferSize=512\n", 3, NextMeasurement2},
    {"ElapsedTooLarge", First + "NumThread=1\tElapsed\t4294967296\tmsec\n", 2,
     "a number that does not fit: NumThread must fit 32 bits signed, Elapsed 32 bits unsigned"},
    {"BufferSizeTooLarge", "BufferSize=99999999999999999999999\n", 1,
     "BufferSize does not fit a 32-bit signed integer"},
    {"MeasurementBeforeHeader", "NumThread=1\tElapsed\t5\tmsec\n", 1,
     "measurement before any \"BufferSize=\" header"},
    {"LineAfterFailure", First + "Thread #0 creation failed\nNumThread=1\tElapsed\t5\tmsec\n", 3,
     "nothing may follow the creation failure line"},
    {"FailurePositionBeyondMeasurement", First + "Thread #1 creation failed\n", 2,
     "thread #1 cannot fail in a measurement of 1 threads"},
    {"FailureBeforeHeader", "Thread #0 creation failed\n", 1, "expected \"BufferSize=256\""},
    {"LineAfterCompleteRun", CompleteReport + "BufferSize=256\n", 82,
     "expected the end of the report"},
    {"PartLineAfterCompleteRun", CompleteReport + "NumThread=3", 82,
     "expected the end of the report"},
    {"BlankLine", First + "\n", 2,
     "expected \"NumThread=1\\tElapsed\\t<milliseconds>\\tmsec\" or \"Thread #<position> creation "
     "failed\""},
    // lockbench writes each number one way only.
    {"LeadingZerosInBufferSize", "BufferSize=000256\n", 1, LeadingZero},
    {"LeadingZeroInNumThread", First + "NumThread=01\tElapsed\t5\tmsec\n", 2, LeadingZero},
    {"LeadingZeroInElapsed", First + "NumThread=1\tElapsed\t05\tmsec\n", 2, LeadingZero},
    {"LeadingZeroInFailurePosition", First + "Thread #00 creation failed\n", 2, LeadingZero},
    {"PlusSign", First + "NumThread=+1\tElapsed\t5\tmsec\n", 2, NextMeasurement1},
    {"MinusSignInBufferSize", "BufferSize=-256\n", 1, "expected \"BufferSize=256\""},
    // One kind of line end throughout, and no other carriage return.
    {"CrLfAfterLf", First + "NumThread=1\tElapsed\t5\tmsec\r\n", 2,
     "CR LF line end in a report whose lines end in LF"},
    {"LfAfterCrLf", "BufferSize=256\r\nNumThread=1\tElapsed\t5\tmsec\n", 2,
     "LF line end in a report whose lines end in CR LF"},
    {"TwoCarriageReturns", "BufferSize=256\r\r\n", 1, "carriage return inside the line"},
    {"CarriageReturnInsideLine", First + "NumThread=1\r\tElapsed\t5\tmsec\n", 2,
     "carriage return inside the line"},
    // A last line without its end must be the start of the line due there.
    {"GarbageAfterCut", First + "xyz", 2, NextMeasurement1 + ", or the start of it"},
    {"BinaryAfterCut",
     ReportText(0, 1) + std::string("\x00\x01"
                                    "\x7f",
                                    3),
     3, NextMeasurement2 + ", or the start of it"},
    {"WrongThreadCountCut", ReportText(0, 1) + "NumThread=3", 3,
     NextMeasurement2 + ", or the start of it"},
    {"WrongBufferSizeCut", ReportText(1, 8) + "BufferSize=4", 19,
     "expected \"BufferSize=1024\", or the start of it"},
    {"CarriageReturnCutInLfReport", ReportText(0, 1) + "NumThread=2\tElapsed\t12\tmsec\r", 3,
     NextMeasurement2 + ", or the start of it"},
    {"LeadingZeroCut", ReportText(0, 1) + "NumThread=2\tElapsed\t01", 3,
     NextMeasurement2 + ", or the start of it"},
    {"NulInsideLine",
     std::string("BufferSize=2\0"
                 "56\n",
                 16),
     1, "expected \"BufferSize=256\""},
};

class Rejecting : public testing::TestWithParam<RejectCase> {};

// A rejected report must name the exact line and message; Ok false is asserted first so the other
// fields are only compared on failure.
TEST_P(Rejecting, NamesTheLineAndWhatWasExpected) {
  const RejectCase& Case = GetParam();
  const ParseResult Result = ParseReport(Case.Text);
  ASSERT_FALSE(Result.Ok);
  EXPECT_EQ(Result.Line, Case.Line);
  EXPECT_EQ(Result.Error, Case.Error);
}

INSTANTIATE_TEST_SUITE_P(Reports, Rejecting, testing::ValuesIn(RejectCases),
                         [](const testing::TestParamInfo<RejectCase>& Info) {
                           return Info.param.Name;
                         });

// Widens each byte to one UTF-16 code unit after the byte-order mark for the chosen byte order,
// with the byte as the low half and zero as the high half. A byte such as 0xE9 therefore becomes
// U+00E9, which "Utf16Letter" relies on.
std::string Utf16(const std::string& Text, bool LittleEndian) {
  std::string Bytes = LittleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char Character : Text)
    Bytes += LittleEndian ? std::string{Character, '\0'} : std::string{'\0', Character};
  return Bytes;
}

// Precondition: Bytes is not empty, since pop_back on an empty string is undefined. Used to split
// the last UTF-16 code unit in half.
std::string WithoutLastByte(std::string Bytes) {
  Bytes.pop_back();
  return Bytes;
}

struct EncodingCase {
  const char* Name;
  std::string Bytes;
  const char* Stopped; // "" for a complete run
};

// PowerShell 5.1 writes a redirected report as UTF-16LE; editors may add a
// UTF-8 byte-order mark. The same measurements come out.
const EncodingCase EncodingCases[] = {
    {"Utf8ByteOrderMark", "\xEF\xBB\xBF" + CompleteReport, ""},
    {"Utf16LittleEndian", Utf16(ReportText(ScheduleRows, 0, "\r\n"), true), ""},
    {"Utf16BigEndian", Utf16(ReportText(ScheduleRows, 0, "\r\n"), false), ""},
    // Cut inside the last character: that character is lost with the cut.
    {"Utf16CutInsideCharacter", WithoutLastByte(Utf16(ReportText(1, 2) + "Nu", true)),
     "incomplete run: stopped at BufferSize=512, NumThread=3 (line 13 is cut off)"},
};

class Decoding : public testing::TestWithParam<EncodingCase> {};

// Decoding must give the same cells as the plain ASCII report, and the same stop message as the
// case states.
TEST_P(Decoding, ReadsTheSameReport) {
  const ParseResult Result = ReadReportBytes(GetParam().Bytes);
  ASSERT_TRUE(Result.Ok) << Result.Line << ": " << Result.Error;
  EXPECT_EQ(Result.Parsed.Stopped, GetParam().Stopped);
  // Only the decoded rows are compared, each with the same row of the complete report, so a cut
  // report is checked up to where it stops. std::equal reads as many cells from Plain as the
  // decoded row has, which full rows always cover.
  const Report Plain = ParseReport(CompleteReport).Parsed;
  for (std::size_t Row = 0; Row < Result.Parsed.Rows.size(); ++Row) {
    const std::vector<std::uint32_t>& Cells = Result.Parsed.Rows[Row].Elapsed;
    EXPECT_TRUE(std::equal(Cells.begin(), Cells.end(), Plain.Rows[Row].Elapsed.begin()))
        << "row " << Row;
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, Decoding, testing::ValuesIn(EncodingCases),
                         [](const testing::TestParamInfo<EncodingCase>& Info) {
                           return Info.param.Name;
                         });

const char* const NotAsciiBytes =
    "is not ASCII: lockbench writes ASCII only (UTF-8 and UTF-16 with a byte-order mark are "
    "read too)";

const RejectCase EncodingRejects[] = {
    {"Latin1Byte", First + "NumThread=1\tElapsed\t5\tmsec\xE9\n", 2,
     std::string("byte 0xE9 ") + NotAsciiBytes},
    {"Utf8Letter", "\xEF\xBB\xBF" + First + "\xC3\xA9", 2,
     std::string("byte 0xC3 ") + NotAsciiBytes},
    {"Utf16Letter", Utf16(First + "\xE9", true), 2,
     "character U+00E9 is not ASCII: lockbench writes ASCII only (this file is UTF-16LE, by its "
     "byte-order mark)"},
    {"Utf16BigEndianHighCharacter", std::string("\xFE\xFF\x20\xAC", 4), 1,
     "character U+20AC is not ASCII: lockbench writes ASCII only (this file is UTF-16BE, by its "
     "byte-order mark)"},
    // Without a byte-order mark the zero bytes are no report at all.
    {"Utf16WithoutByteOrderMark", Utf16(CompleteReport, true).substr(2), 1,
     "expected \"BufferSize=256\""},
};

class RejectingBytes : public testing::TestWithParam<RejectCase> {};

// The same checks as Rejecting, but through ReadReportBytes, so decoding happens before parsing.
TEST_P(RejectingBytes, NamesTheLineAndTheEncoding) {
  const ParseResult Result = ReadReportBytes(GetParam().Text);
  ASSERT_FALSE(Result.Ok);
  EXPECT_EQ(Result.Line, GetParam().Line);
  EXPECT_EQ(Result.Error, GetParam().Error);
}

INSTANTIATE_TEST_SUITE_P(Reports, RejectingBytes, testing::ValuesIn(EncodingRejects),
                         [](const testing::TestParamInfo<RejectCase>& Info) {
                           return Info.param.Name;
                         });

// What is read, written back, is what was read, line ends included.
TEST(Reading, WritesBackExactlyWhatItRead) {
  // Covers an LF run, a CR LF run, a CR LF run ending in a creation failure, and an LF run cut
  // after a row. FormatReport must therefore keep both the line-end style and the way the run
  // stopped.
  for (const std::string& Text :
       {CompleteReport, ReportText(ScheduleRows, 0, "\r\n"),
        ReportText(3, 2, "\r\n") + "Thread #1 creation failed\r\n", ReportText(4, 5)}) {
    const ParseResult Result = ParseReport(Text);
    ASSERT_TRUE(Result.Ok) << Result.Error;
    EXPECT_EQ(FormatReport(Result.Parsed), Text);
  }
}

} // namespace
