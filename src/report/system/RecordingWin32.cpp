// Recording runs on Windows: CreateProcess for lockbench, in a job object
// that ends whatever it started with it; GetSystemTimes for the machine's CPU
// time, the registry and system calls for its facts, a console control
// handler for Ctrl-C.
#include "report/system/Recording.h"

#include "platform/SystemErrorText.h"
#include "report/system/StartProcessWin32.h"

#include <windows.h>

#include <io.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

struct LockbenchRun {
  HANDLE Process;
  HANDLE Job;
};

namespace {

std::atomic<int> Stops{0};

BOOL WINAPI OnControl(DWORD Event) {
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT)
    return FALSE;
  ++Stops;
  return TRUE;
}

// A job that ends its processes when its last handle closes, this process's
// end included.
HANDLE KillingJob() {
  const HANDLE Job = CreateJobObjectA(nullptr, nullptr);
  if (Job == nullptr)
    return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits = {};
  Limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(Job, JobObjectExtendedLimitInformation, &Limits, sizeof Limits)) {
    CloseHandle(Job);
    return nullptr;
  }
  return Job;
}

std::string ErrorText(DWORD Error) {
  char Text[320];
  SystemErrorText(Error, Text, sizeof Text);
  return Text;
}

double Seconds(const FILETIME& Time) {
  return static_cast<double>((static_cast<unsigned long long>(Time.dwHighDateTime) << 32) |
                             Time.dwLowDateTime) /
         1e7;
}

std::string RegistryText(const char* Key, const char* Name) {
  char Value[256];
  DWORD Size = sizeof Value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, Key, Name, RRF_RT_REG_SZ, nullptr, Value, &Size) !=
      ERROR_SUCCESS)
    return "";
  return Value;
}

int ProcessorCount() {
  SYSTEM_INFO System = {};
  GetSystemInfo(&System);
  return static_cast<int>(System.dwNumberOfProcessors);
}

// What the system says of its processors, cores and caches; empty when it
// cannot say.
std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> ProcessorInformation() {
  DWORD Size = 0;
  GetLogicalProcessorInformation(nullptr, &Size);
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> Entries(
      Size / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
  Size = static_cast<DWORD>(Entries.size() * sizeof Entries[0]);
  if (!GetLogicalProcessorInformation(Entries.data(), &Size))
    return {};
  Entries.resize(Size / sizeof Entries[0]);
  return Entries;
}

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
  const HMODULE Ntdll = GetModuleHandleA("ntdll.dll");
  if (Ntdll == nullptr)
    return "";
  std::string Text;
  const auto Query =
      reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(Ntdll, "RtlGetVersion")));
  OSVERSIONINFOW Version = {};
  Version.dwOSVersionInfoSize = sizeof Version;
  if (Query != nullptr && Query(&Version) == 0)
    Text = "Windows NT " + std::to_string(Version.dwMajorVersion) + "." +
           std::to_string(Version.dwMinorVersion) + " build " +
           std::to_string(Version.dwBuildNumber);
  SYSTEM_INFO System = {};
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
  if (Wine != nullptr)
    Text += std::string(" (Wine ") + Wine() + ")";
  return Text;
}

bool Hypervisor() {
  unsigned int Registers[4] = {};
#if defined(_MSC_VER)
  __cpuid(reinterpret_cast<int*>(Registers), 1);
#else
  if (!__get_cpuid(1, &Registers[0], &Registers[1], &Registers[2], &Registers[3]))
    return false;
#endif
  return (Registers[2] & (1u << 31)) != 0;
}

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
    if (Entry.Relationship != RelationCache || (Entry.ProcessorMask & 1) == 0)
      continue;
    const CACHE_DESCRIPTOR& Cache = Entry.Cache;
    const char* const Type = Cache.Type == CacheData          ? "Data"
                             : Cache.Type == CacheInstruction ? "Instruction"
                             : Cache.Type == CacheUnified     ? "Unified"
                                                              : "Trace";
    int Sharing = 0;
    for (ULONG_PTR Bits = Entry.ProcessorMask; Bits != 0; Bits &= Bits - 1)
      ++Sharing;
    Text += (Text.empty() ? "" : "; ") + std::string(Type) + " " + std::to_string(Cache.Level) +
            " " + std::to_string(Cache.Size) + " " + std::to_string(Sharing);
  }
  return Text;
}

} // namespace

std::string DefaultLockbench() {
  char Self[MAX_PATH];
  const DWORD Length = GetModuleFileNameA(nullptr, Self, MAX_PATH);
  const std::string Own = Length > 0 && Length < MAX_PATH ? std::string(Self, Length) : "";
  return Own.substr(0, Own.find_last_of("\\/") + 1) + "lockbench.exe";
}

bool CanRun(const std::string& Path, std::string* Reason) {
  const DWORD Attributes = GetFileAttributesA(Path.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) {
    *Reason = ErrorText(GetLastError());
    return false;
  }
  if (Attributes & FILE_ATTRIBUTE_DIRECTORY) {
    *Reason = "a directory";
    return false;
  }
  return true;
}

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
  Facts.emplace_back("memory", GlobalMemoryStatusEx(&Memory)
                                   ? std::to_string(Memory.ullTotalPhys / 1024) + " kB"
                                   : "");
  Facts.emplace_back(
      "os", RegistryText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName"));
  Facts.emplace_back("kernel", Kernel());
  Facts.emplace_back("libc", Library());
  const std::string Product =
      RegistryText("HARDWARE\\DESCRIPTION\\System\\BIOS", "SystemProductName");
  Facts.emplace_back("virtualisation",
                     Hypervisor()
                         ? "yes (hypervisor" + (Product.empty() ? "" : ": " + Product) + ")"
                         : "none seen");
  // The power plan is not read: Windows has no one governor to name.
  Facts.emplace_back("governor", "");
  char Host[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD HostLength = sizeof Host;
  Facts.emplace_back("host_name", GetComputerNameA(Host, &HostLength) ? Host : "");
  DWORD Mhz = 0, MhzSize = sizeof Mhz;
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
  if (GetProcessAffinityMask(GetCurrentProcess(), &Process, &System)) {
    int Count = 0;
    for (DWORD_PTR Bits = Process; Bits != 0; Bits &= Bits - 1)
      ++Count;
    Allowed = std::to_string(Count) + " of " + std::to_string(ProcessorCount()) +
              " (the busy share counts all processors: Windows sums them)";
  }
  return {{"cpus_allowed", Allowed}, {"cpu_quota", "not read on Windows"}};
}

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

void CatchStopRequests() {
  SetConsoleCtrlHandler(OnControl, TRUE);
}

int StopRequests() {
  return Stops;
}

LockbenchRun* StartLockbench(const std::string& Program, NewFile* OutputFile, std::string* Reason) {
  SECURITY_ATTRIBUTES Inherited = {sizeof Inherited, nullptr, TRUE};
  // The child's own copy of the file's handle, inheritable.
  HANDLE Output = nullptr;
  DWORD Error =
      DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(NewFileHandle(OutputFile)),
                      GetCurrentProcess(), &Output, 0, TRUE, DUPLICATE_SAME_ACCESS)
          ? 0
          : GetLastError();
  const HANDLE Input = Error == 0
                           ? CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &Inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                           : INVALID_HANDLE_VALUE;
  if (Error == 0 && Input == INVALID_HANDLE_VALUE)
    Error = GetLastError();
  const HANDLE Job = Error == 0 ? KillingJob() : nullptr;
  if (Error == 0 && Job == nullptr)
    Error = GetLastError();
  const HANDLE Process = Error == 0 ? StartProcess(Program, Input, Output, &Error) : nullptr;
  if (Process != nullptr && !AssignProcessToJobObject(Job, Process)) {
    Error = GetLastError();
    TerminateProcess(Process, 1);
    WaitForSingleObject(Process, INFINITE);
    CloseHandle(Process);
  }
  if (Output != nullptr)
    CloseHandle(Output);
  if (Input != INVALID_HANDLE_VALUE)
    CloseHandle(Input);
  if (Error != 0) {
    if (Job != nullptr)
      CloseHandle(Job);
    *Reason = ErrorText(Error);
    return nullptr;
  }
  return new LockbenchRun{Process, Job};
}

namespace {

// Wine's ntdll says so by this export. Wine answers GetProcessTimes for
// another process with a few hundredths of a second however long it worked
// (and a job's accounting with nothing), so its readings would be invented.
bool UnderWine() {
  const HMODULE Ntdll = GetModuleHandleA("ntdll.dll");
  return Ntdll != nullptr && GetProcAddress(Ntdll, "wine_get_version") != nullptr;
}

} // namespace

bool PollLockbench(LockbenchRun* Run, RunEnd* End, std::string* Reason) {
  const DWORD Waited = WaitForSingleObject(Run->Process, 0);
  if (Waited == WAIT_TIMEOUT) {
    End->Finished = false;
    return true;
  }
  DWORD Status = 0;
  FILETIME Created, Exited, Kernel, User;
  if (Waited != WAIT_OBJECT_0 || !GetExitCodeProcess(Run->Process, &Status) ||
      !GetProcessTimes(Run->Process, &Created, &Exited, &Kernel, &User)) {
    *Reason = ErrorText(GetLastError());
    return false;
  }
  End->Finished = true;
  End->Normal = true;
  End->Status = Status;
  End->OwnCpuTime = Seconds(Kernel) + Seconds(User);
  // The job counts every process the run started, and their time.
  // Wine's job accounting is not to be trusted either.
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION Job = {};
  if (!UnderWine() && QueryInformationJobObject(Run->Job, JobObjectBasicAccountingInformation, &Job,
                                                sizeof Job, nullptr)) {
    const double All =
        static_cast<double>(Job.TotalUserTime.QuadPart + Job.TotalKernelTime.QuadPart) / 1e7;
    End->ChildCpuTime = All > End->OwnCpuTime ? All - End->OwnCpuTime : 0;
    End->LeftBehind = Job.ActiveProcesses > 0;
  }
  // Nothing it started outlives it, to write to its report once judged.
  TerminateJobObject(Run->Job, 130);
  CloseHandle(Run->Process);
  CloseHandle(Run->Job);
  delete Run;
  return true;
}

void AbandonLockbench(LockbenchRun* Run) {
  TerminateJobObject(Run->Job, 130);
  WaitForSingleObject(Run->Process, INFINITE);
  CloseHandle(Run->Process);
  CloseHandle(Run->Job);
  delete Run;
}

// Windows tells of a file's growth only lazily: a short sleep stands in, so
// that a line is seen within a few milliseconds of its arrival.
void WaitForOutput(LockbenchRun* Run, int Milliseconds) {
  (void)Run;
  Sleep(static_cast<DWORD>(Milliseconds < 5 ? Milliseconds : 5));
}

bool ReadRunCpu(LockbenchRun* Run, double* Used, std::string* Reason) {
  static const bool Wine = UnderWine();
  if (Wine) {
    *Reason = "Wine does not report another process's processor time";
    return false;
  }
  FILETIME Created, Exited, Kernel, User;
  if (!GetProcessTimes(Run->Process, &Created, &Exited, &Kernel, &User)) {
    *Reason = "GetProcessTimes: " + ErrorText(GetLastError());
    return false;
  }
  *Used = Seconds(Kernel) + Seconds(User);
  return true;
}

void StopLockbench(LockbenchRun* Run, bool ForGood) {
  // A console's Ctrl-C reaches lockbench too, and ends it; this covers a run
  // without one, or one that did not end.
  (void)ForGood;
  TerminateJobObject(Run->Job, 130);
}
