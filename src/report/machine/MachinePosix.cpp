// The machine's facts and processor time on POSIX systems: /proc and uname
// (Linux; elsewhere what cannot be read is unknown).
#include "report/machine/Machine.h"

#include "report/files/Files.h"

#include <sched.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace {

// A system file such as /proc/stat: empty when it cannot be read.
std::string ReadWhole(const std::string& Path) {
  // Callers treat an empty result as a fact not known.
  return ReadRegularFile(Path, 1 << 20).Bytes;
}

// The value of the first "Key<spaces>: value" line in Text.
std::string Field(const std::string& Text, const std::string& Key) {
  // Only the first match counts, so in /proc/cpuinfo it is the first processor's value: "model
  // name\t: X" gives "X".
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);) {
    if (Line.rfind(Key, 0) != 0)
      continue;
    const std::size_t Colon = Line.find(':');
    // Only spaces or tabs may lie between the key and the colon, so "cpu MHz" does not match a
    // longer key that begins with the same words.
    if (Colon == std::string::npos || Line.find_first_not_of(" \t", Key.size()) != Colon)
      continue;
    const std::size_t Start = Line.find_first_not_of(" \t", Colon + 1);
    return Start == std::string::npos ? "" : Line.substr(Start);
  }
  return "";
}

// Strips trailing newlines and spaces only; tabs and leading space stay.
std::string Trimmed(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' '))
    Text.pop_back();
  return Text;
}

// Counts distinct (physical id, core id) pairs, so hyperthreads of one core count once; this
// relies on each processor's "physical id" line coming before its "core id" line. Two packages
// with core ids 0 to 3 give 8.
std::string PhysicalCores(const std::string& CpuInfo) {
  std::set<std::pair<std::string, std::string>> Cores;
  std::string Package;
  std::istringstream Lines(CpuInfo);
  for (std::string Line; std::getline(Lines, Line);) {
    const std::size_t Colon = Line.find(':');
    if (Colon == std::string::npos)
      continue;
    // The value starts two characters past the colon, after ": ".
    const std::string Value = Line.substr(std::min(Line.size(), Colon + 2));
    if (Line.rfind("physical id", 0) == 0)
      Package = Value;
    else if (Line.rfind("core id", 0) == 0)
      Cores.emplace(Package, Value);
  }
  return Cores.empty() ? "unknown" : std::to_string(Cores.size());
}

// The first processor's caches from sysfs, as Google Benchmark reads them:
// "Data 1 32768 1; Instruction 1 32768 1; Unified 2 1048576 1; ..."
std::string Caches() {
  std::string Text;
  // At most 16 cache indexes; the first without a type ends the list.
  for (int Index = 0; Index < 16; ++Index) {
    const std::string Directory =
        "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(Index) + "/";
    const std::string Type = Trimmed(ReadWhole(Directory + "type"));
    if (Type.empty())
      break;
    const std::string Level = Trimmed(ReadWhole(Directory + "level"));
    const std::string Size = Trimmed(ReadWhole(Directory + "size"));
    // atol reads only the leading digits: "32K" gives 32 and then 32768 bytes, "8M" gives 8388608,
    // and a size without a suffix is taken as bytes.
    const long Kibibytes = std::atol(Size.c_str());
    const long Bytes = Size.find('M') != std::string::npos   ? Kibibytes * 1024 * 1024
                       : Size.find('K') != std::string::npos ? Kibibytes * 1024
                                                             : Kibibytes;
    // The processors sharing it: "0-1" or "0,2": count the list's members.
    const std::string Shared = Trimmed(ReadWhole(Directory + "shared_cpu_list"));
    // "0-1,4" counts 2 for the range and 1 for the single processor: 3.
    int Sharing = 0;
    for (std::size_t Start = 0; Start < Shared.size();) {
      std::size_t End = Shared.find(',', Start);
      if (End == std::string::npos)
        End = Shared.size();
      const std::string Part = Shared.substr(Start, End - Start);
      const std::size_t Dash = Part.find('-');
      Sharing += Dash == std::string::npos
                     ? 1
                     : std::atoi(Part.c_str() + Dash + 1) - std::atoi(Part.c_str()) + 1;
      Start = End + 1;
    }
    Text += (Text.empty() ? "" : "; ") + Type + " " + Level + " " + std::to_string(Bytes) + " " +
            std::to_string(Sharing);
  }
  return Text;
}

} // namespace

std::vector<std::pair<std::string, std::string>> PlatformMachineFacts() {
  const std::string CpuInfo = ReadWhole("/proc/cpuinfo");
  std::vector<std::pair<std::string, std::string>> Facts;
  // Left empty when the local time cannot be had or formatted; %z appends the offset from UTC.
  char Date[64] = "";
  const time_t Now = time(nullptr);
  struct tm Local {};
  if (localtime_r(&Now, &Local) == nullptr ||
      strftime(Date, sizeof Date, "%Y-%m-%dT%H:%M:%S%z", &Local) == 0)
    Date[0] = '\0';
  Facts.emplace_back("date", Date);
  Facts.emplace_back("cpu", Field(CpuInfo, "model name"));
  Facts.emplace_back("logical_cpus", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
  Facts.emplace_back("physical_cores", PhysicalCores(CpuInfo));
  Facts.emplace_back("memory", Field(ReadWhole("/proc/meminfo"), "MemTotal"));
  // os-release writes PRETTY_NAME="..." with '=' rather than ':'.
  const std::string Release = ReadWhole("/etc/os-release");
  const std::size_t Pretty = Release.find("PRETTY_NAME=");
  std::string OsName;
  if (Pretty != std::string::npos) {
    // Takes the text after the 12 characters of "PRETTY_NAME=" up to the end of that line, or to
    // the end of the file when no newline follows.
    OsName = Release.substr(Pretty + 12, Release.find('\n', Pretty) - Pretty - 12);
    OsName.erase(std::remove(OsName.begin(), OsName.end(), '"'), OsName.end());
  }
  Facts.emplace_back("os", OsName);
  struct utsname System {};
  Facts.emplace_back("kernel", uname(&System) == 0
                                   ? std::string(System.sysname) + " " + System.release + " " +
                                         System.version + " " + System.machine
                                   : "");
  char Library[128] = "";
  // confstr returns the size the value needs, including its null: 0 means there is no glibc
  // version, and more than the buffer means the value was cut, so both leave libc empty.
  const std::size_t Length = confstr(_CS_GNU_LIBC_VERSION, Library, sizeof Library);
  Facts.emplace_back("libc", Length > 0 && Length <= sizeof Library ? Library : "");
  // The leading space matches the flag as a word in the flags line.
  const bool Hypervisor = CpuInfo.find(" hypervisor") != std::string::npos;
  const std::string Product = Trimmed(ReadWhole("/sys/class/dmi/id/product_name"));
  Facts.emplace_back("virtualisation",
                     Hypervisor ? "yes (hypervisor" + (Product.empty() ? "" : ": " + Product) + ")"
                                : "none seen");
  const std::string Governor =
      Trimmed(ReadWhole("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor"));
  Facts.emplace_back("governor", Governor.empty() ? "none (no cpufreq)" : Governor);
  char Host[256] = "";
  // Passing one byte less than the buffer keeps its last byte zero, so Host stays terminated even
  // if the name is cut.
  Facts.emplace_back("host_name", gethostname(Host, sizeof Host - 1) == 0 ? Host : "");
  const std::string Mhz = Field(CpuInfo, "cpu MHz");
  // The first processor's MHz, cut to a whole number: "2893.204" gives "2893".
  Facts.emplace_back("mhz_per_cpu", Mhz.empty() ? "" : std::to_string(std::atol(Mhz.c_str())));
  Facts.emplace_back("caches", Caches());
  const std::string Load = Trimmed(ReadWhole("/proc/loadavg"));
  // Keeps the text before the third space: "0.52 0.58 0.59 1/389 12345" gives "0.52 0.58 0.59".
  Facts.emplace_back("load_avg",
                     Load.substr(0, Load.find(' ', Load.find(' ', Load.find(' ') + 1) + 1)));
  return Facts;
}

MachineTime ReadMachineTime() {
  MachineTime Time;
  cpu_set_t Allowed;
  CPU_ZERO(&Allowed);
  // When the affinity cannot be read, every processor line in /proc/stat is counted.
  const bool Affinity = sched_getaffinity(0, sizeof Allowed, &Allowed) == 0;
  std::istringstream Lines(ReadWhole("/proc/stat"));
  unsigned long long Busy = 0, Steal = 0;
  for (std::string Line; std::getline(Lines, Line);) {
    // Per processor: cpu<N> user nice system idle iowait irq softirq steal ...
    unsigned Number = 0;
    // "cpu " with no number is the sum of them all, which %u would read past.
    if (Line.rfind("cpu", 0) != 0 || Line.size() < 4 ||
        !std::isdigit(static_cast<unsigned char>(Line[3])) ||
        std::sscanf(Line.c_str(), "cpu%u ", &Number) != 1)
      continue;
    // Numbers at or above CPU_SETSIZE cannot be tested in the set, so they are skipped.
    if (Affinity && (Number >= CPU_SETSIZE || !CPU_ISSET(Number, &Allowed)))
      continue;
    // The fields after "cpuN", in clock ticks.
    std::istringstream Fields(Line.substr(Line.find(' ')));
    unsigned long long Value[8] = {};
    int Read = 0;
    while (Read < 8 && Fields >> Value[Read])
      ++Read;
    // Fewer than seven fields makes the whole reading unknown: a default MachineTime, with Known
    // false.
    if (Read < 7)
      return MachineTime();
    // User, nice, system, irq and softirq; idle (field 3) and iowait (field 4) are left out, and
    // steal is kept apart.
    Busy += Value[0] + Value[1] + Value[2] + Value[5] + Value[6];
    Steal += Value[7];
    // Set from each line in turn, so the last processor counted decides it.
    Time.StealKnown = Read == 8;
    ++Time.Processors;
  }
  // sysconf gives -1 on failure; max with 1 keeps the division from using zero or a negative.
  const double TicksPerSecond = static_cast<double>(std::max(1L, sysconf(_SC_CLK_TCK)));
  Time.Busy = static_cast<double>(Busy) / TicksPerSecond;
  Time.Steal = static_cast<double>(Steal) / TicksPerSecond;
  // A reading with no processor counted is unknown.
  Time.Known = Time.Processors > 0;
  return Time;
}

std::vector<std::pair<std::string, std::string>> PlatformRunLimits() {
  std::string Allowed = "unknown";
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
    Allowed.clear();
    // Lists each allowed processor, giving for example "0,1,2,3 (4 of 8 online)".
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
      if (CPU_ISSET(Cpu, &Set))
        Allowed += (Allowed.empty() ? "" : ",") + std::to_string(Cpu);
    Allowed += " (" + std::to_string(CPU_COUNT(&Set)) + " of " +
               std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " online)";
  }
  // cgroup v2: "0::/path" in /proc/self/cgroup; cpu.max holds "max PERIOD"
  // or "QUOTA PERIOD" in microseconds.
  std::string Quota = "unknown (no cgroup v2 cpu.max)";
  const std::string Groups = ReadWhole("/proc/self/cgroup");
  // The cgroup v2 entry; its path follows "0::" up to the end of the line.
  const std::size_t Unified = Groups.find("0::");
  if (Unified != std::string::npos) {
    const std::string Path =
        Trimmed(Groups.substr(Unified + 3, Groups.find('\n', Unified) - Unified - 3));
    const std::string Max = Trimmed(ReadWhole("/sys/fs/cgroup" + Path + "/cpu.max"));
    long long Limit = 0, Period = 0;
    // "max 100000" gives "none"; "50000 100000" gives "0.50 CPUs (cgroup cpu.max 50000 100000)";
    // an unreadable or missing cpu.max keeps the unknown text.
    if (Max.rfind("max", 0) == 0)
      Quota = "none";
    else if (std::sscanf(Max.c_str(), "%lld %lld", &Limit, &Period) == 2 && Period > 0) {
      char Text[96];
      std::snprintf(Text, sizeof Text, "%.2f CPUs (cgroup cpu.max %lld %lld)",
                    static_cast<double>(Limit) / static_cast<double>(Period), Limit, Period);
      Quota = Text;
    }
  }
  return {{"cpus_allowed", Allowed}, {"cpu_quota", Quota}};
}
