/*
 * Runs a child program on Windows and collects its stdout and stderr through one pipe, then its
 * exit code. run_process adds every child to a single kill-on-close job. Each child starts
 * suspended, so it is inside the job before it runs, and it receives only this call's pipe write
 * end through a handle list. prepare_processes creates the job ahead of the first run; otherwise
 * children_job creates it on first use.
 */
#include <windows.h>

#include "installer/process.h"
#include "os/text.h"

namespace installer {
namespace {

// Converts UTF-8 to UTF-16 in two calls, one to measure and one to fill. Empty or unconvertible
// input gives an empty string.
std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// Every child joins this job; the system closes its last handle when the
// launcher ends, however it ends, and kill-on-close then ends the children
// and everything they started.
HANDLE children_job() {
  // A function-local static, so the job is created once on the first call, even with concurrent
  // callers. If creation fails, nullptr is kept and children run outside any job.
  static const HANDLE job = [] {
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    if (!j) return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &info, sizeof info)) {
      CloseHandle(j);
      return HANDLE(nullptr);
    }
    return j;
  }();
  return job;
}

}  // namespace

// Creating the job here means every child started later finds it ready.
void prepare_processes() { children_job(); }

ProcessResult run_process(const std::vector<std::string>& args, const std::string& cwd) {
  ProcessResult result;
  if (args.empty()) return result;
  std::wstring line = widen(windows_command_line(args));

  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return result;
  // Only the write end may be inherited; the read end stays with this process.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  // Only this call's write end goes to the child, so a child started on
  // another thread never keeps this pipe open.
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  SIZE_T list_size = 0;
  // This first call only reports the size the list needs for one attribute.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  if (list_size > 0) {
    list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, list_size));
    if (list && !InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
      HeapFree(GetProcessHeap(), 0, list);
      list = nullptr;
    }
    if (list && !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &write_end,
                                           sizeof write_end, nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      HeapFree(GetProcessHeap(), 0, list);
      list = nullptr;
    }
  }

  STARTUPINFOEXW si{};
  // Without a list, cb is the plain STARTUPINFO size and no handle list applies, so the child
  // inherits every inheritable handle.
  si.StartupInfo.cb = list ? sizeof si : sizeof si.StartupInfo;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nullptr;
  si.StartupInfo.hStdOutput = write_end;
  si.StartupInfo.hStdError = write_end;
  si.lpAttributeList = list;

  const std::wstring wcwd = widen(cwd);
  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so nothing it starts escapes.
  const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | (list ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                      cwd.empty() ? nullptr : wcwd.c_str(), &si.StartupInfo, &pi);
  if (list) {
    DeleteProcThreadAttributeList(list);
    HeapFree(GetProcessHeap(), 0, list);
  }
  // The parent's write end is closed right after the start. Once the child and everything holding
  // the write end exit, ReadFile reports the end instead of blocking.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    result.output = "cannot start " + args[0];
    return result;
  }
  // If joining fails, the child still runs, only outside the job.
  if (HANDLE job = children_job()) AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);

  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    // Reads until the pipe breaks or returns zero bytes. This must finish before the wait below,
    // or a child blocked on a full pipe would never exit.
    if (!ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    result.output.append(buffer, got);
  }
  CloseHandle(read_end);

  DWORD code = 0;
  const bool waited = WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0;
  const bool known = waited && GetExitCodeProcess(pi.hProcess, &code);
  // GetLastError is read before CloseHandle, which could change it.
  const DWORD why = known ? 0 : GetLastError();
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  if (!known) {
    // Never a success by default: the program's result is unknown.
    if (!result.output.empty() && result.output.back() != '\n') result.output += '\n';
    result.output += "cannot wait for " + args[0] + ": " + os::system_message(int(why));
    result.exit_code = -1;
    return result;
  }
  // The DWORD is reinterpreted as signed, so exit codes at or above 2^31 come out negative.
  result.exit_code = int32_t(code);
  return result;
}

}  // namespace installer
