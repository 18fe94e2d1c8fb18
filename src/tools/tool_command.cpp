#include "tools/tool_command.h"

#include "tools/tool_process.h"

namespace pelloquin {

Result<std::unique_ptr<ToolCommand>> toolCommand(const Context& ctx, std::string_view tool,
                                                 const std::vector<std::string>& args) {
  Result<ToolLocation> location = exeOrScript(tool);
  if (!location) return location.error();
  return std::unique_ptr<ToolCommand>(commandFor(ctx, *location, args));
}

}  // namespace pelloquin
