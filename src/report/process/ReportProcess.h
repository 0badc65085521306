// lockbench-report's own process: its standard streams as it found them,
// set up once at start. One implementation file per platform.
#pragma once

// Called once at start: output to a reader that has gone away is a failed
// write (exit status 2), never a signal; reports read from standard input
// arrive byte for byte; a standard stream the caller closed is held open on
// the null device, so that no file this process opens takes its place.
void PrepareReportProcess();

// Whether standard output was closed when this process started: then nothing
// written to it reaches anyone.
bool StandardOutputWasClosed();

// Whether standard input is a pipe or a terminal rather than a file: its
// bytes may arrive over minutes, as a run writes them.
bool StandardInputIsStream();

// Whether standard error is a terminal, where progress is a line updated in
// place.
bool StandardErrorIsTerminal();
