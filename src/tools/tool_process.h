#pragma once
// The part of running a tool that comes after finding it: `commandFor` turns a
// tool location and the caller's arguments into a prepared `ToolProcess`, and
// `runLocated` runs one to its end with bounded capture. `toolCommand` and
// `runCLI` are these two behind the search, so tests can drive them with the
// absolute path of a program of their own.
//
// A ToolProcess is bound to its context: starting after the context ended
// fails with the context's error and creates nothing, and a running child is
// terminated when the context ends. It runs in the user's home folder
// (USERPROFILE; unset or empty: our own current directory), with a hidden
// window and the inherited environment; every stream not attached is on the
// null device. Dropping it ends a child that still runs and waits for it.
//
// Threads: `terminate` and `wait` may be called from other threads than the
// one that started the child; the pipes follow PipeReader and PipeWriter.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/process.h"
#include "platform/result.h"
#include "tools/byte_writer.h"
#include "tools/run_cli.h"
#include "tools/tool_command.h"

namespace pelloquin {

inline constexpr std::int64_t kOutputLimit = 1'048'576;  // standard output kept by runCLI
inline constexpr std::int64_t kErrorLimit = 16'384;      // standard error kept by runCLI
// How long a run waits, once the tool has ended, for its output streams to
// close (a grandchild may still hold them open).
inline constexpr std::chrono::milliseconds kGracePeriod{700};

template <class End>
struct PipeSlot;

class ToolProcess final : public ToolCommand {
 public:
  ToolProcess(Context ctx, ProcessOptions options);
  ~ToolProcess() override;
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  Result<std::unique_ptr<PipeWriter>> stdinPipe() override;
  Result<std::unique_ptr<PipeReader>> stdoutPipe() override;
  Error start() override;
  Result<std::int64_t> wait() override;
  void terminate() override;

  // Before the start: copy standard output or standard error into `writer`
  // while the child runs (instead of a pipe for the caller).
  void copyStdoutTo(ByteWriter& writer);
  void copyStderrTo(ByteWriter& writer);

  // Starts, waits for the exit, then waits at most the grace period for the
  // copying to finish; streams still open then are closed. The exit status,
  // or an error: the start failed, the copying failed, or the streams
  // overran the grace period after an exit with status 0.
  Result<std::int64_t> run();

 private:
  Context ctx_;
  ProcessOptions options_;
  ByteWriter* stdoutWriter_ = nullptr;
  ByteWriter* stderrWriter_ = nullptr;
  // Pipes handed to the caller, filled at the start; held weakly, so a pipe
  // whose end the caller dropped before the start is not made at all.
  std::weak_ptr<PipeSlot<PipeOut>> stdinSlot_;
  std::weak_ptr<PipeSlot<PipeIn>> stdoutSlot_;
  std::optional<Process> process_;
  std::unique_ptr<PipeIn> copiedStdout_;
  std::unique_ptr<PipeIn> copiedStderr_;
  Context::Subscription binding_;
};

// The child's working directory: USERPROFILE, or empty (inherit) when that is
// unset or empty.
std::string toolWorkingDirectory();

// The argument list is the location's leading arguments, then `args`.
std::unique_ptr<ToolProcess> commandFor(const Context& ctx, const ToolLocation& location,
                                        const std::vector<std::string>& args);

CLIRun runLocated(const Context& ctx, const ToolLocation& location,
                  const std::vector<std::string>& args);

}  // namespace pelloquin
