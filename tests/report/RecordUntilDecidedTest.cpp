// record --until-decided with stand-in programs: it stops at the first look
// that decides, runs to the cap when nothing can be decided, and leaves a
// recording every other view judges at the same look.
#include "../RunProgram.h"
#include "ReportFixtures.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

namespace {

class UntilDecided : public ReportTool {
protected:
  // A stand-in for lockbench whose n-th run writes the n-th of twenty
  // reports of the real schedule, every cell Factor times the base, each
  // run jittered by up to 1 %.
  // FirstRun: where in ScaledReport's runs it starts, so that two stand-ins
  // of one Factor write different reports, as two programs' runs are.
  std::string StandIn(const std::string& Name, double Factor, int FirstRun = 0) {
    const std::string Folder = Directory + "/" + Name + ".reports";
    mkdir(Folder.c_str(), 0755);
    for (int Run = 0; Run < 20; ++Run)
      WriteFile(Name + ".reports/" + std::to_string(Run) + ".txt",
                ScaledReport(Factor, FirstRun + Run));
    const std::string Path =
        WriteFile(Name, "#!/bin/sh\ncd '" + Folder +
                            "' || exit 9\nn=$(cat count 2>/dev/null || echo 0)\necho $((n + 1)) "
                            ">count\ncat $((n % 20)).txt\n");
    chmod(Path.c_str(), 0755);
    return Path;
  }

  ProgramResult Record(std::vector<std::string> Arguments) {
    Arguments.insert(Arguments.begin(),
                     {"record", "--wait-quiet", "0", "--until-decided", "-o", Directory + "/rec"});
    return Tool(Arguments);
  }

  bool Exists(const std::string& Name) const {
    return access((Directory + "/" + Name).c_str(), F_OK) == 0;
  }
};

// Whether Text holds Part, wherever a line was wrapped.
bool Holds(std::string Text, const std::string& Part) {
  for (char& Letter : Text)
    Letter = Letter == '\n' ? ' ' : Letter;
  return Text.find(Part) != std::string::npos;
}

// B half as slow again stops at the first look, round 5 of at most 10; the
// recording keeps its rule, and compare, Markdown and the gate read it at
// that look.
TEST_F(UntilDecided, ClearDifferenceStopsAtTheFirstLook) {
  const std::string A = StandIn("lockbench-a", 1), B = StandIn("lockbench-b", 1.5);
  const ProgramResult Result = Record({"--lockbench", A, "--lockbench", B});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_TRUE(Holds(Result.Stderr, "every comparison is decided after round 5")) << Result.Stderr;
  EXPECT_TRUE(Holds(Result.Stderr, "round 4: 2-lockbench-b / 1-lockbench-a: 1.500, not judged "
                                   "yet: the first look is after round 5"))
      << Result.Stderr;
  EXPECT_TRUE(Holds(Result.Stderr, "run 5 of at most 10 of 2-lockbench-b"));
  EXPECT_TRUE(Exists("rec/2-lockbench-b/run-5.txt"));
  EXPECT_FALSE(Exists("rec/1-lockbench-a/run-6.txt"));
  EXPECT_TRUE(Holds(ReadBack("rec/machine.txt"), " until_decided_max_runs: 10 "));

  const ProgramResult Compared = Tool({"compare", Directory + "/rec"});
  ASSERT_EQ(Compared.ExitStatus, 0) << Compared.Stderr;
  EXPECT_TRUE(Holds(Compared.Stdout, "decided at the look after round 5")) << Compared.Stdout;
  EXPECT_TRUE(Holds(Compared.Stdout, "1.500 [")) << Compared.Stdout;
  const ProgramResult Markdown = Tool({"markdown", "--compare", Directory + "/rec"});
  EXPECT_TRUE(Holds(Markdown.Stdout, "decided at the look after round 5")) << Markdown.Stdout;
  EXPECT_EQ(Tool({"compare", "--fail-above", "10", Directory + "/rec"}).ExitStatus, 1);
}

// Asked to wait for every worker count: B half as slow again everywhere has
// each one decided at the first look as well; the rule is kept, and every
// view says what the recording waited for.
TEST_F(UntilDecided, EveryWorkerCountIsKeptAndSaid) {
  const std::string A = StandIn("lockbench-a", 1), B = StandIn("lockbench-b", 1.5);
  const ProgramResult Result = Record({"--every", "workers", "--lockbench", A, "--lockbench", B});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_TRUE(Holds(Result.Stderr, "every comparison is decided after round 5")) << Result.Stderr;
  EXPECT_TRUE(Holds(ReadBack("rec/machine.txt"), " until_decided_every: workers "));
  const ProgramResult Compared = Tool({"compare", "--explain", Directory + "/rec"});
  ASSERT_EQ(Compared.ExitStatus, 0) << Compared.Stderr;
  EXPECT_TRUE(Holds(Compared.Stdout, "recorded until every worker count was decided, at most 10 "
                                     "runs of each program: decided at the look after round 5"))
      << Compared.Stdout;
  EXPECT_TRUE(Holds(Compared.Stdout, "the whole 5 % is spent over its looks")) << Compared.Stdout;
}

// Three programs: the recording stops only once every comparison with the
// first is decided. Here the third's is at the first look and the second's
// (a copy of the first) never is, so the rounds go on to the cap.
TEST_F(UntilDecided, EveryComparisonMustBeDecided) {
  const std::string A = StandIn("lockbench-a", 1), B = StandIn("lockbench-b", 1, 20),
                    C = StandIn("lockbench-c", 1.5, 40);
  const ProgramResult Result =
      Record({"--max-runs", "6", "--lockbench", A, "--lockbench", B, "--lockbench", C});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_FALSE(Holds(Result.Stderr, "every comparison is decided")) << Result.Stderr;
  EXPECT_TRUE(Holds(Result.Stderr, "not decided by the cap, 6 runs of each program"))
      << Result.Stderr;
  EXPECT_TRUE(Exists("rec/2-lockbench-b/run-6.txt"));
  EXPECT_TRUE(Exists("rec/3-lockbench-c/run-6.txt"));
}

// The gate's limit decides either way: B inside it passes at the first look.
TEST_F(UntilDecided, GateLimitDecidesAPass) {
  const std::string A = StandIn("lockbench-a", 1), B = StandIn("lockbench-b", 1, 20);
  const ProgramResult Result = Record({"--fail-above", "10", "--lockbench", A, "--lockbench", B});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_TRUE(Holds(Result.Stderr, "decided, not slower by more than 10 %")) << Result.Stderr;
  EXPECT_TRUE(Holds(Result.Stderr, "every comparison is decided after round 5"));
  EXPECT_EQ(Tool({"compare", "--fail-above", "10", Directory + "/rec"}).ExitStatus, 0);
}

// One program against a copy of itself cannot be decided: the recording
// runs to its cap and says so, and compare says the same of it.
TEST_F(UntilDecided, SameProgramReachesTheCap) {
  const std::string A = StandIn("lockbench-a", 1), B = StandIn("lockbench-b", 1, 20);
  const ProgramResult Result = Record({"--max-runs", "6", "--lockbench", A, "--lockbench", B});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_TRUE(Holds(Result.Stderr, "not decided by the cap, 6 runs of each program"))
      << Result.Stderr;
  EXPECT_TRUE(Exists("rec/1-lockbench-a/run-6.txt"));
  const ProgramResult Compared = Tool({"compare", Directory + "/rec"});
  EXPECT_TRUE(Holds(Compared.Stdout, "not decided by round 6")) << Compared.Stdout;
  EXPECT_TRUE(Holds(Compared.Stdout, "undecided")) << Compared.Stdout;
}

// A profile of another machine is refused before any run; one of this
// machine is kept in the rule and used by compare without being named again.
TEST_F(UntilDecided, ProfileOfAnotherMachineIsRefused) {
  const std::string A = StandIn("lockbench-a", 1), B = StandIn("lockbench-b", 1.5);
  const std::string Profile = StandIn("lockbench-profile", 1, 40);
  ProgramOptions Options;
  Options.Arguments = {"record", "--wait-quiet",         "0",           "-n",   "3",
                       "-o",     Directory + "/profile", "--lockbench", Profile};
  ASSERT_EQ(RunProgram(LOCKBENCH_REPORT_PROGRAM, Options).ExitStatus, 0);

  // The same runs, said to be of another processor.
  mkdir((Directory + "/elsewhere").c_str(), 0755);
  for (const char* Run : {"run-1.txt", "run-2.txt", "run-3.txt"})
    WriteFile(std::string("elsewhere/") + Run, ReadBack(std::string("profile/") + Run));
  WriteFile("elsewhere/machine.txt", "cpu: Another Processor\nlogical_cpus: 64\n");
  const ProgramResult Refused =
      Record({"--profile", Directory + "/elsewhere", "--lockbench", A, "--lockbench", B});
  EXPECT_EQ(Refused.ExitStatus, 2);
  EXPECT_TRUE(Holds(Refused.Stderr, "is of another machine: cpu")) << Refused.Stderr;
  EXPECT_TRUE(Holds(Refused.Stderr, "' in the recording " + Directory + "/rec (this machine);"))
      << Refused.Stderr;
  EXPECT_FALSE(Exists("rec"));

  const ProgramResult Result =
      Record({"--profile", Directory + "/profile", "--lockbench", A, "--lockbench", B});
  ASSERT_EQ(Result.ExitStatus, 0) << Result.Stderr;
  EXPECT_TRUE(Holds(ReadBack("rec/machine.txt"), " until_decided_profile: /"));
  const ProgramResult Compared = Tool({"compare", Directory + "/rec"});
  ASSERT_EQ(Compared.ExitStatus, 0) << Compared.Stderr;
  EXPECT_TRUE(Holds(Compared.Stdout, "noise profile")) << Compared.Stdout;
  const ProgramResult Other =
      Tool({"compare", "--profile", Directory + "/elsewhere", Directory + "/rec"});
  EXPECT_EQ(Other.ExitStatus, 2);
  EXPECT_TRUE(Holds(Other.Stderr, "another would change what its looks decided")) << Other.Stderr;

  // The recording keeps the weights its looks used: the profile moved, and
  // other runs of this machine put in its place, it reads as it was decided;
  // the moved profile is accepted, the runs now at its old path are not.
  ASSERT_EQ(rename((Directory + "/profile").c_str(), (Directory + "/moved").c_str()), 0);
  mkdir((Directory + "/profile").c_str(), 0755);
  WriteFile("profile/machine.txt", ReadBack("moved/machine.txt"));
  for (const char* Run : {"run-1.txt", "run-2.txt", "run-3.txt"})
    WriteFile(std::string("profile/") + Run, ScaledReport(1, 70 + Run[4]));
  const ProgramResult Moved = Tool({"compare", Directory + "/rec"});
  EXPECT_EQ(Moved.ExitStatus, 0) << Moved.Stderr;
  EXPECT_EQ(Moved.Stdout, Compared.Stdout);
  const ProgramResult Named =
      Tool({"compare", "--profile", Directory + "/moved", Directory + "/rec"});
  EXPECT_EQ(Named.ExitStatus, 0) << Named.Stderr;
  const ProgramResult Replaced =
      Tool({"compare", "--profile", Directory + "/profile", Directory + "/rec"});
  EXPECT_EQ(Replaced.ExitStatus, 2);
  EXPECT_TRUE(Holds(Replaced.Stderr, "which it keeps; another would change what its looks decided"))
      << Replaced.Stderr;
}

// The weights a recording keeps are under a digest, and a weight of 0 (no
// noise at all, which no real runs give) is refused, so that an edited
// number cannot change its looks. A recording made before the weights were
// kept names its profile only: it is judged with that profile, found at its
// path or given again, never without it.
TEST_F(UntilDecided, TheProfileARecordingWasDecidedWithIsHeldTo) {
  const std::string A = StandIn("lockbench-a", 1), B = StandIn("lockbench-b", 1.5);
  ProgramOptions Options;
  Options.Arguments = {"record",
                       "--wait-quiet",
                       "0",
                       "-n",
                       "3",
                       "-o",
                       Directory + "/profile",
                       "--lockbench",
                       StandIn("lockbench-profile", 1, 40)};
  ASSERT_EQ(RunProgram(LOCKBENCH_REPORT_PROGRAM, Options).ExitStatus, 0);
  ASSERT_EQ(
      Record({"--profile", Directory + "/profile", "--lockbench", A, "--lockbench", B}).ExitStatus,
      0);
  const std::string Machine = ReadBack("rec/machine.txt");
  const ProgramResult Kept = Tool({"compare", Directory + "/rec"});
  ASSERT_EQ(Kept.ExitStatus, 0) << Kept.Stderr;
  ASSERT_TRUE(Holds(Kept.Stdout, "noise profile")) << Kept.Stdout;

  // The fact's line, with its value's first number made Zero.
  const std::string Key = "until_decided_profile_variances: ";
  const std::size_t Start = Machine.find(Key) + Key.size();
  const std::string Zeroed =
      Machine.substr(0, Start) + "0" + Machine.substr(Machine.find(' ', Start));
  const std::string Unsealed = std::regex_replace(Zeroed, std::regex(".*_sha256: .*\n"), "");
  const std::pair<std::string, const char*> Edited[] = {
      {Zeroed, "changed since record kept them"},
      {Unsealed, "not a variance: '0'"},
  };
  for (const auto& [Text, Says] : Edited) {
    WriteFile("rec/machine.txt", Text);
    const ProgramResult Gate = Tool({"compare", "--fail-above", "5", Directory + "/rec"});
    EXPECT_EQ(Gate.ExitStatus, 2) << Says;
    EXPECT_TRUE(Holds(Gate.Stderr, Says)) << Gate.Stderr;
  }

  // Named only: judged with the profile at its path, as with the weights.
  WriteFile("rec/machine.txt",
            std::regex_replace(Machine, std::regex(".*until_decided_profile_.*\n"), ""));
  ASSERT_FALSE(Holds(ReadBack("rec/machine.txt"), "variances"));
  const ProgramResult Named = Tool({"compare", Directory + "/rec"});
  EXPECT_EQ(Named.ExitStatus, 0) << Named.Stderr;
  EXPECT_EQ(Named.Stdout, Kept.Stdout);
  ASSERT_EQ(rename((Directory + "/profile").c_str(), (Directory + "/moved").c_str()), 0);
  const ProgramResult Lost = Tool({"compare", Directory + "/rec"});
  EXPECT_EQ(Lost.ExitStatus, 2);
  EXPECT_TRUE(Holds(Lost.Stderr, "which cannot be used here; give it with --profile DIR"))
      << Lost.Stderr;
}

struct UsageCase {
  std::vector<std::string> Arguments;
  const char* Said;
};

TEST_F(UntilDecided, UsageErrors) {
  const std::string A = StandIn("lockbench-a", 1);
  const UsageCase Cases[] = {
      {{"--lockbench", A}, "name two or more"},
      {{"-n", "5", "--lockbench", A, "--lockbench", A}, "not -n N"},
      {{"--max-runs", "3", "--lockbench", A, "--lockbench", A}, "fewer cannot decide"},
      {{"--max-time", "0", "--lockbench", A, "--lockbench", A}, "number of minutes"},
      {{"--fail-above", "x", "--lockbench", A, "--lockbench", A}, "percentage"},
      {{"--every", "rows", "--lockbench", A, "--lockbench", A}, "workers or workers,rows"},
      {{"--every", "workers", "--every", "workers", "--lockbench", A, "--lockbench", A},
       "workers or workers,rows"},
      {{"--every", "workers", "--fail-above", "5", "--lockbench", A, "--lockbench", A},
       "does not go with --every"},
  };
  for (const UsageCase& Case : Cases) {
    const ProgramResult Result = Record(Case.Arguments);
    EXPECT_EQ(Result.ExitStatus, 2) << Case.Said;
    EXPECT_TRUE(Holds(Result.Stderr, Case.Said)) << Result.Stderr;
  }
  ProgramOptions Options;
  for (const char* Option : {"--max-runs", "--every"}) {
    Options.Arguments = {"record",
                         "--wait-quiet",
                         "0",
                         "-n",
                         "2",
                         Option,
                         std::string(Option) == "--every" ? "workers" : "5",
                         "-o",
                         Directory + "/rec"};
    const ProgramResult Fixed = RunProgram(LOCKBENCH_REPORT_PROGRAM, Options);
    EXPECT_EQ(Fixed.ExitStatus, 2) << Option;
    EXPECT_TRUE(Holds(Fixed.Stderr, "go with --until-decided")) << Fixed.Stderr;
    EXPECT_FALSE(Exists("rec"));
  }
}

} // namespace
