// What reaches a terminal from a file or a file name: every control escaped,
// whatever its encoding, and well-formed UTF-8 text kept.
#include "report/basics/Printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PrintableCase {
  const char* Name;
  std::string Text, Shown;
};

const PrintableCase Cases[] = {
    {"PlainText", "AMD EPYC 7B13", "AMD EPYC 7B13"},
    {"C0AndDelete", "a\x1b[2Jb\x7f\n", "a\\x1b[2Jb\\x7f\\x0a"},
    {"C1AsUtf8",
     "a\xc2\x9b"
     "31m",
     "a\\xc2\\x9b31m"},
    {"C1AsOneByte",
     "a\x9b"
     "31m",
     "a\\x9b31m"},
    {"AccentsAndSymbolsKept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x92",
     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x92"},
    {"LatinOneBytesEscaped", "caf\xe9", "caf\\xe9"},
    {"CutSequenceEscaped", "a\xe2\x82", "a\\xe2\\x82"},
    {"OverlongSlashEscaped", "\xc0\xaf", "\\xc0\\xaf"},
    {"SurrogateEscaped", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"BeyondUnicodeEscaped", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"NextToU80Kept", "\xc2\xa0", "\xc2\xa0"},
};

class Printing : public testing::TestWithParam<PrintableCase> {};

TEST_P(Printing, EscapesControlsAndKeepsText) {
  EXPECT_EQ(Printable(GetParam().Text), GetParam().Shown);
  // Escaping twice changes nothing more: a message may pass a shown name on.
  EXPECT_EQ(Printable(Printable(GetParam().Text)), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Printable, Printing, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<PrintableCase>& Info) {
                           return Info.param.Name;
                         });

} // namespace
