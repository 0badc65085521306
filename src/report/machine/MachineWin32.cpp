// The machine's facts and processor time on Windows: GetSystemTimes, the
// registry and system calls.
#include "report/machine/Machine.h"

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <vector>

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace {

// FILETIME counts 100-nanosecond intervals in two 32-bit halves. Joined into 64 bits and divided
// by 1e7 it gives seconds, so 10,000,000 intervals make 1 s.
double Seconds(const FILETIME& Time) {
  return static_cast<double>((static_cast<unsigned long long>(Time.dwHighDateTime) << 32) |
                             Time.dwLowDateTime) /
         1e7;
}

// Reads a string value under HKEY_LOCAL_MACHINE. Any failure of RegGetValueA, including a value
// too long for 256 bytes, gives an empty string.
std::string RegistryText(const char* Key, const char* Name) {
  char Value[256];
  DWORD Size = sizeof Value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, Key, Name, RRF_RT_REG_SZ, nullptr, Value, &Size) !=
      ERROR_SUCCESS)
    return "";
  return Value;
}

// The logical processors GetSystemInfo reports. This count serves both as a fact and as the
// processor count behind the busy share.
int ProcessorCount() {
  SYSTEM_INFO System = {};
  GetSystemInfo(&System);
  return static_cast<int>(System.dwNumberOfProcessors);
}

// What the system says of its processors, cores and caches; empty when it
// cannot say.
std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> ProcessorInformation() {
  // The first call only learns the size needed. The extra entry keeps the buffer from being empty
  // if that size comes back zero.
  DWORD Size = 0;
  GetLogicalProcessorInformation(nullptr, &Size);
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> Entries(
      Size / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
  Size = static_cast<DWORD>(Entries.size() * sizeof Entries[0]);
  if (!GetLogicalProcessorInformation(Entries.data(), &Size))
    return {};
  // Shrinks to the entries the second call actually wrote.
  Entries.resize(Size / sizeof Entries[0]);
  return Entries;
}

// Counts one entry per physical core. With none counted it answers empty rather than "0".
std::string PhysicalCores() {
  int Cores = 0;
  for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& Entry : ProcessorInformation())
    Cores += Entry.Relationship == RelationProcessorCore;
  return Cores > 0 ? std::to_string(Cores) : "";
}

// The version the system really is: GetVersionEx answers for the version the
// manifest names at most.
std::string Kernel() {
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  using WineVersion = const char*(CDECL*)();
  // When ntdll cannot be found, the kernel fact is empty.
  const HMODULE Ntdll = GetModuleHandleA("ntdll.dll");
  if (Ntdll == nullptr)
    return "";
  std::string Text;
  const auto Query =
      reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(Ntdll, "RtlGetVersion")));
  OSVERSIONINFOW Version = {};
  Version.dwOSVersionInfoSize = sizeof Version;
  // RtlGetVersion is looked up by name and returns 0 on success, giving for example "Windows NT
  // 10.0 build N". If it fails, the text starts with the architecture's leading space.
  if (Query != nullptr && Query(&Version) == 0)
    Text = "Windows NT " + std::to_string(Version.dwMajorVersion) + "." +
           std::to_string(Version.dwMinorVersion) + " build " +
           std::to_string(Version.dwBuildNumber);
  SYSTEM_INFO System = {};
  // GetNativeSystemInfo gives the machine's architecture even to a 32-bit process under WOW64. An
  // architecture not listed adds nothing.
  GetNativeSystemInfo(&System);
  switch (System.wProcessorArchitecture) {
  case PROCESSOR_ARCHITECTURE_AMD64:
    Text += " x86_64";
    break;
  case PROCESSOR_ARCHITECTURE_INTEL:
    Text += " x86";
    break;
  case PROCESSOR_ARCHITECTURE_ARM64:
    Text += " arm64";
    break;
  default:
    break;
  }
  // Wine says what it is; its figures are those of the Linux underneath.
  const auto Wine = reinterpret_cast<WineVersion>(
      reinterpret_cast<void*>(GetProcAddress(Ntdll, "wine_get_version")));
  // The export exists only under Wine, so on Windows itself nothing is added.
  if (Wine != nullptr)
    Text += std::string(" (Wine ") + Wine() + ")";
  return Text;
}

bool Hypervisor() {
  unsigned int Registers[4] = {};
#if defined(_MSC_VER)
  // CPUID leaf 1 sets ECX bit 31 when running under a hypervisor.
  __cpuid(reinterpret_cast<int*>(Registers), 1);
#else
  // __get_cpuid returns 0 when leaf 1 is not supported, and that is read as no hypervisor.
  if (!__get_cpuid(1, &Registers[0], &Registers[1], &Registers[2], &Registers[3]))
    return false;
#endif
  return (Registers[2] & (1u << 31)) != 0;
}

// Chosen when compiling, so it names the runtime this build links against.
std::string Library() {
#if defined(_UCRT)
  return "Universal C Runtime";
#else
  return "msvcrt";
#endif
}

// The first processor's caches, as Google Benchmark describes them:
// "Data 1 32768 1; Instruction 1 32768 1; Unified 2 1048576 1; ..."
std::string Caches() {
  std::string Text;
  for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& Entry : ProcessorInformation()) {
    // Keeps only caches whose mask includes processor 0, so each cache of that processor is listed
    // once.
    if (Entry.Relationship != RelationCache || (Entry.ProcessorMask & 1) == 0)
      continue;
    const CACHE_DESCRIPTOR& Cache = Entry.Cache;
    const char* const Type = Cache.Type == CacheData          ? "Data"
                             : Cache.Type == CacheInstruction ? "Instruction"
                             : Cache.Type == CacheUnified     ? "Unified"
                                                              : "Trace";
    int Sharing = 0;
    // Clearing the lowest set bit on each pass counts the processors that share the cache. A mask
    // of 0b0011 takes two passes, so 2.
    for (ULONG_PTR Bits = Entry.ProcessorMask; Bits != 0; Bits &= Bits - 1)
      ++Sharing;
    Text += (Text.empty() ? "" : "; ") + std::string(Type) + " " + std::to_string(Cache.Level) +
            " " + std::to_string(Cache.Size) + " " + std::to_string(Sharing);
  }
  return Text;
}

} // namespace

// Each key is added in a fixed order even when its value is empty. A fact the system cannot give
// reads as empty rather than being left out.
std::vector<std::pair<std::string, std::string>> PlatformMachineFacts() {
  std::vector<std::pair<std::string, std::string>> Facts;
  char Date[64] = "";
  const std::time_t Now = std::time(nullptr);
  std::tm Utc = {};
  // Windows' strftime writes a zone's name for %z, not its offset: UTC.
  if (gmtime_s(&Utc, &Now) != 0 || std::strftime(Date, sizeof Date, "%Y-%m-%dT%H:%M:%S", &Utc) == 0)
    Facts.emplace_back("date", "");
  else
    Facts.emplace_back("date", std::string(Date) + "+0000");
  Facts.emplace_back("cpu", RegistryText("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                         "ProcessorNameString"));
  Facts.emplace_back("logical_cpus", std::to_string(ProcessorCount()));
  Facts.emplace_back("physical_cores", PhysicalCores());
  MEMORYSTATUSEX Memory = {};
  Memory.dwLength = sizeof Memory;
  // Total physical memory in kB: 17179869184 bytes divided by 1024 gives 16777216 kB.
  Facts.emplace_back("memory", GlobalMemoryStatusEx(&Memory)
                                   ? std::to_string(Memory.ullTotalPhys / 1024) + " kB"
                                   : "");
  Facts.emplace_back(
      "os", RegistryText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName"));
  Facts.emplace_back("kernel", Kernel());
  Facts.emplace_back("libc", Library());
  const std::string Product =
      RegistryText("HARDWARE\\DESCRIPTION\\System\\BIOS", "SystemProductName");
  // The BIOS product name, when present, is added to the hypervisor answer.
  Facts.emplace_back("virtualisation",
                     Hypervisor()
                         ? "yes (hypervisor" + (Product.empty() ? "" : ": " + Product) + ")"
                         : "none seen");
  // The power plan is not read: Windows has no one governor to name.
  Facts.emplace_back("governor", "");
  char Host[MAX_COMPUTERNAME_LENGTH + 1] = "";
  // The length is in characters, and for the ANSI call that equals the buffer's size in bytes.
  DWORD HostLength = sizeof Host;
  Facts.emplace_back("host_name", GetComputerNameA(Host, &HostLength) ? Host : "");
  DWORD Mhz = 0, MhzSize = sizeof Mhz;
  // "~MHz" is a DWORD value, read straight into Mhz. It is empty when it cannot be read.
  Facts.emplace_back("mhz_per_cpu",
                     RegGetValueA(HKEY_LOCAL_MACHINE,
                                  "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz",
                                  RRF_RT_REG_DWORD, nullptr, &Mhz, &MhzSize) == ERROR_SUCCESS
                         ? std::to_string(Mhz)
                         : "");
  Facts.emplace_back("caches", Caches());
  Facts.emplace_back("load_avg", ""); // Windows keeps no load average
  return Facts;
}

// ShareOfOthers uses only differences between two readings, so the origin of these totals does not
// matter. It also rejects a pair whose processor counts differ.
MachineTime ReadMachineTime() {
  MachineTime Time;
  FILETIME Idle, Kernel, User;
  if (!GetSystemTimes(&Idle, &Kernel, &User))
    return Time;
  // Kernel time includes the idle time. Windows gives these for all
  // processors together only, so all are counted.
  Time.Busy = Seconds(Kernel) + Seconds(User) - Seconds(Idle);
  Time.Processors = ProcessorCount();
  Time.Known = true;
  return Time;
}

std::vector<std::pair<std::string, std::string>> PlatformRunLimits() {
  DWORD_PTR Process = 0, System = 0;
  std::string Allowed = "unknown";
  // Counts the set bits of the process's affinity mask, so a mask of 0x0F on 8 processors reads "4
  // of 8". If the mask cannot be read, the answer stays "unknown".
  if (GetProcessAffinityMask(GetCurrentProcess(), &Process, &System)) {
    int Count = 0;
    for (DWORD_PTR Bits = Process; Bits != 0; Bits &= Bits - 1)
      ++Count;
    Allowed = std::to_string(Count) + " of " + std::to_string(ProcessorCount()) +
              " (the busy share counts all processors: Windows sums them)";
  }
  return {{"cpus_allowed", Allowed}, {"cpu_quota", "not read on Windows"}};
}
