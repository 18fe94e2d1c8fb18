#include "tools/installed_cli.h"

#include <unordered_set>

#include "platform/ascii_text.h"
#include "platform/windows_path.h"
#include "tools/cli_error.h"
#include "tools/tool_names.h"
#include "tools/tool_search.h"

namespace pelloquin {
namespace {

constexpr std::string_view kUserEnvironmentKey = "Environment";
constexpr std::string_view kMachineEnvironmentKey =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Pieces of a Path value: split at each ";" outside double quotes, with every
// quote character removed.
std::vector<std::string> splitPathValue(std::string_view value) {
  std::vector<std::string> pieces(1);
  bool quoted = false;
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// The text of a Path value as the search uses it, or nullopt to pass it over.
std::optional<std::string> pathValueText(const SystemQueries& system, RegistryRoot root,
                                         std::string_view key) {
  std::optional<RegistryValue> value = system.registryValue(root, key, "Path");
  if (!value) return std::nullopt;
  switch (value->type) {
    case RegistryValueType::Text:
      return std::move(value->text);
    case RegistryValueType::ExpandableText:
      return system.expandEnvironment(value->text);
    case RegistryValueType::Number:
    case RegistryValueType::Other:
      break;
  }
  return std::nullopt;
}

// The first folder of `folders` that holds a node.exe, as that node.exe.
std::string firstNode(const SystemQueries& system, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::string node = joinWindowsPath(folder, {"node.exe"});
    if (regularAbsolute(system, node)) return node;
  }
  return {};
}

}  // namespace

std::vector<std::string> registeredCLIDirectories(const SystemQueries& system) {
  std::unordered_set<std::string> taken;
  for (std::string excluded : {system.currentDirectory(), system.executableFolder(),
                               joinWindowsPath(knownDirectory(system, KnownFolder::LocalAppData),
                                               {"Microsoft", "WindowsApps"})}) {
    if (!excluded.empty()) taken.insert(foldPathCase(cleanWindowsPath(excluded)));
  }

  std::vector<std::string> directories;
  const std::pair<RegistryRoot, std::string_view> sources[] = {
      {RegistryRoot::CurrentUser, kUserEnvironmentKey},
      {RegistryRoot::LocalMachine, kMachineEnvironmentKey},
  };
  for (const auto& [root, key] : sources) {
    std::optional<std::string> text = pathValueText(system, root, key);
    if (!text) continue;
    for (const std::string& piece : splitPathValue(*text)) {
      std::string_view trimmed = trimAscii(piece);
      if (trimmed.empty()) continue;
      std::string cleaned = cleanWindowsPath(trimmed);
      if (!isDriveAbsoluteWindowsPath(cleaned)) continue;
      if (!taken.insert(foldPathCase(cleaned)).second) continue;
      directories.push_back(std::move(cleaned));
    }
  }
  return directories;
}

std::vector<std::string> npmModuleRoots(const SystemQueries& system) {
  std::vector<std::string> roots = {
      joinWindowsPath(knownDirectory(system, KnownFolder::RoamingAppData), {"npm", "node_modules"}),
      joinWindowsPath(knownDirectory(system, KnownFolder::ProgramFilesX64),
                      {"nodejs", "node_modules"}),
  };
  for (const std::string& directory : registeredCLIDirectories(system)) {
    roots.push_back(joinWindowsPath(directory, {"node_modules"}));
  }
  return roots;
}

ToolLocation claudeNPM(const SystemQueries& system, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    std::string package = joinWindowsPath(root, {"@anthropic-ai", "claude-code"});

    std::string own = joinWindowsPath(package, {"bin", "claude.exe"});
    if (regularAbsolute(system, own)) return {.program = own, .leadingArguments = {}};

    // The x64 package first on every processor: an Arm PC runs it emulated.
    for (std::string_view architecture : {"x64", "arm64"}) {
      std::string name = "claude-code-win32-" + std::string(architecture);
      for (const std::string& place :
           {joinWindowsPath(root, {"@anthropic-ai", name}),
            joinWindowsPath(package, {"node_modules", "@anthropic-ai", name})}) {
        for (const std::string& candidate : {joinWindowsPath(place, {"claude.exe"}),
                                             joinWindowsPath(place, {"bin", "claude.exe"})}) {
          if (regularAbsolute(system, candidate))
            return {.program = candidate, .leadingArguments = {}};
        }
      }
    }

    std::string script = joinWindowsPath(package, {"cli.js"});
    if (!regularAbsolute(system, script)) continue;
    std::vector<std::string> nodeFolders = {
        joinWindowsPath(knownDirectory(system, KnownFolder::ProgramFilesX64), {"nodejs"}),
        joinWindowsPath(knownDirectory(system, KnownFolder::ProgramFilesX86), {"nodejs"}),
        joinWindowsPath(knownDirectory(system, KnownFolder::LocalAppData), {"Programs", "nodejs"}),
    };
    for (std::string& directory : registeredCLIDirectories(system))
      nodeFolders.push_back(std::move(directory));
    std::string node = firstNode(system, nodeFolders);
    if (!node.empty()) return {.program = node, .leadingArguments = {script}};
  }
  return {};
}

Result<ToolLocation> installedWindowsCLI(const SystemQueries& system, std::string_view tool) {
  if (tool != kClaudeCommand && tool != kAntigravityCommand) return errCLINotFound();
  const std::string executable = std::string(tool) + ".exe";
  auto found = [](std::string path) -> Result<ToolLocation> {
    return ToolLocation{.program = std::move(path), .leadingArguments = {}};
  };

  std::vector<std::string> fixed;
  if (tool == kAntigravityCommand) {
    // Antigravity installs into a folder named as its command.
    fixed = {joinWindowsPath(knownDirectory(system, KnownFolder::LocalAppData),
                             {std::string(kAntigravityCommand), "bin", executable})};
  } else {
    fixed = {
        joinWindowsPath(knownDirectory(system, KnownFolder::Profile),
                        {".local", "bin", executable}),
        joinWindowsPath(knownDirectory(system, KnownFolder::LocalAppData),
                        {"Microsoft", "WinGet", "Links", executable}),
        joinWindowsPath(knownDirectory(system, KnownFolder::ProgramFilesX64),
                        {"WinGet", "Links", executable}),
    };
  }
  for (std::string& candidate : fixed) {
    if (regularAbsolute(system, candidate)) return found(std::move(candidate));
  }

  if (tool == kClaudeCommand) {
    ToolLocation npm = claudeNPM(system, npmModuleRoots(system));
    if (!npm.program.empty()) return npm;
  }

  // Only the executable: a batch or script shim of the same name is never run.
  for (const std::string& directory : registeredCLIDirectories(system)) {
    std::string candidate = joinWindowsPath(directory, {executable});
    if (regularAbsolute(system, candidate)) return found(std::move(candidate));
  }
  return errCLINotFound();
}

}  // namespace pelloquin
