// A lockbench run on Windows: CreateProcess, in a job object that ends
// whatever it started with it; a console control handler for Ctrl-C.
#include "report/process/LockbenchRun.h"

#include "platform/SystemErrorText.h"
#include "report/process/StartProcessWin32.h"

#include <windows.h>

#include <io.h>

#include <atomic>
#include <vector>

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

void CatchStopRequests() {
  SetConsoleCtrlHandler(OnControl, TRUE);
}

int StopRequests() {
  return Stops;
}

LockbenchRun* StartLockbench(const std::string& Program, NewFile* OutputFile,
                             const std::string& Observer, std::string* Reason) {
  (void)Observer; // FinishObserverFor gives none here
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

std::string FinishObserverFor(const std::string& Program, std::string* Why) {
  (void)Program;
  // A thread's exit time is kept only to the system clock's tick (about
  // 16 ms, longer than many measurements), and a debugger would stop the
  // whole run at each thread's end: neither observes without disturbing.
  *Why = "finish times are observed on Linux only: Windows tells a thread's end only to its "
         "clock tick, or to a debugger that stops the run";
  return "";
}
