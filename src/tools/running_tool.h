#pragma once
// A tool started for a dialogue over its standard input and output (the Codex
// app server); its standard error is on the null device. It is bound to the
// context it was started with: starting after the context's end fails with the
// context's error and starts nothing, and the context's end terminates a
// running tool. Dropping it ends a tool that still runs and waits for it.
//
// This is the one seam between the providers and a real child process, so
// tests can stand an in-memory tool in its place (its pipe ends over
// in-memory channels, platform/pipe_channel.h).
//
// Threads: one thread reads and writes; closing either end, `wait` and
// `terminate` may come from any thread, and a read blocked when the output is
// closed fails at once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/process.h"
#include "platform/result.h"

namespace pelloquin {

class RunningTool {
 public:
  virtual ~RunningTool() = default;

  // Our end of the tool's standard input; closing it, the tool reads its end.
  virtual PipeOut& input() = 0;
  // Our end of its standard output.
  virtual PipeIn& output() = 0;

  // Blocks until the tool has ended; its exit status read as unsigned 32-bit.
  virtual Result<std::int64_t> wait() = 0;
  // Ends the tool at once (TerminateProcess, or SIGKILL).
  virtual void terminate() = 0;
};

// Finds `tool` as runCLI does and starts it with `args` for a dialogue.
Result<std::unique_ptr<RunningTool>> startTool(const Context& ctx, std::string_view tool,
                                               const std::vector<std::string>& args);

}  // namespace pelloquin
