// What a recording says about the program it ran and about the machine's
// quiet: SHA-256, build IDs, and the share of the processors others took.
#include "report/basics/Sha256.h"
#include "report/machine/MachineShare.h"
#include "report/machine/ProgramIdentity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Runs Command through the shell and returns everything it prints; if popen fails the result is
// empty. fgets reads at most 511 characters at a time, so longer lines arrive in pieces and are
// joined here.
std::string Output(const std::string& Command) {
  std::string Text;
  if (std::FILE* Pipe = popen(Command.c_str(), "r")) {
    char Buffer[512];
    while (std::fgets(Buffer, sizeof Buffer, Pipe) != nullptr)
      Text += Buffer;
    pclose(Pipe);
  }
  return Text;
}

// Binary mode keeps the bytes exactly as stored; a file that cannot be opened gives an empty
// string.
std::string FileBytes(const std::string& Path) {
  std::ifstream Stream(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
}

TEST(Identity, Sha256OfKnownMessages) {
  // FIPS 180-4's examples, and lengths either side of the padding's turn.
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // With SHA-256's padding byte and 8-byte length, 55 bytes is the longest message that fits one
  // 64-byte block, so 56 spills into a second block; 63, 64 and 65 sit around the block's own
  // edge.
  for (std::size_t Length : {55u, 56u, 63u, 64u, 65u, 1000u}) {
    const std::string Message(Length, 'x');
    const std::string Expected =
        Output("printf '%" + std::to_string(Length) + "s' '' | tr ' ' x | sha256sum");
    // sha256sum appends "  -" after the 64 hex digits, so only those digits are compared.
    EXPECT_EQ(Sha256Hex(Message), Expected.substr(0, 64)) << Length;
  }
}

// The real lockbench: its SHA-256 is sha256sum's, its build ID readelf's.
TEST(Identity, FactsOfTheRealProgram) {
  const auto Facts = ProgramFacts(LOCKBENCH_TINY_PROGRAM, "lockbench");
  ASSERT_EQ(Facts.size(), 5u);
  EXPECT_EQ(Facts[0].first, "lockbench");
  EXPECT_EQ(Facts[2].second,
            Output(std::string("sha256sum ") + LOCKBENCH_TINY_PROGRAM).substr(0, 64));
  const std::string Notes = Output(std::string("readelf -n ") + LOCKBENCH_TINY_PROGRAM + " 2>&1");
  const std::size_t At = Notes.find("Build ID: ");
  if (At == std::string::npos)
    GTEST_SKIP() << "readelf shows no build ID here (Debian: binutils)";
  // "Build ID: " is 10 characters, so the ID runs from At + 10 to the end of that line.
  EXPECT_EQ(Facts[3].second,
            "ELF build ID " + Notes.substr(At + 10, Notes.find('\n', At) - At - 10));
  EXPECT_EQ(BuildId(FileBytes(LOCKBENCH_TINY_PROGRAM)).rfind("ELF build ID ", 0), 0u);
}

TEST(Identity, PeTimestampAndUnknownFormats) {
  // A minimal PE image: "MZ", the offset 0x40 at 0x3c, the "PE\0\0" signature there, and 8 bytes
  // on the little-endian timestamp, so bytes 78 56 34 12 read as 0x12345678.
  std::string Image(0x60, '\0');
  Image[0] = 'M';
  Image[1] = 'Z';
  Image[0x3c] = 0x40;
  Image.replace(0x40, 4, std::string("PE\0\0", 4));
  Image.replace(0x48, 4, "\x78\x56\x34\x12");
  EXPECT_EQ(BuildId(Image), "PE timestamp 12345678");
  EXPECT_EQ(BuildId("#!/bin/sh\necho\n"), "none");
  EXPECT_EQ(BuildId(std::string("\x7f"
                                "ELF\x02\x01",
                                6)),
            "none"); // cut short
  // An unreadable program still yields its name and an "unknown: " fact, but only two facts
  // instead of five.
  const auto Missing = ProgramFacts("/nonexistent/lockbench", "program_1");
  ASSERT_EQ(Missing.size(), 2u);
  EXPECT_EQ(Missing[1].second.rfind("unknown: ", 0), 0u);
}

// The inputs to ShareOfOthers, then the expected Known, Others, Steal, Mismatch and Disturbed.
struct ShareCase {
  const char* Name;
  MachineTime Before, After;
  double OwnCpuTime, Elapsed;
  bool Known;
  double Others, Steal;
  bool Mismatch, Disturbed;
};

MachineTime Time(double Busy, double Steal = 0, int Processors = 2) {
  MachineTime Result;
  Result.Busy = Busy;
  Result.Steal = Steal;
  Result.Processors = Processors;
  Result.Known = true;
  Result.StealKnown = true;
  return Result;
}

// Capacity is Elapsed times Processors. In OthersTookAFifth busy time grows by 14 against 20 of
// capacity; 10 is the run's own, so others took 4 / 20 = 0.2. In AccountingAtOdds busy grows by 5,
// less than the own 10, which is flagged as a mismatch. TickRoundingIsNothing grows by 9.8, just
// short of 10, and is not flagged.
const ShareCase ShareCases[] = {
    // The run kept both processors busy for 10 s: nobody else ran.
    {"OwnTimeIsNotOthers", Time(100), Time(120), 20, 10, true, 0, 0, false, false},
    {"OthersTookAFifth", Time(100), Time(114), 10, 10, true, 0.2, 0, false, true},
    {"JustBelowTheLimit", Time(100), Time(110.9), 10, 10, true, 0.045, 0, false, false},
    {"StealAloneDisturbs", Time(100, 1), Time(110, 2.2), 10, 10, true, 0, 0.06, false, true},
    {"TickRoundingIsNothing", Time(100), Time(109.8), 10, 10, true, 0, 0, false, false},
    {"AccountingAtOdds", Time(100), Time(105), 10, 10, true, 0, 0, true, false},
    {"OneProcessorOnly", Time(100, 0, 1), Time(109, 0, 1), 8, 10, true, 0.1, 0, false, true},
    {"ProcessorsChanged", Time(100, 0, 2), Time(110, 0, 1), 8, 10, false, 0, 0, false, false},
    {"NothingKnown", MachineTime(), MachineTime(), 8, 10, false, 0, 0, false, false},
};

class RunShares : public testing::TestWithParam<ShareCase> {};

TEST_P(RunShares, CountOnlyWhatOthersTook) {
  const ShareCase& Case = GetParam();
  const RunShare Share = ShareOfOthers(Case.Before, Case.After, Case.OwnCpuTime, Case.Elapsed);
  EXPECT_EQ(Share.Known, Case.Known);
  EXPECT_NEAR(Share.Others, Case.Others, 1e-9);
  EXPECT_NEAR(Share.Steal, Case.Steal, 1e-9);
  EXPECT_EQ(Share.Mismatch, Case.Mismatch);
  EXPECT_EQ(Disturbed(Share), Case.Disturbed);
}

// Each case is named by its Name field, so every Name must be unique and usable as a test name.
INSTANTIATE_TEST_SUITE_P(Identity, RunShares, testing::ValuesIn(ShareCases),
                         [](const testing::TestParamInfo<ShareCase>& Info) {
                           return Info.param.Name;
                         });

} // namespace
