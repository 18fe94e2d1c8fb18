#include "tools/tool_search.h"

#include "platform/windows_path.h"
#include "tools/cli_error.h"
#include "tools/installed_cli.h"
#include "tools/packaged_codex.h"
#include "tools/tool_names.h"

namespace pelloquin {

std::string knownDirectory(const SystemQueries& system, KnownFolder folder) {
  std::string path = system.knownFolder(folder);
  if (!isAbsoluteWindowsPath(path)) return {};
  return path;
}

bool regularAbsolute(const SystemQueries& system, std::string_view path) {
  if (path.empty() || !isAbsoluteWindowsPath(path)) return false;
  if (!system.isRegularFile(path)) return false;
  // An ".exe" that lacks the executable header cannot run: npm leaves Claude
  // Code's "bin\claude.exe" as a text stub when its install script is skipped.
  const bool executable = path.size() >= 4 && lowerAscii(path.substr(path.size() - 4)) == ".exe";
  return !executable || system.fileStart(path, 2) == "MZ";
}

Result<ToolLocation> findTool(std::string_view tool, const SystemQueries& system) {
  if (tool == kCodexCommand) return bundledOrInstalledCodex(system);
  if (tool == kClaudeCommand || tool == kAntigravityCommand)
    return installedWindowsCLI(system, tool);
  return errCLINotFound();
}

}  // namespace pelloquin
