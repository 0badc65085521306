// The recording's files as record holds them: its directory and each
// program's folder held open, machine.txt written once, runs.txt open for a
// line per run, and each program checked to be the file the recording
// began with.
#pragma once

#include "report/files/Files.h"
#include "report/record/Plan.h"
#include "report/record/RunWatch.h"
#include "report/record/UntilDecided.h"

#include <cstddef>
#include <string>
#include <vector>

// The recording as it goes: its plan, where it stands, and runs.txt, open
// from the start so that each run's line is added, never rewritten.
struct Recording {
  Plan Made;
  Progress Seen;
  NewFile* Notes = nullptr;
  // The recording's directory and each program's folder (the directory
  // itself for a lone program), held while recording.
  HeldDirectory* Top = nullptr;
  std::vector<HeldDirectory*> Folders;
  // Each program's SHA-256 when the recording began.
  std::vector<std::string> Digests;
};

// Whether Program is still the file the recording began with; if not, said.
bool SameProgram(const Recording& Being, std::size_t Program);

// The directory, new or empty and never a link, with a folder per program,
// all held; false, said, otherwise.
bool PrepareDirectory(Recording* Being);

// Whether the directory and Program's folder are still where their names
// lead; if not, said.
bool FoldersInPlace(const Recording& Being, std::size_t Program);

// machine.txt, written once, and runs.txt, opened for the runs' lines.
bool StartFiles(Recording* Being, const Deciding& Judging);

void ReleaseAll(Recording* Being);
