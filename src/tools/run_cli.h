#pragma once
// The only road to the assistants' tools. `findTool` finds one of the three
// supported tools (tools/tool_names.h), as an executable or as a script that
// node.exe runs; `startTool` (running_tool.h)
// starts a hidden child process of it for a dialogue, bound to a context;
// `runCLI` runs it to its end with bounded capture (1 MiB of standard output, 16 KiB of standard
// error).
//
// Outcomes of runCLI: errCLINotFound itself when the tool is not installed;
// the context's own error (and no output) when the context ended, whatever the
// tool did; the captured output and a CLIError on a non-zero exit; the output
// and no error on exit status 0; no output and a plain error otherwise.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/result.h"
#include "platform/system_queries.h"

namespace pelloquin {

struct ToolLocation {
  std::string program;                        // absolute path: the tool, or node.exe
  std::vector<std::string> leadingArguments;  // empty, or the script for node.exe
};

// "codex" through the app package and its stand-alone places, "claude" and
// "agy" through their install folders, npm and the registered Path folders;
// any other name (compared byte for byte) is errCLINotFound with no search.
// Asks `system` afresh at every call.
Result<ToolLocation> findTool(std::string_view tool, const SystemQueries& system = runningSystem());

struct CLIRun {
  std::string output;  // standard output, at most 1,048,576 bytes
  Error error;
};

CLIRun runCLI(const Context& ctx, std::string_view tool, const std::vector<std::string>& args);

}  // namespace pelloquin
