// lockbench-report record: runs lockbench repeatedly, keeps each report as it
// is written, and notes the machine, the programs, and how quiet the machine
// was before and during each run. Several programs run in turns, in a fresh
// random order each round, so that the machine's drift falls on all alike.
#include "report/record/Record.h"

#include "report/basics/Printable.h"
#include "report/files/Files.h"
#include "report/judge/SidesJudged.h"
#include "report/machine/Machine.h"
#include "report/machine/MachineShare.h"
#include "report/machine/ProgramIdentity.h"
#include "report/process/LockbenchRun.h"
#include "report/process/ReportProcess.h"
#include "report/record/ObservedFinishes.h"
#include "report/record/Plan.h"
#include "report/record/QuietWait.h"
#include "report/record/RecordingFiles.h"
#include "report/record/RunOutcome.h"
#include "report/record/RunWatch.h"
#include "report/record/UntilDecided.h"
#include "report/recording/CpuFile.h"
#include "report/recording/FinishFile.h"
#include "report/recording/Layout.h"
#include "report/views/Tables.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <thread>

namespace {

// The order of the programs in one round: a fresh random one when several
// take turns, so that none always runs first.
std::vector<std::size_t> RoundOrder(std::size_t Programs, std::mt19937_64& Random) {
  std::vector<std::size_t> Order(Programs);
  std::iota(Order.begin(), Order.end(), 0);
  for (std::size_t Place = Programs; Place > 1; --Place)
    std::swap(Order[Place - 1], Order[Random() % Place]);
  return Order;
}

constexpr int Continue = -1;

// One run of one program, named and labelled.
struct RunPlace {
  std::string Program;
  std::string Name;  // in the recording: [FOLDER/]run-N.txt
  std::string Path;  // the file
  std::string File;  // its name in the program's folder
  std::string Label; // in messages: "run N of M[ of FOLDER]"
};

RunPlace PlaceOf(const Plan& Made, std::size_t Program, long Round) {
  const std::string& Folder = Made.Folders[Program];
  RunPlace Place;
  Place.Program = Made.Programs[Program];
  Place.File = RunFileName(static_cast<unsigned long>(Round));
  Place.Name = (Folder.empty() ? "" : Folder + "/") + Place.File;
  Place.Path = Made.Directory + "/" + Place.Name;
  Place.Label = "run " + std::to_string(Round) + (Made.UntilDecided ? " of at most " : " of ") +
                std::to_string(Made.Count) + (Folder.empty() ? "" : " of " + Folder);
  return Place;
}

// A look at the processors before the run, while this program sleeps:
// whatever is busy then is someone else. A second, or as long as the runs so
// far took if shorter (a tenth of a second at least): a look need not be
// finer than the run it speaks for, and a test's tiny runs need not wait.
// Asked to start at once, the first look is the shortest.
double LookLength(const Progress& Seen, const Plan& Made) {
  if (Seen.Done == 0)
    return Made.WaitQuiet == 0 ? 0.1 : 1;
  return std::clamp(Seen.Spent / static_cast<double>(Seen.Done), 0.1, 1.0);
}

RunShare LookBefore(MachineTime* Before, double Seconds = 1) {
  const MachineTime Quiet = ReadMachineTime();
  const auto Start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
  *Before = ReadMachineTime();
  return ShareOfOthers(Quiet, *Before, 0, SecondsSince(Start));
}

// run-N.cpu beside the report: a file that cannot be made stops the
// recording like any other.
bool KeepCpu(HeldDirectory* Folder, const RunPlace& Place, const CpuWatch& Cpu) {
  const std::string Name = CpuFileOf(Place.File);
  std::string Problem;
  NewFile* File = CreateNewFileIn(Folder, Name, &Problem);
  if (File == nullptr || !WriteNewFile(File, FormatCpuFile(Cpu.Readings), &Problem) ||
      !CloseNewFile(File, &Problem)) {
    Say("cannot write " + Printable(CpuFileOf(Place.Path)) + ": " + Problem);
    return false;
  }
  return true;
}

// run-N.finish beside the report, when asked for: each worker's end, or why
// there are none.
bool KeepFinish(HeldDirectory* Folder, const RunPlace& Place, const std::string& Observer,
                const std::string& WithoutObserver, const RunEnd& End, const RunOutcome& Outcome) {
  FinishTimes Times;
  if (Observer.empty())
    Times.Missing = WithoutObserver;
  else if (!End.ObservedMissing.empty())
    Times.Missing = End.ObservedMissing;
  else if (!Outcome.Good)
    Times.Missing = "the run is left out";
  else
    Times = MatchFinishes(End.Observed, Outcome.Bytes);
  Times.Missing = Printable(Times.Missing);
  const std::string Name = FinishFileOf(Place.File);
  std::string Problem;
  NewFile* File = CreateNewFileIn(Folder, Name, &Problem);
  if (File == nullptr || !WriteNewFile(File, FormatFinishFile(Times), &Problem) ||
      !CloseNewFile(File, &Problem)) {
    Say("cannot write " + Printable(FinishFileOf(Place.Path)) + ": " + Problem);
    return false;
  }
  return true;
}

// What record says when a run has ended: Continue, or the exit status.
int SayHowItEnded(const Recording& Being, const RunPlace& Place, const RunOutcome& Outcome,
                  const RunShare& During) {
  const std::string Kept =
      Plural(Being.Seen.Done, "finished run") + " kept in " + Printable(Being.Made.Directory);
  if (Outcome.Interrupted) {
    Say("interrupted in " + Place.Label + ": " + Kept + "; " + Printable(Place.Name) +
        " holds the stopped run's lines, marked in runs.txt");
    return Interrupted;
  }
  if (!Outcome.Good) {
    Say("lockbench failed in " + Place.Label + " (" + Outcome.Ended + "): " + Outcome.Report +
        "; the recording stops, " + Printable(Place.Path) +
        " keeps what it wrote, left out in runs.txt");
    return 1;
  }
  if (Disturbed(During))
    Say(Place.Label + " was disturbed: while it ran, others took " + Percent(During.Others) +
        (During.StealKnown ? " and steal " + Percent(During.Steal) : std::string()) +
        " of its processors");
  return Continue;
}

// Starts Place's run, its report in a new file in Folder (*Output); null,
// said, when it cannot be started, and then no file is left.
LockbenchRun* StartRun(HeldDirectory* Folder, const RunPlace& Place, const std::string& Observer,
                       NewFile** Output) {
  std::string Reason;
  *Output = CreateNewFileIn(Folder, Place.File, &Reason);
  LockbenchRun* Child =
      *Output == nullptr ? nullptr : StartLockbench(Place.Program, *Output, Observer, &Reason);
  if (Child != nullptr)
    return Child;
  // The file, if made, is this process's own, made a moment ago: no run, no file.
  if (*Output != nullptr) {
    std::string Ignored;
    CloseNewFile(*Output, &Ignored);
    RemoveFileIn(Folder, Place.File);
  }
  Say("cannot start " + Printable(Place.Program) + " for " + Printable(Place.Name) + ": " + Reason);
  return nullptr;
}

// A finished run counted, and said with the time left at the pace so far,
// each run with its look before it.
void ShowDone(const RunPlace& Place, double Elapsed, double Look, Recording* Being) {
  ++Being->Seen.Done;
  Being->Seen.Spent += Elapsed;
  const long Left = Being->Seen.Total - Being->Seen.Done;
  const double Pace = Being->Seen.Spent / static_cast<double>(Being->Seen.Done) + Look;
  const std::string Remaining = Left == 0
                                    ? ""
                                    : (Being->Made.UntilDecided ? "; at most about " : "; about ") +
                                          Clock(Pace * static_cast<double>(Left)) + " left";
  std::fprintf(stderr, "%s done in %s%s\n", Place.Label.c_str(), Clock(Elapsed).c_str(),
               Remaining.c_str());
}

// One run of one program: a look at the machine, the run, its outcome and its
// line in runs.txt. Continue, or the exit status.
int RecordRun(Recording* Being, std::size_t Program, long Round) {
  const RunPlace Place = PlaceOf(Being->Made, Program, Round);
  MachineTime Before;
  const double Look = LookLength(Being->Seen, Being->Made);
  const RunShare Earlier = LookBefore(&Before, Look);
  if (StopRequests() > 0) {
    Say("interrupted before " + Place.Label + ": " + Plural(Being->Seen.Done, "finished run") +
        " kept in " + Printable(Being->Made.Directory));
    return Interrupted;
  }
  std::string Reason;
  const auto Start = std::chrono::steady_clock::now();
  if (!FoldersInPlace(*Being, Program) || !SameProgram(*Being, Program))
    return Failure;
  HeldDirectory* Folder = Being->Folders[Program];
  NewFile* Output = nullptr;
  LockbenchRun* Child = StartRun(Folder, Place, Being->Made.Observers[Program], &Output);
  if (Child == nullptr)
    return Failure;
  RunEnd End;
  CpuWatch Cpu;
  const bool Watched = WatchRun(Child, Place.Label, Place.Path, Output, &Being->Seen, &End, &Cpu);
  const RunOutcome Outcome = Watched ? JudgeRun(End, Output, Cpu.TooLong) : RunOutcome{};
  if (!CloseNewFile(Output, &Reason)) {
    Say("cannot write " + Printable(Place.Path) + ": " + Reason);
    return Failure;
  }
  if (!Watched || !FoldersInPlace(*Being, Program) || !KeepCpu(Folder, Place, Cpu))
    return Failure;
  if (Being->Made.FinishTimes && !KeepFinish(Folder, Place, Being->Made.Observers[Program],
                                             Being->Made.WithoutObserver[Program], End, Outcome))
    return Failure;
  const double Elapsed = SecondsSince(Start);
  const MachineTime After = ReadMachineTime();
  const RunShare During = ShareOfOthers(Before, After, End.OwnCpuTime + End.ChildCpuTime, Elapsed);
  // The report's digest lets every reader notice a report changed after
  // its outcome was written.
  const std::string Line =
      FormatRunNote({Place.Name, Outcome.Good, Outcome.Ended, Outcome.Report,
                     QuietNote(Earlier, During, After.Processors), Outcome.Digest});
  if (!WriteNewFile(Being->Notes, Line, &Reason)) {
    Say("cannot write " + Printable(Being->Made.Directory) + "/runs.txt: " + Reason);
    return Failure;
  }
  if (const int Status = SayHowItEnded(*Being, Place, Outcome, During); Status != Continue)
    return Status;
  ShowDone(Place, Elapsed, Look, Being);
  return Continue;
}

// Before the first run: a machine busy with other work would disturb every
// run, each found out only once it ended, so wait a while for it to quiet
// down. Continue, or the exit status.
int WaitForQuiet(const Plan& Made) {
  MachineTime Seen;
  const auto Start = std::chrono::steady_clock::now();
  QuietWatch Watch;
  Watch.Look = [&Seen] { return LookBefore(&Seen); };
  Watch.Elapsed = [Start] { return SecondsSince(Start); };
  Watch.Stopped = [] { return StopRequests() > 0; };
  Watch.Waiting = [&Made](const RunShare& Share) {
    Say("the machine is busy: others took " + Percent(Share.Others) +
        (Share.StealKnown ? " and steal " + Percent(Share.Steal) : std::string()) +
        " of its processors in the last second; waiting up to " + Clock(Made.WaitQuiet) +
        " for it to quiet down (--wait-quiet 0 starts at once)");
  };
  const QuietWait Waited = WaitForQuietMachine(Made.WaitQuiet, Watch);
  switch (Waited.End) {
  case QuietEnd::AtOnce:
    break;
  case QuietEnd::Quiet:
    Say("quiet after " + Clock(Waited.Waited) + ": recording");
    break;
  case QuietEnd::Interrupted:
    Say("interrupted while waiting for a quiet machine: no run made");
    return Interrupted;
  case QuietEnd::StillBusy:
    Say("still busy after " + Clock(Made.WaitQuiet) + " (others took " +
        Percent(Waited.Last.Others) +
        "): recording anyway; each run it disturbs is marked so in runs.txt");
    break;
  }
  return Continue;
}

bool CanRunAll(const Plan& Made) {
  for (const std::string& Program : Made.Programs) {
    std::string Reason;
    if (!CanRun(Program, &Reason)) {
      Say("cannot run " + Printable(Program) + ": " + Reason + " (name one with --lockbench)");
      return false;
    }
  }
  return true;
}

// The noise profile, read and checked against this machine and the programs
// before any run: one made elsewhere would weigh the wrong cells.
bool PrepareProfile(const Plan& Made, Deciding* Judging) {
  Judging->Rule.MaxRounds = static_cast<std::size_t>(Made.Count);
  Judging->Rule.FailAbove = Made.FailAbove;
  Judging->Rule.Question = Made.Question;
  Judging->Rule.Precision = Made.Precision;
  ParseEvery(Made.Every, &Judging->Rule);
  if (Made.Profile.empty())
    return true;
  std::vector<std::pair<std::string, std::string>> Machine = PlatformMachineFacts();
  for (auto& Limit : PlatformRunLimits())
    Machine.push_back(Limit);
  std::vector<Sample> Here(Made.Programs.size());
  std::vector<const Sample*> Sides;
  // Each side is the recording about to be made on this machine, as a
  // refusal names it.
  for (std::size_t Index = 0; Index < Made.Programs.size(); ++Index) {
    Here[Index].Name = "the recording " + Printable(Made.Directory) + " (this machine)";
    Here[Index].Machine = Machine;
    for (auto& Fact : ProgramFacts(Made.Programs[Index], "lockbench"))
      Here[Index].Machine.push_back(Fact);
    Sides.push_back(&Here[Index]);
  }
  Judging->WithProfile = ReadProfile(Made.Profile, Sides, &Judging->Profile);
  return Judging->WithProfile;
}

// After a round of a recording until decided: what each look says, and
// whether all are decided. Continue, Decided, or the exit status.
constexpr int Decided = -2;

int LookNow(const Recording& Being, const Deciding& Judging, long Round) {
  std::vector<std::string> Lines;
  bool AllDecided = false;
  std::string Why;
  if (!LookAfterRound(Being.Made.Directory, Judging, static_cast<std::size_t>(Round), &Lines,
                      &AllDecided, &Why)) {
    Say(Why + ": the recording stops");
    return Failure;
  }
  for (const std::string& Line : Lines)
    std::fprintf(stderr, "%s\n", Printable(Line).c_str());
  if (!AllDecided)
    return Continue;
  Say("every comparison is decided after round " + std::to_string(Round) +
      ": the recording stops; compare reads it as it was decided");
  return Decided;
}

} // namespace

int RunRecord(const std::vector<std::string>& Arguments) {
  Recording Being;
  if (const int Status = ParseArguments(Arguments, &Being.Made); Status >= 0)
    return Status;
  Deciding Judging;
  if (!CanRunAll(Being.Made) || !PrepareProfile(Being.Made, &Judging) ||
      !PrepareDirectory(&Being) || !StartFiles(&Being, Judging)) {
    ReleaseAll(&Being);
    return Failure;
  }
  CatchStopRequests();
  if (const int Status = WaitForQuiet(Being.Made); Status != Continue) {
    ReleaseAll(&Being);
    return Status;
  }
  Being.Seen.Terminal = StandardErrorIsTerminal();
  Being.Seen.Total = Being.Made.Count * static_cast<long>(Being.Made.Programs.size());
  std::mt19937_64 Random(std::random_device{}());
  int Status = Continue;
  const auto Start = std::chrono::steady_clock::now();
  long Round = 1;
  for (; Round <= Being.Made.Count && Status == Continue; ++Round) {
    // A round that would, at the rounds' pace so far, end past the time
    // limit is not started: the limit is a promise to the user's afternoon.
    const double Spent = SecondsSince(Start);
    if (Being.Made.MaxMinutes > 0 && Round > 1 &&
        Spent + Spent / static_cast<double>(Round - 1) > Being.Made.MaxMinutes * 60) {
      Say("not decided, and another round would end past --max-time " +
          FormatNumber("%g", Being.Made.MaxMinutes) + " minutes: the recording stops after " +
          Plural(Round - 1, "round"));
      break;
    }
    for (const std::size_t Program : RoundOrder(Being.Made.Programs.size(), Random))
      if (Status == Continue)
        Status = RecordRun(&Being, Program, Round);
    if (Status == Continue && Being.Made.UntilDecided)
      Status = LookNow(Being, Judging, Round);
  }
  if (Status == Continue && Being.Made.UntilDecided && Round > Being.Made.Count)
    Say("not decided by the cap, " + Plural(Being.Made.Count, "run") +
        " of each program: the recording stops; compare says what the last look saw");
  if (Status == Decided)
    Status = Continue;
  std::string Problem;
  const bool Closed = CloseNewFile(Being.Notes, &Problem);
  Being.Notes = nullptr;
  ReleaseAll(&Being);
  if (!Closed && Status == Continue) {
    Say("cannot write " + Printable(Being.Made.Directory) + "/runs.txt: " + Problem);
    return Failure;
  }
  return Status == Continue ? 0 : Status;
}
