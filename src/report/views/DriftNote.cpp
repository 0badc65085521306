// Two sides recorded apart differ by whatever the machine did between the
// recordings as well as by the programs: a note says so beside the verdict.
#include "report/views/RatioText.h"
#include "report/views/Tables.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long DaysFromCivil(long Year, long Month, long Day) {
  // Counts the year from March, so that the leap day falls at its end: January and February belong
  // to the year before. Traced for 1970-01-01: Year 1969, Era 4, OfEra 369, OfYear 306, OfCycle
  // 135080, and 4 * 146097 + 135080 - 719468 = 0.
  Year -= Month <= 2;
  // Subtracting 399 before dividing makes the division round down for negative years, which
  // truncation alone would not do.
  const long Era = (Year >= 0 ? Year : Year - 399) / 400;
  const long OfEra = Year - Era * 400;
  const long OfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const long OfCycle = OfEra * 365 + OfEra / 4 - OfEra / 100 + OfYear;
  return Era * 146097 + OfCycle - 719468;
}

// Seconds since 1970 of record's "2026-12-13T05:16:18+0000".
std::optional<double> Seconds(const std::string& Date) {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Zone = 0;
  char Sign = 0;
  int End = 0;
  // %n stores how many characters were read and is not counted in sscanf's result, so a full match
  // returns 8; End must also reach the string's end, which refuses trailing text.
  if (std::sscanf(Date.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%4d%n", &Year, &Month, &Day, &Hour,
                  &Minute, &Second, &Sign, &Zone, &End) != 8 ||
      static_cast<std::size_t>(End) != Date.size() || (Sign != '+' && Sign != '-') || Month < 1 ||
      Month > 12 || Day < 1 || Day > 31)
    return std::nullopt;
  // Zone is hhmm: +0130 gives 130 / 100 * 60 + 130 % 100 = 90 minutes, or 5400 seconds, which are
  // taken off to reach UTC.
  const double Offset = (Zone / 100 * 60 + Zone % 100) * 60.0 * (Sign == '-' ? -1 : 1);
  return DaysFromCivil(Year, Month, Day) * 86400.0 + Hour * 3600 + Minute * 60 + Second - Offset;
}

// The dates a side's recordings began; empty for report files named alone.
std::vector<std::string> Dates(const Sample& Side) {
  std::vector<std::string> Found;
  for (const auto& [Key, Value] : Side.Machine)
    if (Key == "date")
      Found.push_back(Value);
  return Found;
}

std::string When(const std::vector<std::string>& Found) {
  if (Found.empty())
    return "report files, when made not known";
  std::string Text = "recording begun " + Found[0];
  for (std::size_t Index = 1; Index < Found.size(); ++Index)
    Text += (Index + 1 == Found.size() ? " and " : ", ") + Found[Index];
  return Text;
}

std::string Apart(const std::vector<std::string>& DatesA, const std::vector<std::string>& DatesB) {
  // A gap is given only when each side has exactly one date, because a side with several
  // recordings has no single moment.
  if (DatesA.size() != 1 || DatesB.size() != 1)
    return "";
  const std::optional<double> From = Seconds(DatesA[0]), To = Seconds(DatesB[0]);
  if (!From || !To)
    return "";
  const double Hours = std::fabs(*To - *From) / 3600;
  // Under an hour is shown in minutes, under 48 hours in hours, and anything longer in days: 30
  // hours prints "30.0 hours apart" and 72 prints "3.0 days apart".
  return Hours < 1    ? FormatNumber("; %.0f minutes apart", Hours * 60)
         : Hours < 48 ? FormatNumber("; %.1f hours apart", Hours)
                      : FormatNumber("; %.1f days apart", Hours / 24);
}

} // namespace

std::string DriftNote(const Sample& A, const Sample& B) {
  if (RecordedTogether(A, B))
    return "";
  const std::vector<std::string> DatesA = Dates(A), DatesB = Dates(B);
  return "the sides were not recorded together, taking turns, so this compares machine and "
         "program, not the programs alone (A: " +
         When(DatesA) + "; B: " + When(DatesB) + Apart(DatesA, DatesB) +
         "). Record both in one run of record, taking turns, for a verdict on the programs";
}

std::string DriftWords(const Sample& A, const Sample& B) {
  if (RecordedTogether(A, B))
    return "";
  const std::string Gap = Apart(Dates(A), Dates(B));
  // substr(2) drops the leading "; " that Apart puts before its text.
  return Gap.empty() ? "machine and program: not recorded together"
                     : "machine and program: recorded " + Gap.substr(2);
}
