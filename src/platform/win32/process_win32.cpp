// Child processes on Windows. CreateProcessW gets the absolute program path as
// the application name, a command line quoted for CommandLineToArgvW, a hidden
// window, and an explicit handle list holding only the child's three standard
// handles: nothing else of ours (another child's pipe, a server socket) can be
// inherited, even when several threads start children at the same moment.
//
// The parent's pipe ends are overlapped named-pipe ends, so that `close` from
// another thread can wake a blocked transfer at once (CancelIoEx); the child's
// ends are ordinary synchronous handles.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <mutex>
#include <vector>

#include "platform/base64url.h"
#include "platform/crypto.h"
#include "platform/pipe_end_state.h"
#include "platform/process.h"
#include "platform/utf.h"
#include "platform/win32/system_library.h"
#include "platform/win32/unique_resource.h"
#include "platform/windows_command_line.h"
#include "platform/windows_path.h"

namespace pelloquin {
namespace {

using win32::UniqueHandle;

Error systemError(const std::string& what, DWORD code) {
  return Error::make(what + ": " + win32::systemMessage(code), code);
}

Error closedError() {
  static const Error error = Error::make("the pipe was closed");
  return error;
}

// One parent end. Whoever finishes last releases the handle: `close` when no
// transfer is under way, else the transfer as soon as it has woken.
struct PipeEnd {
  PipeEndState state;
  UniqueHandle pipe;
  UniqueHandle ioDone;  // manual-reset event of the pending transfer
  UniqueHandle wake;    // manual-reset event set by `close`

  bool begin() { return state.begin(); }
  // True when the end was closed meanwhile (and is now released).
  bool end() {
    return state.end([this] { pipe.reset(); });
  }
  void close() {
    state.close([this] { SetEvent(wake.get()); }, [this] { pipe.reset(); });
  }

  // One overlapped read or write; the number of bytes moved, 0 at the end of
  // the stream when reading.
  Result<DWORD> transfer(bool reading, void* data, DWORD size) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = ioDone.get();
    ResetEvent(ioDone.get());
    BOOL ok = reading ? ReadFile(pipe.get(), data, size, nullptr, &overlapped)
                      : WriteFile(pipe.get(), data, size, nullptr, &overlapped);
    if (!ok) {
      DWORD code = GetLastError();
      if (code != ERROR_IO_PENDING) return failure(reading, code);
      HANDLE events[2] = {ioDone.get(), wake.get()};
      DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
      if (which != WAIT_OBJECT_0) CancelIoEx(pipe.get(), &overlapped);
    }
    DWORD moved = 0;
    if (!GetOverlappedResult(pipe.get(), &overlapped, &moved, TRUE)) {
      return failure(reading, GetLastError());
    }
    return moved;
  }

  static Result<DWORD> failure(bool reading, DWORD code) {
    if (code == ERROR_OPERATION_ABORTED) return closedError();
    if (reading && (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF ||
                    code == ERROR_PIPE_NOT_CONNECTED)) {
      return DWORD{0};
    }
    return systemError(reading ? "could not read from a pipe" : "could not write to a pipe", code);
  }
};

struct Pipe {
  std::unique_ptr<PipeEnd> parent;
  UniqueHandle child;
};

// A named pipe with a random name, created as its only instance (so no one
// can have made it first) and joined at once by the child's end.
Result<Pipe> makePipe(bool parentReads) {
  static std::atomic<unsigned> serial = 0;
  std::array<std::uint8_t, 12> random{};
  if (Error e = fillRandom(random)) return e.wrap("could not name a pipe");
  std::wstring name = L"\\\\.\\pipe\\pelloquin-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(serial++) + L"-" + widen(lowerHex(random));

  DWORD openMode = (parentReads ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) |
                   FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
  DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
  constexpr DWORD bufferSize = 64 * 1024;
  UniqueHandle server(
      CreateNamedPipeW(name.c_str(), openMode, pipeMode, 1, bufferSize, bufferSize, 0, nullptr));
  if (!server) return systemError("could not create a pipe", GetLastError());

  DWORD access =
      parentReads ? (GENERIC_WRITE | FILE_READ_ATTRIBUTES) : (GENERIC_READ | FILE_WRITE_ATTRIBUTES);
  UniqueHandle client(CreateFileW(name.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!client) return systemError("could not open a pipe", GetLastError());

  auto end = std::make_unique<PipeEnd>();
  end->pipe = std::move(server);
  end->ioDone.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  end->wake.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!end->ioDone || !end->wake) return systemError("could not create an event", GetLastError());
  return Pipe{std::move(end), std::move(client)};
}

// The attribute list that limits inheritance to the given handles.
class HandleList {
 public:
  static Result<std::unique_ptr<HandleList>> make(std::vector<HANDLE> handles) {
    auto list = std::unique_ptr<HandleList>(new HandleList(std::move(handles)));
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    list->storage_.resize(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list->storage_.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
      return systemError("could not prepare a process", GetLastError());
    }
    list->initialised_ = true;
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   list->handles_.data(), list->handles_.size() * sizeof(HANDLE),
                                   nullptr, nullptr)) {
      return systemError("could not prepare a process", GetLastError());
    }
    return list;
  }
  ~HandleList() {
    if (initialised_) DeleteProcThreadAttributeList(get());
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  std::vector<HANDLE> handles_;  // must outlive the list, which points into it
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
};

template <class End>
std::unique_ptr<End> wrapEnd(std::unique_ptr<PipeEnd> end) {
  auto state = std::make_unique<typename End::State>();
  state->end = std::move(end);
  return std::make_unique<End>(std::move(state));
}

}  // namespace

struct PipeIn::State {
  std::unique_ptr<PipeEnd> end;
};

struct PipeOut::State {
  std::unique_ptr<PipeEnd> end;
};

PipeIn::PipeIn(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeIn::PipeIn(PipeIn&&) noexcept = default;
PipeIn& PipeIn::operator=(PipeIn&&) noexcept = default;
PipeIn::~PipeIn() { close(); }

Result<std::size_t> PipeIn::read(std::span<char> buffer) {
  PipeEnd* end = state_ ? state_->end.get() : nullptr;
  if (!end || !end->begin()) return closedError();
  DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1 << 30));
  Result<DWORD> moved = end->transfer(true, buffer.data(), size);
  if (end->end()) return closedError();
  if (!moved) return moved.error();
  return static_cast<std::size_t>(*moved);
}

void PipeIn::close() {
  if (state_ && state_->end) state_->end->close();
}

PipeOut::PipeOut(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeOut::PipeOut(PipeOut&&) noexcept = default;
PipeOut& PipeOut::operator=(PipeOut&&) noexcept = default;
PipeOut::~PipeOut() { close(); }

Error PipeOut::write(std::string_view bytes) {
  PipeEnd* end = state_ ? state_->end.get() : nullptr;
  if (!end || !end->begin()) return closedError();
  Error failure;
  while (!bytes.empty()) {
    DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
    Result<DWORD> moved = end->transfer(false, const_cast<char*>(bytes.data()), size);
    if (!moved) {
      failure = moved.error();
      break;
    }
    bytes.remove_prefix(*moved);
  }
  if (end->end()) return closedError();
  return failure;
}

void PipeOut::close() {
  if (state_ && state_->end) state_->end->close();
}

struct Process::State {
  UniqueHandle process;
  DWORD id = 0;
};

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    endChild();
    state_ = std::move(other.state_);
  }
  return *this;
}

Process::~Process() { endChild(); }

void Process::endChild() {
  if (!state_) return;
  terminate();
  (void)wait();
}

std::uint32_t Process::id() const { return state_->id; }

Result<std::int64_t> Process::wait() {
  if (WaitForSingleObject(state_->process.get(), INFINITE) != WAIT_OBJECT_0) {
    return systemError("could not wait for a process", GetLastError());
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(state_->process.get(), &code)) {
    return systemError("could not read a process's exit code", GetLastError());
  }
  return static_cast<std::int64_t>(code);
}

void Process::terminate() {
  // Fails harmlessly once the process has ended; the handle stays valid until
  // this object is dropped, so it can never name another process.
  TerminateProcess(state_->process.get(), 1);
}

Result<StartedProcess> Process::start(const ProcessOptions& options) {
  if (!isAbsoluteWindowsPath(options.program)) {
    return Error::make("cannot start a program by a path that is not absolute: " + options.program);
  }
  for (const std::string& argument : options.arguments) {
    if (argument.find('\0') != std::string::npos) {
      return Error::make("cannot pass an argument that holds a NUL character");
    }
  }
  auto line = windowsCommandLine(options.program, options.arguments);
  if (!line) return line.error();
  std::wstring commandLine = widen(*line);
  std::wstring program = widen(options.program);
  std::wstring directory = widen(options.workingDirectory);

  UniqueHandle null(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  if (!null) return systemError("could not open the null device", GetLastError());

  const Stream modes[3] = {options.input, options.output, options.error};
  Pipe pipes[3];
  HANDLE standard[3];
  for (int stream = 0; stream < 3; ++stream) {
    if (modes[stream] == Stream::Null) {
      standard[stream] = null.get();
      continue;
    }
    auto pipe = makePipe(stream != 0);
    if (!pipe) return pipe.error();
    pipes[stream] = std::move(pipe).value();
    standard[stream] = pipes[stream].child.get();
  }

  // Only the child's ends become inheritable, and only through the list; they
  // are closed here right after the start.
  std::vector<HANDLE> inherited;
  for (HANDLE handle : standard) {
    if (std::find(inherited.begin(), inherited.end(), handle) != inherited.end()) continue;
    if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      return systemError("could not prepare a process", GetLastError());
    }
    inherited.push_back(handle);
  }
  auto list = HandleList::make(inherited);
  if (!list) return list.error();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = standard[0];
  startup.StartupInfo.hStdOutput = standard[1];
  startup.StartupInfo.hStdError = standard[2];
  startup.lpAttributeList = (*list)->get();

  PROCESS_INFORMATION info{};
  // Wine's loader now and then fails to lay out a new process (its shared
  // user data clashes with another mapping) and reports an internal error;
  // no process exists then, so trying again is safe. Windows never says it.
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo,
                       &info)) {
      break;
    }
    DWORD code = GetLastError();
    if (code != ERROR_INTERNAL_ERROR || attempt == 3) {
      return systemError("could not start " + options.program, code);
    }
  }
  UniqueHandle thread(info.hThread);  // not needed: released at once
  auto state = std::make_unique<Process::State>();
  state->process.reset(info.hProcess);
  state->id = info.dwProcessId;

  StartedProcess started{Process(std::move(state)), nullptr, nullptr, nullptr};
  if (pipes[0].parent) started.input = wrapEnd<PipeOut>(std::move(pipes[0].parent));
  if (pipes[1].parent) started.output = wrapEnd<PipeIn>(std::move(pipes[1].parent));
  if (pipes[2].parent) started.error = wrapEnd<PipeIn>(std::move(pipes[2].parent));
  return started;
}

}  // namespace pelloquin
