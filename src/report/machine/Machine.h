// The machine record runs on: its facts, as machine.txt keeps them, and the
// processor time its processors have spent, from which the share others
// took of a run's processors is told. One implementation file per platform.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Processor time so far on the processors a run may use, as the system tells.
struct MachineTime {
  double Busy = 0;    // seconds spent running anything
  double Steal = 0;   // seconds a hypervisor gave to other guests
  int Processors = 0; // the processors counted
  bool Known = false;
  bool StealKnown = false;
};

// The machine's facts, in this order: date, cpu, logical_cpus,
// physical_cores, memory, os, kernel, libc, virtualisation, governor, then
// those Google Benchmark's reports carry: host_name, mhz_per_cpu, caches
// ("TYPE LEVEL SIZE NUM_SHARING" per cache, ';' between, as Google Benchmark
// describes them) and load_avg (three numbers). An empty value is a fact not
// known here.
std::vector<std::pair<std::string, std::string>> PlatformMachineFacts();

// Busy and stolen time so far of the processors this process, and so the run
// it starts, may use (its affinity, which a cgroup cpuset narrows); where the
// system cannot tell them apart, of all processors.
MachineTime ReadMachineTime();

// What limits the run's processors: "cpus_allowed" (the affinity) and
// "cpu_quota" (a cgroup's CPU bandwidth limit), as facts for machine.txt.
std::vector<std::pair<std::string, std::string>> PlatformRunLimits();
