// What record and the finish-time observer, a library it preloads into a
// lockbench run on Linux, agree on. The observer notes, in memory, every
// reading of the monotonic clock by a thread it did not start (the driver's
// readings that open and close each measurement) and the moment each thread
// started through pthread_create returns from its routine (a worker's end),
// with the thread's resource usage, and writes them to the descriptor named in
// FinishObserverVariable when the program exits (only from the process that loaded it, and only
// while that descriptor is still the file it was handed). A second number after a space in the
// variable is the descriptor the loader read the library through, which it closes:
//
//   lockbench finish observer 1
//   clock NS                 a driver's reading, in order
//   end K NS [V I U S]       a thread started after K driver readings ended, with
//                            its resource usage over its routine where it could
//                            read it: voluntary and involuntary context switches,
//                            user and system microseconds
//   overflow                 more events than the observer keeps (then no "done")
//   done
//
// NS are CLOCK_MONOTONIC nanoseconds. A run that ends without exiting (a
// signal, _exit) writes nothing.
#pragma once

#define LOCKBENCH_FINISH_OBSERVER_VARIABLE "LOCKBENCH_REPORT_FINISH_FD"
#define LOCKBENCH_FINISH_OBSERVER_HEADER "lockbench finish observer 2"
