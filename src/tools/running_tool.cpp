#include "tools/running_tool.h"

#include "platform/try.h"
#include "tools/tool_process.h"

namespace pelloquin {

Result<std::unique_ptr<RunningTool>> startTool(const Context& ctx, std::string_view tool,
                                               const std::vector<std::string>& args) {
  ToolLocation location = TRY(findTool(tool));
  return startLocated(ctx, location, args);
}

}  // namespace pelloquin
