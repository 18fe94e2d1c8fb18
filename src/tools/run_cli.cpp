#include "tools/run_cli.h"

#include "tools/tool_process.h"

namespace pelloquin {

CLIRun runCLI(const Context& ctx, std::string_view tool, const std::vector<std::string>& args) {
  Result<ToolLocation> location = findTool(tool);
  if (!location) return {.output = {}, .error = location.error()};
  return runLocated(ctx, *location, args);
}

}  // namespace pelloquin
