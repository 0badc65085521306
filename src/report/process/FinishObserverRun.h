// The finish-time observer as a POSIX run carries it: the file it writes to,
// the environment that loads it, and its notes read back.
#pragma once

#include <string>
#include <vector>

// A new anonymous file for the observer's notes, or -1 with why.
int ObserverNotes(std::string* Why);

// This process's environment for the run: the observer preloaded and told
// where to write when Observer is given and Notes is open (and a sanitizer's
// runtime told not to insist on coming first), and no stray instruction to
// it otherwise.
std::vector<std::string> RunEnvironment(const std::string& Observer, int Notes);

// The notes the run's observer wrote to Notes, or why they cannot be read.
void ReadObserverNotes(int Notes, std::string* Observed, std::string* Why);
