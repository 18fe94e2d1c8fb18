#pragma once
// Child processes started by absolute path with an argument list, never
// through a shell and never by a name the system would look up. Each of the
// three standard streams is either a pipe to this process or the null device.
// The child inherits its three standard handles and nothing else (on Windows
// through an explicit handle list; elsewhere every descriptor of ours is
// close-on-exec), so tools started at the same moment on several threads never
// hold each other's pipes open.
//
// Starting hands back the running child together with the parent's ends of
// its pipes, as one value.
//
// Threads: `wait` and `terminate` of one process may be called from different
// threads at once (a waiter and a context's end). A pipe is used by one thread,
// except `close`, which may come from any thread and wakes a read or write
// blocked on it at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace pelloquin {

class PipeChannel;  // the platform's side of one end (platform/pipe_channel.h)

// The parent's end of one pipe to or from a child; closed when dropped.
class PipeEnd {
 public:
  explicit PipeEnd(std::unique_ptr<PipeChannel> channel);
  PipeEnd(PipeEnd&&) noexcept;
  PipeEnd& operator=(PipeEnd&&) noexcept;

  // Any thread; idempotent. The end is released at once, or by a transfer
  // that is under way as soon as it has woken.
  void close();

 protected:
  ~PipeEnd();
  std::unique_ptr<PipeChannel> channel_;
};

// The parent's reading end of a pipe from a child's output.
class PipeIn final : public PipeEnd {
 public:
  using PipeEnd::PipeEnd;
  // Bytes read, 0 at the end of the stream; an error once closed.
  Result<std::size_t> read(std::span<char> buffer);
};

// The parent's writing end of a pipe into a child's input.
class PipeOut final : public PipeEnd {
 public:
  using PipeEnd::PipeEnd;
  // Writes every byte, or fails (a closed pipe, a child that has gone).
  Error write(std::string_view bytes);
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
  struct State;  // the platform's handle on the child
  // Defined beside `State`, where it is a complete type.
  struct StateDeleter {
    void operator()(State* state) const noexcept;
  };
  using StatePointer = std::unique_ptr<State, StateDeleter>;

  explicit Process(StatePointer state);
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
  StatePointer state_;
};

struct StartedProcess {
  Process process;
  std::unique_ptr<PipeOut> input;  // set when input is Stream::Pipe
  std::unique_ptr<PipeIn> output;  // set when output is Stream::Pipe
  std::unique_ptr<PipeIn> error;   // set when error is Stream::Pipe
};

}  // namespace pelloquin
