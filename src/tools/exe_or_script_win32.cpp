// On Windows the searches ask the real system, afresh on every call.
#include "platform/win32/windows_system.h"
#include "tools/tool_search.h"

namespace pelloquin {

Result<ToolLocation> exeOrScript(std::string_view tool) {
  const win32::WindowsSystem system;
  return exeOrScript(system, tool);
}

}  // namespace pelloquin
