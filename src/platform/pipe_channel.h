#pragma once
// The platform's side of one parent end of a child's pipe, behind `PipeIn`
// and `PipeOut`. A transfer runs on one thread while `close` may come from
// another: whoever finishes last releases the end's handles, `close` when no
// transfer is under way, else the transfer as it ends (woken by `close`).
// That bookkeeping is here, behind its own lock; each platform supplies the
// transfers, the wake-up and the release (and a test may supply in-memory
// ones, to stand a tool's pipes in a `PipeIn` and a `PipeOut`).
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "platform/process.h"
#include "platform/result.h"

namespace pelloquin {

// The error of a transfer on an end that is closed, or was closed under it.
Error pipeClosedError();

class PipeChannel {
 public:
  PipeChannel() = default;
  PipeChannel(const PipeChannel&) = delete;
  PipeChannel& operator=(const PipeChannel&) = delete;
  virtual ~PipeChannel() = default;

  // Starts a transfer; false once the end is closed.
  bool begin();
  // Ends a transfer. True when the end was closed meanwhile, in which case
  // the handles have been released.
  bool end();
  // Closes once: wakes a transfer under way, or else releases at once.
  void close();

  // One read or write, blocking until the pipe is ready or `close` wakes it
  // (then pipeClosedError). Reads give 0 at the end of the stream; writes
  // move at least one byte of a non-empty `bytes`.
  virtual Result<std::size_t> readSome(std::span<char> buffer) = 0;
  virtual Result<std::size_t> writeSome(std::string_view bytes) = 0;

 protected:
  virtual void wake() = 0;
  virtual void release() = 0;

 private:
  std::mutex mutex_;
  bool closed_ = false;
  bool busy_ = false;
};

// The error of waiting for a program that was detached: it is not our child.
Error notOurChildError();

// What both platforms check before they start anything: an absolute program
// path (`programIsAbsolute`, by the platform's rules), no argument that holds
// a NUL character, and no pipe to a program that is to be detached.
Error checkStartable(const ProcessOptions& options, bool programIsAbsolute);

}  // namespace pelloquin
