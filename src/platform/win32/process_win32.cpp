// Child processes on Windows. CreateProcessW gets the absolute program path as
// the application name, a command line quoted for CommandLineToArgvW, a hidden
// window, and an explicit handle list holding only the child's three standard
// handles: nothing else of ours (another child's pipe, a server socket) can be
// inherited, even when several threads start children at the same moment.
// We have no console to share, so a console tool gets one of its own without a
// window (CREATE_NO_WINDOW), which its own children share; otherwise each tool
// would get a console window (under Wine, a full console host each, which
// under many status lines at once starved the account checks).
//
// A console tool's console host is a child of the tool (conhost.exe under
// Wine, started headless by the tool itself) that inherits what the tool holds
// and may outlive it, holding those ends open. So each tool runs in a job of
// its own that ends everything still in it once the tool has ended (seen by
// `wait`), and at the latest when the tool's `Process` is dropped: neither its
// console host nor a process it left behind outlives the tool, so the tool's
// output ends with it.
//
// A detached program gets the null device for its three standard handles, no
// console (DETACHED_PROCESS), a process group of its own, and leaves our job
// when the job allows it. Windows keeps no live parent link that ending our
// process or its tree would follow once we have exited, so no middle process
// is needed here.
//
// The parent's pipe ends are overlapped named-pipe ends, so that `close` from
// another thread can wake a blocked transfer at once (CancelIoEx); the child's
// ends are ordinary synchronous handles.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "platform/base64url.h"
#include "platform/crypto.h"
#include "platform/pipe_channel.h"
#include "platform/process.h"
#include "platform/try.h"
#include "platform/utf.h"
#include "platform/win32/unique_resource.h"
#include "platform/windows_command_line.h"
#include "platform/windows_path.h"

namespace pelloquin {
namespace {

using win32::UniqueHandle;

constexpr DWORD kLargestTransfer = 1 << 30;

// One parent end, with the event of its pending transfer and the event that
// `close` sets to wake it.
class WindowsChannel final : public PipeChannel {
 public:
  WindowsChannel(UniqueHandle pipe, UniqueHandle ioDone, UniqueHandle wake)
      : pipe_(std::move(pipe)), ioDone_(std::move(ioDone)), wake_(std::move(wake)) {}

  Result<std::size_t> readSome(std::span<char> buffer) override {
    return transfer(Direction::Read, buffer.data(), buffer.size());
  }
  Result<std::size_t> writeSome(std::string_view bytes) override {
    return transfer(Direction::Write, const_cast<char*>(bytes.data()), bytes.size());
  }

 protected:
  void wake() override { SetEvent(wake_.get()); }
  void release() override { pipe_.reset(); }

 private:
  enum class Direction { Read, Write };

  // One overlapped read or write; the number of bytes moved, 0 at the end of
  // the stream when reading.
  Result<std::size_t> transfer(Direction direction, void* data, std::size_t length) {
    const bool reading = direction == Direction::Read;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(length, kLargestTransfer));
    OVERLAPPED overlapped{};
    overlapped.hEvent = ioDone_.get();
    ResetEvent(ioDone_.get());
    BOOL ok = reading ? ReadFile(pipe_.get(), data, size, nullptr, &overlapped)
                      : WriteFile(pipe_.get(), data, size, nullptr, &overlapped);
    if (!ok) {
      DWORD code = GetLastError();
      if (code != ERROR_IO_PENDING) return failure(reading, code);
      HANDLE events[2] = {ioDone_.get(), wake_.get()};
      DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
      if (which != WAIT_OBJECT_0) CancelIoEx(pipe_.get(), &overlapped);
    }
    DWORD moved = 0;
    if (!GetOverlappedResult(pipe_.get(), &overlapped, &moved, TRUE)) {
      return failure(reading, GetLastError());
    }
    return std::size_t{moved};
  }

  static Result<std::size_t> failure(bool reading, DWORD code) {
    if (code == ERROR_OPERATION_ABORTED) return pipeClosedError();
    if (reading && (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF ||
                    code == ERROR_PIPE_NOT_CONNECTED)) {
      return std::size_t{0};
    }
    return Error::fromWindowsError(
        reading ? "could not read from a pipe" : "could not write to a pipe", code);
  }

  UniqueHandle pipe_;
  UniqueHandle ioDone_;  // manual-reset event of the pending transfer
  UniqueHandle wake_;    // manual-reset event set by `close`
};

struct Pipe {
  std::unique_ptr<PipeChannel> parent;
  UniqueHandle child;
};

// A named pipe with a random name, created as its only instance (so no one
// can have made it first) and joined at once by the child's end.
Result<Pipe> makePipe(bool parentReads) {
  static std::atomic<unsigned> serial = 0;
  std::array<std::uint8_t, 12> random{};
  TRY_WRAP(fillRandom(random), "could not name a pipe");
  std::wstring name = L"\\\\.\\pipe\\pelloquin-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(serial++) + L"-" + widen(lowerHex(random));

  DWORD openMode = (parentReads ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) |
                   FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
  DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
  constexpr DWORD bufferSize = 64 * 1024;
  UniqueHandle server(
      CreateNamedPipeW(name.c_str(), openMode, pipeMode, 1, bufferSize, bufferSize, 0, nullptr));
  if (!server) return Error::fromLastError("could not create a pipe");

  DWORD access =
      parentReads ? (GENERIC_WRITE | FILE_READ_ATTRIBUTES) : (GENERIC_READ | FILE_WRITE_ATTRIBUTES);
  UniqueHandle client(CreateFileW(name.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!client) return Error::fromLastError("could not open a pipe");

  UniqueHandle ioDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueHandle wake(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ioDone || !wake) return Error::fromLastError("could not create an event");
  return Pipe{
      std::make_unique<WindowsChannel>(std::move(server), std::move(ioDone), std::move(wake)),
      std::move(client)};
}

// The attribute list that limits inheritance to the given handles.
class HandleList {
 public:
  static Result<std::unique_ptr<HandleList>> make(std::vector<HANDLE> handles) {
    auto list = std::unique_ptr<HandleList>(new HandleList(std::move(handles)));
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    list->storage_.resize(size);
    if (!InitializeProcThreadAttributeList(list->get(), 1, 0, &size)) {
      return Error::fromLastError("could not prepare a process");
    }
    list->initialised_ = true;
    if (!UpdateProcThreadAttribute(list->get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   list->handles_.data(), list->handles_.size() * sizeof(HANDLE),
                                   nullptr, nullptr)) {
      return Error::fromLastError("could not prepare a process");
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

// The child's three standard handles (the null device where a stream is not
// piped), the handles that own them, and the parent's end of each pipe.
struct ChildStreams {
  UniqueHandle null;
  UniqueHandle piped[3];
  HANDLE standard[3] = {};
  std::unique_ptr<PipeChannel> parent[3];
};

Result<ChildStreams> makeStreams(const ProcessOptions& options) {
  ChildStreams streams;
  streams.null.reset(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
  if (!streams.null) return Error::fromLastError("could not open the null device");
  const Stream modes[3] = {options.input, options.output, options.error};
  for (int stream = 0; stream < 3; ++stream) {
    streams.standard[stream] = streams.null.get();
    if (modes[stream] == Stream::Null) continue;
    Pipe pipe = TRY(makePipe(stream != 0));
    streams.parent[stream] = std::move(pipe.parent);
    streams.piped[stream] = std::move(pipe.child);
    streams.standard[stream] = streams.piped[stream].get();
  }
  return streams;
}

// Only the child's handles become inheritable, and only through the list;
// they are closed here right after the start.
Result<std::unique_ptr<HandleList>> inheritOnly(const HANDLE (&standard)[3]) {
  std::vector<HANDLE> inherited;
  for (HANDLE handle : standard) {
    if (std::find(inherited.begin(), inherited.end(), handle) != inherited.end()) continue;
    if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      return Error::fromLastError("could not prepare a process");
    }
    inherited.push_back(handle);
  }
  return HandleList::make(std::move(inherited));
}

// The extra creation flag that takes a detached program out of our job, or an
// error when the job would keep it (and end it with itself).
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

// A job that ends every process in it once its last handle is closed; none
// when the system refuses one (the child then runs without it).
UniqueHandle killOnCloseJob() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job && !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                      sizeof limits)) {
    job.reset();
  }
  return job;
}

// Starts the suspended child, in `job` when it can join it (a job of ours
// may refuse nested jobs on older systems: the child then runs without one).
Error resumeInJob(const PROCESS_INFORMATION& info, UniqueHandle& job) {
  if (job && !AssignProcessToJobObject(job.get(), info.hProcess)) job.reset();
  if (ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
    Error failed = Error::fromLastError("could not start a process");
    TerminateProcess(info.hProcess, 1);
    return failed;
  }
  return {};
}

Result<DWORD> creationFlags(const ProcessOptions& options) {
  if (options.detach == Detach::No) {
    return DWORD{EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_SUSPENDED};
  }
  const DWORD breakaway = TRY(breakawayFlag());
  return DWORD{EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP |
               breakaway};
}

// The child's folder: the one asked for; else ours, or a detached program's
// own, so that it holds no caller's folder open.
std::wstring workingFolder(const ProcessOptions& options) {
  if (!options.workingDirectory.empty() || options.detach == Detach::No) {
    return widen(options.workingDirectory);
  }
  const std::wstring path = widen(options.program);
  return path.substr(0, path.find_last_of(L"\\/"));
}

Result<PROCESS_INFORMATION> createProcess(const ProcessOptions& options, std::wstring& commandLine,
                                          const HANDLE (&standard)[3], HandleList& inherited) {
  const DWORD flags = TRY(creationFlags(options));
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = standard[0];
  startup.StartupInfo.hStdOutput = standard[1];
  startup.StartupInfo.hStdError = standard[2];
  startup.lpAttributeList = inherited.get();
  const std::wstring program = widen(options.program);
  const std::wstring directory = workingFolder(options);

  PROCESS_INFORMATION info{};
  // Wine's loader now and then fails to lay out a new process (its shared
  // user data clashes with another mapping) and reports an internal error;
  // no process exists then, so trying again is safe. Windows never says it.
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                       directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo,
                       &info)) {
      return info;
    }
    DWORD code = GetLastError();
    if (code != ERROR_INTERNAL_ERROR || attempt == 3) {
      return Error::fromWindowsError("could not start " + options.program, code);
    }
  }
}

}  // namespace

struct Process::State {
  UniqueHandle process;
  DWORD id = 0;
  UniqueHandle job;  // closing it ends what the child left running
};

void Process::StateDeleter::operator()(State* state) const noexcept { delete state; }

std::uint32_t Process::id() const { return state_ ? state_->id : 0; }

Result<std::int64_t> Process::wait() {
  if (!state_) return notOurChildError();
  if (WaitForSingleObject(state_->process.get(), INFINITE) != WAIT_OBJECT_0) {
    return Error::fromLastError("could not wait for a process");
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(state_->process.get(), &code)) {
    return Error::fromLastError("could not read a process's exit code");
  }
  // What the tool left in its job (its console host above all) ends with it.
  if (state_->job) TerminateJobObject(state_->job.get(), code);
  return static_cast<std::int64_t>(code);
}

void Process::terminate() {
  // Fails harmlessly once the process has ended; the handle stays valid until
  // this object is dropped, so it can never name another process.
  if (state_) TerminateProcess(state_->process.get(), 1);
}

Result<Process> Process::start(const ProcessOptions& options) {
  TRY(checkStartable(options, isAbsoluteWindowsPath(options.program)));
  std::wstring commandLine = widen(TRY(windowsCommandLine(options.program, options.arguments)));
  ChildStreams streams = TRY(makeStreams(options));
  std::unique_ptr<HandleList> inherited = TRY(inheritOnly(streams.standard));
  PROCESS_INFORMATION info = TRY(createProcess(options, commandLine, streams.standard, *inherited));
  UniqueHandle thread(info.hThread);  // not needed once it runs: released at once
  UniqueHandle process(info.hProcess);
  StatePointer state;
  if (options.detach == Detach::No) {
    UniqueHandle job = killOnCloseJob();
    // Dropped with `process` on a failure: the child has been terminated.
    TRY(resumeInJob(info, job));
    state.reset(
        new State{.process = std::move(process), .id = info.dwProcessId, .job = std::move(job)});
  }
  // The child's ends go with `streams`: only the child holds them now.
  return Process(std::move(state), PipeOut(std::move(streams.parent[0])),
                 PipeIn(std::move(streams.parent[1])), PipeIn(std::move(streams.parent[2])));
}

}  // namespace pelloquin
