// How the run ends when the operating system fails it: never with a number.
#pragma once

// Says on standard error which operation failed and why, and ends the process
// at once with status 1. Every report line was flushed as it was written, so
// the report so far is kept; workers still running or blocked end with the
// process, and nothing they use is freed under them. Safe to call from any
// thread: when several fail together, one message is written.
[[noreturn]] void EndRunOnPlatformFailure(const char* Operation, const char* Reason);

// The same for a call that reported the C library's error number Error.
[[noreturn]] void EndRunOnSystemError(const char* Operation, int Error);
