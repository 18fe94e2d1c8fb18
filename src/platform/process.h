#pragma once
// Child processes started by absolute path with an argument list, never
// through a shell and never by a name the system would look up. Each of the
// three standard streams is either a pipe to this process or the null device.
// The child inherits its three standard handles and nothing else (on Windows
// through an explicit handle list; elsewhere every descriptor of ours is
// close-on-exec), so tools started at the same moment on several threads never
// hold each other's pipes open.
//
// Threads: `wait` and `terminate` of one process may be called from different
// threads at once (a waiter and a context's end). A pipe is used by one thread,
// except `close`, which may come from any thread and wakes a read or write
// blocked on it at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace pelloquin {

// The parent's reading end of a pipe from a child's output.
class PipeIn {
 public:
  struct State;
  explicit PipeIn(std::unique_ptr<State> state);
  PipeIn(PipeIn&&) noexcept;
  PipeIn& operator=(PipeIn&&) noexcept;
  ~PipeIn();

  // Bytes read, 0 at the end of the stream; an error once closed.
  Result<std::size_t> read(std::span<char> buffer);
  // Any thread; idempotent. The end is released at once, or by a read that
  // is under way as soon as it has woken.
  void close();

 private:
  std::unique_ptr<State> state_;
};

// The parent's writing end of a pipe into a child's input.
class PipeOut {
 public:
  struct State;
  explicit PipeOut(std::unique_ptr<State> state);
  PipeOut(PipeOut&&) noexcept;
  PipeOut& operator=(PipeOut&&) noexcept;
  ~PipeOut();

  // Writes every byte, or fails (a closed pipe, a child that has gone).
  Error write(std::string_view bytes);
  void close();

 private:
  std::unique_ptr<State> state_;
};

enum class Stream { Null, Pipe };

struct ProcessOptions {
  std::string program;                 // absolute path, UTF-8
  std::vector<std::string> arguments;  // after the program itself
  std::string workingDirectory;        // empty: the child inherits ours
  Stream input = Stream::Null;
  Stream output = Stream::Null;
  Stream error = Stream::Null;
};

struct StartedProcess;

// A started child. Dropping it (or assigning over it) while the child runs
// terminates the child and waits for it, so a child never outlives its owner.
class Process {
 public:
  struct State;
  explicit Process(std::unique_ptr<State> state);
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();

  static Result<StartedProcess> start(const ProcessOptions& options);

  // Blocks until the child has ended; its exit status as an unsigned 32-bit
  // value widened (POSIX: the exit status, or 128 + the signal's number).
  // May be called again and from several threads.
  Result<std::int64_t> wait();
  // Ends the child at once (TerminateProcess, SIGKILL); nothing once it has
  // ended. Safe beside a `wait` on another thread.
  void terminate();
  std::uint32_t id() const;

 private:
  void endChild();
  std::unique_ptr<State> state_;
};

struct StartedProcess {
  Process process;
  std::unique_ptr<PipeOut> input;  // set when input is Stream::Pipe
  std::unique_ptr<PipeIn> output;  // set when output is Stream::Pipe
  std::unique_ptr<PipeIn> error;   // set when error is Stream::Pipe
};

}  // namespace pelloquin
