#pragma once
// Child processes started by absolute path with an argument list, never
// through a shell and never by a name the system would look up. Each of the
// three standard streams is either a pipe to this process or the null device.
// The child inherits its three standard handles and nothing else (on Windows
// through an explicit handle list; elsewhere every descriptor of ours is
// close-on-exec), so tools started at the same moment on several threads never
// hold each other's pipes open.
//
// Starting hands back the running child, which owns the parent's ends of its
// pipes. With `Detach::Yes` the same start leaves the program on its own: it
// owes the starter nothing and nothing done to the starter reaches it. Its
// streams are all the null device, and it is not our child once started: on
// POSIX it is started through a middle process that puts itself in a new
// session, starts it and exits at once, so its parent becomes the system's; on
// Windows it gets no console and a process group of its own, and leaves our
// job when the job allows that (when the job lets no child leave, the start
// fails: the program would end with the job). Without a working directory it
// works in a folder that nobody removes under it (POSIX: the root; Windows:
// its own folder), never in ours.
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

// The parent's end of one pipe to or from a child; closed when dropped. An end
// without a channel (the stream is on the null device) reads and writes as a
// closed one.
class PipeEnd {
 public:
  explicit PipeEnd(std::unique_ptr<PipeChannel> channel = nullptr);
  PipeEnd(PipeEnd&&) noexcept;
  PipeEnd& operator=(PipeEnd&&) noexcept;

  // Any thread; idempotent. The end is released at once, or by a transfer
  // that is under way as soon as it has woken.
  void close();
  // True when the stream is a pipe (closed or not), false on the null device.
  bool piped() const { return channel_ != nullptr; }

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
enum class Detach { No, Yes };

struct ProcessOptions {
  std::string program;                 // absolute path, UTF-8
  std::vector<std::string> arguments;  // after the program itself
  std::string workingDirectory;        // empty: ours, or when detached as above
  Stream input = Stream::Null;
  Stream output = Stream::Null;
  Stream error = Stream::Null;
  Detach detach = Detach::No;  // Yes: every stream must be Stream::Null
};

// A started child. Dropping it (or assigning over it) while the child runs
// terminates the child and waits for it, so a child never outlives its owner.
// A detached program is not ours: its `Process` holds no child, its `wait`
// fails and its `terminate` does nothing.
class Process {
 public:
  struct State;  // the platform's handle on the child
  // Defined beside `State`, where it is a complete type.
  struct StateDeleter {
    void operator()(State* state) const noexcept;
  };
  using StatePointer = std::unique_ptr<State, StateDeleter>;

  // Made by the platform's start: the child (none when detached) and the
  // parent's ends of its streams.
  Process(StatePointer state, PipeOut input, PipeIn output, PipeIn error);
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();

  static Result<Process> start(const ProcessOptions& options);

  // Blocks until the child has ended; its exit status as an unsigned 32-bit
  // value widened (POSIX: the exit status, or 128 + the signal's number).
  // On Windows whatever the child left running in its job ends then too.
  // May be called again and from several threads.
  Result<std::int64_t> wait();
  // Ends the child at once (TerminateProcess, SIGKILL); nothing once it has
  // ended. Safe beside a `wait` on another thread.
  void terminate();
  std::uint32_t id() const;

  PipeOut input;  // piped when input is Stream::Pipe
  PipeIn output;  // piped when output is Stream::Pipe
  PipeIn error;   // piped when error is Stream::Pipe

 private:
  void endChild();
  StatePointer state_;
};

}  // namespace pelloquin
