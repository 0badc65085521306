// A recording on disk, as record writes it and every reader reads it:
//
//   DIR/machine.txt        the machine's facts, "key: value" a line
//   DIR/runs.txt           a line per run as it ended: its outcome, how busy
//                          the machine was, the report's SHA-256
//   DIR/run-N.txt          each run's report, byte for byte lockbench's
//   DIR/run-N.cpu          its processor time as each line arrived
//   DIR/run-N.finish       each worker's end, when record was asked for them
//
// or, for several programs taking turns, each program's run files in a folder
// of its own, 1-NAME, 2-NAME, ..., under one machine.txt and runs.txt.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

extern const char* const MachineFileName; // "machine.txt"
extern const char* const NotesFileName;   // "runs.txt"

// "run-N.txt".
std::string RunFileName(unsigned long Number);

// Whether FileName is a run's, run-N.txt with N from 1 and no leading zero,
// and its number.
bool RunNumber(const std::string& FileName, unsigned long* Number);

// Whether FileName only looks like a run's (run-01.txt), to be named.
bool LooksLikeARun(const std::string& FileName);

// The processor-time file beside the run file RunPath (run-N.txt).
std::string CpuFileOf(const std::string& RunPath);

// The finish-time file beside the run file RunPath.
std::string FinishFileOf(const std::string& RunPath);

// The folder of the Index-th program (from 0) at Program: "1-NAME", its
// file name with anything but letters, digits, '-', '_' and '.' as '_'.
std::string ProgramFolderName(std::size_t Index, const std::string& Program);

// Whether Name is a program's folder: 1-NAME, 2-NAME, ...
bool IsProgramFolderName(const std::string& Name);

// machine.txt's text: a line a fact; a value that is empty reads "unknown".
std::string FormatFacts(const std::vector<std::pair<std::string, std::string>>& Facts);

// The facts of machine.txt's Lines; a key with nothing after it is a fact
// without a value, not no fact.
std::vector<std::pair<std::string, std::string>> ParseFacts(const std::vector<std::string>& Lines);

// A run's line in runs.txt.
struct RunNote {
  std::string Run; // [FOLDER/]run-N.txt
  bool Good = false;
  std::string Ended;  // "exit status 0", "ended by signal 9", ...
  std::string Report; // "complete report", "not a report (...)", without ';'
  std::string Busy;   // how busy the machine was before and while it ran
  std::string Digest; // the report's SHA-256 as judged, or empty
};
std::string FormatRunNote(const RunNote& Note);

// Run's line in Notes, without its name, or empty: Prefix is its program's
// folder and a '/', or empty.
std::string NoteOf(const std::vector<std::string>& Notes, const std::string& Prefix,
                   const std::string& Run);

// What record noted of how a run ended: "good: ...", "left out: ...", or,
// from a recording made before outcomes were noted, nothing.
std::string OutcomeOf(const std::string& Note);

// The report's SHA-256 noted with its outcome, or empty where a recording
// made before digests were noted has none.
std::string DigestOf(const std::string& Note);

// The line as a reader is shown it, without the digest at its end.
std::string WithoutDigest(const std::string& Note);

// Why a run is not read, from its outcome alone, or empty when its file is
// to be read. In a recording that keeps runs.txt (KeepsNotes) a run without
// a line has no known end.
std::string WhyLeftOut(const std::string& Outcome, bool KeepsNotes);
