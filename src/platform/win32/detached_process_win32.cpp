// Detached start on Windows. The program gets the null device for its three
// standard handles, passed through an explicit handle list so that it
// inherits nothing else, no console (DETACHED_PROCESS), a process group of its
// own, and leaves our job when the job allows it. Windows keeps no live parent
// link that ending our process or its tree would follow once we have exited,
// so no middle process is needed here: the program is left alone as soon as
// this short process is gone.
#include <windows.h>

#include <vector>

#include "platform/detached_process.h"
#include "platform/utf.h"
#include "platform/win32/unique_resource.h"
#include "platform/windows_command_line.h"
#include "platform/windows_path.h"

namespace pelloquin {
namespace {

// The extra creation flag that takes the program out of our job, or an error
// when the job would keep it (and end it with itself).
Result<DWORD> breakawayFlag() {
  BOOL inJob = FALSE;
  if (!IsProcessInJob(GetCurrentProcess(), nullptr, &inJob)) {
    return Error::fromLastError("could not tell whether this process is in a job");
  }
  if (!inJob) return DWORD{0};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits,
                                 nullptr)) {
    return Error::fromLastError("could not read this process's job");
  }
  const DWORD flags = limits.BasicLimitInformation.LimitFlags;
  if (flags & JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK)
    return DWORD{0};  // children leave by themselves
  if (flags & JOB_OBJECT_LIMIT_BREAKAWAY_OK) return DWORD{CREATE_BREAKAWAY_FROM_JOB};
  return Error::make("this process's job lets no child leave it");
}

class AttributeList {
 public:
  explicit AttributeList(HANDLE inherited) : inherited_(inherited) {}
  ~AttributeList() {
    if (ready_) DeleteProcThreadAttributeList(get());
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  Error prepare() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!InitializeProcThreadAttributeList(get(), 1, 0, &size)) {
      return Error::fromLastError("could not prepare a process");
    }
    ready_ = true;
    if (!UpdateProcThreadAttribute(get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherited_,
                                   sizeof inherited_, nullptr, nullptr)) {
      return Error::fromLastError("could not prepare a process");
    }
    return {};
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  HANDLE inherited_;  // the list points at it
  std::vector<unsigned char> storage_;
  bool ready_ = false;
};

}  // namespace

Error startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  if (!isAbsoluteWindowsPath(program)) {
    return Error::make("cannot start a program by a path that is not absolute: " + program);
  }
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) {
      return Error::make("cannot pass an argument that holds a NUL character");
    }
  }
  Result<DWORD> breakaway = breakawayFlag();
  if (!breakaway) return breakaway.error();
  Result<std::string> line = windowsCommandLine(program, arguments);
  if (!line) return line.error();
  std::wstring commandLine = widen(*line);
  std::wstring path = widen(program);
  // It works in the program's own folder, so it holds no caller's folder open.
  std::wstring folder = path.substr(0, path.find_last_of(L"\\/"));

  SECURITY_ATTRIBUTES inheritable{.nLength = sizeof(SECURITY_ATTRIBUTES),
                                  .lpSecurityDescriptor = nullptr,
                                  .bInheritHandle = TRUE};
  win32::UniqueHandle null(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                       OPEN_EXISTING, 0, nullptr));
  if (!null) return Error::fromLastError("could not open the null device");
  AttributeList list(null.get());
  if (Error e = list.prepare()) return e;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = null.get();
  startup.StartupInfo.hStdOutput = null.get();
  startup.StartupInfo.hStdError = null.get();
  startup.lpAttributeList = list.get();

  const DWORD flags =
      EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | *breakaway;
  PROCESS_INFORMATION info{};
  // Wine's loader now and then fails to lay out a new process and says
  // ERROR_INTERNAL_ERROR; no process exists then, so trying again is safe.
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                       folder.c_str(), &startup.StartupInfo, &info)) {
      break;
    }
    DWORD code = GetLastError();
    if (code != ERROR_INTERNAL_ERROR || attempt == 3) {
      return Error::fromWindowsError("could not start " + program, code);
    }
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

}  // namespace pelloquin
