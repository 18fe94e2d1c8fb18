#pragma once
// The only road to the assistants' tools. `exeOrScript` finds one of the three
// supported tools ("claude", "codex", "agy"); `startTool` (running_tool.h)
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

namespace pelloquin {

struct ToolLocation {
  std::string program;                        // absolute path: the tool, or node.exe
  std::vector<std::string> leadingArguments;  // empty, or the script for node.exe
};

Result<ToolLocation> exeOrScript(std::string_view tool);

struct CLIRun {
  std::string output;  // standard output, at most 1,048,576 bytes
  Error error;
};

CLIRun runCLI(const Context& ctx, std::string_view tool, const std::vector<std::string>& args);

}  // namespace pelloquin
