#pragma once
// A prepared, not yet started child process for one tool, for callers that
// hold a dialogue with it over pipes (the Codex app server). It is bound to
// the context it was made with: a running process is terminated when the
// context ends, and starting after the end fails with the context's error.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/result.h"

namespace pelloquin {

// The parent's end of the child's standard output. `close` may be called from
// another thread; a read blocked at that moment fails at once.
class PipeReader {
 public:
  virtual ~PipeReader() = default;
  // Bytes read (0 at the end of the stream), or an error.
  virtual Result<std::size_t> read(std::span<char> buffer) = 0;
  virtual void close() = 0;
};

// The parent's end of the child's standard input.
class PipeWriter {
 public:
  virtual ~PipeWriter() = default;
  virtual Error write(std::string_view bytes) = 0;
  virtual void close() = 0;
};

class ToolCommand {
 public:
  virtual ~ToolCommand() = default;
  // Before start: pipes to the child's standard input and from its standard
  // output. Streams left unattached are on the null device; standard error of
  // a command made for a dialogue always is.
  virtual Result<std::unique_ptr<PipeWriter>> stdinPipe() = 0;
  virtual Result<std::unique_ptr<PipeReader>> stdoutPipe() = 0;
  virtual Error start() = 0;
  // Blocks until the child has ended; its exit status read as unsigned 32-bit.
  virtual Result<std::int64_t> wait() = 0;
  // Ends the started child at once (TerminateProcess, or SIGKILL).
  virtual void terminate() = 0;
};

Result<std::unique_ptr<ToolCommand>> toolCommand(const Context& ctx, std::string_view tool,
                                                 const std::vector<std::string>& args);

}  // namespace pelloquin
