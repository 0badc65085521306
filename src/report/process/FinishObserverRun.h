// The finish-time observer as a POSIX run carries it: the file it writes to,
// the environment that loads it, and its notes read back.
#pragma once

#include <string>
#include <vector>

// A descriptor the loader reads the observer at Observer through, where its
// path cannot be given to the loader (a space or a colon in it); -1 where the
// path serves, or with why where it cannot be opened.
int ObserverLibrary(const std::string& Observer, std::string* Why);

// A new anonymous file for the observer's notes, or -1 with why.
int ObserverNotes(std::string* Why);

// This process's environment for the run: the observer preloaded (by its
// path, or through Library when that is open) and told where to write when
// Observer is given and Notes is open (and a sanitizer's
// runtime told not to insist on coming first), and no stray instruction to
// it otherwise.
std::vector<std::string> RunEnvironment(const std::string& Observer, int Library, int Notes);

// The notes the run's observer wrote to Notes, or why they cannot be read.
void ReadObserverNotes(int Notes, std::string* Observed, std::string* Why);
