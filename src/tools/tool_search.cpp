#include "tools/tool_search.h"

#include "tools/cli_error.h"
#include "tools/installed_cli.h"
#include "tools/packaged_codex.h"
#include "platform/windows_path.h"

namespace pelloquin {

std::string knownDirectory(const SystemQueries& system, KnownFolder folder) {
  std::string path = system.knownFolder(folder);
  if (!isAbsoluteWindowsPath(path)) return {};
  return path;
}

bool regularAbsolute(const SystemQueries& system, std::string_view path) {
  if (path.empty() || !isAbsoluteWindowsPath(path)) return false;
  return system.isRegularFile(path);
}

Result<ToolLocation> exeOrScript(const SystemQueries& system, std::string_view tool) {
  if (tool == "codex") return bundledOrInstalledCodex(system);
  if (tool == "claude" || tool == "agy") return installedWindowsCLI(system, tool);
  return errCLINotFound();
}

}  // namespace pelloquin
