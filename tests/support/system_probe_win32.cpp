// The fake-tool helpers that ask the system: Windows (and Wine).
#include <windows.h>
// needs the types that windows.h declares
#include <tlhelp32.h>

#include "platform/utf.h"
#include "platform/win32/unique_resource.h"
#include "support/fake_tool.h"

namespace pelloquin::test_support {

using win32::UniqueHandle;

std::string fakeToolPath() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return utf8Path(std::filesystem::path(self).parent_path() / "fake_tool.exe");
}

namespace {

std::optional<std::wstring> readVariable(const std::wstring& name) {
  std::wstring value(32768, L'\0');
  SetLastError(ERROR_SUCCESS);
  DWORD length =
      GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  value.resize(length);
  return value;
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(const char* name, std::optional<std::string> value)
    : name_(name) {
  std::wstring wide = widen(name);
  if (auto old = readVariable(wide)) previous_ = narrow(*old);
  SetEnvironmentVariableW(wide.c_str(), value ? widen(*value).c_str() : nullptr);
}

ScopedEnvironment::~ScopedEnvironment() {
  std::wstring wide = widen(name_);
  SetEnvironmentVariableW(wide.c_str(), previous_ ? widen(*previous_).c_str() : nullptr);
}

bool processAlive(std::uint32_t pid) {
  UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

void killProcess(std::uint32_t pid) {
  UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
  if (!process) return;
  TerminateProcess(process.get(), 1);
  WaitForSingleObject(process.get(), 5000);
}

std::vector<std::uint32_t> runningChildren() {
  std::vector<std::uint32_t> children;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return children;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == self && processAlive(entry.th32ProcessID)) {
      children.push_back(entry.th32ProcessID);
    }
  }
  return children;
}

}  // namespace pelloquin::test_support

namespace pelloquin::test_support {

StrayPipe::StrayPipe() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
    read_ = reinterpret_cast<std::intptr_t>(readEnd);
    write_ = reinterpret_cast<std::intptr_t>(writeEnd);
  }
}

StrayPipe::~StrayPipe() {
  closeWritingEnd();
  UniqueHandle closing(read_ == -1 ? nullptr : reinterpret_cast<HANDLE>(read_));
}

void StrayPipe::closeWritingEnd() {
  UniqueHandle closing(write_ == -1 ? nullptr : reinterpret_cast<HANDLE>(write_));
  write_ = -1;
}

bool StrayPipe::readsEndOfStream() {
  char byte;
  DWORD count = 0;
  if (read_ == -1) return false;
  BOOL ok = ReadFile(reinterpret_cast<HANDLE>(read_), &byte, 1, &count, nullptr);
  return !ok && GetLastError() == ERROR_BROKEN_PIPE;
}

}  // namespace pelloquin::test_support
