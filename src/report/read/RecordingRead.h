// A recording read from its directory: its facts, its notes on each run,
// the runs to read and those to leave out, and each run's processor time.
#pragma once

#include "report/read/Sample.h"

#include <string>
#include <vector>

// Where a directory's runs were recorded: the recording, and the program's
// folder in it; and whether the recording keeps a runs.txt.
struct Origin {
  std::string Recording, ProgramFolder;
  bool KeepsNotes = false;
};

// Adds the good runs of the recording (or a program's folder of one) at
// Directory to Result, with its facts and notes, and says on standard error
// which were left out and why. False, said, when it cannot be read.
bool ReadDirectory(const std::string& Directory, Sample* Result, Origin* From);

// The recording made until decided that the run file at Path belongs to (its
// folder, or the recording above a program's folder), or empty: its runs are
// judged only at the look that stopped it, which a file named alone loses.
std::string DecidedRecordingOf(const std::string& Path);

// Whether Path is a recording of several programs: a folder per program,
// no run files of its own.
bool IsRecordingOfPrograms(const std::string& Path);

// Each program of the recording at Directory, in program order; false, with
// a word on standard error, when one cannot be read.
bool ReadPrograms(const std::string& Directory, std::vector<Sample>* Programs);
