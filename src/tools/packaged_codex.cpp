#include "tools/packaged_codex.h"

#include <algorithm>
#include <functional>

#include "platform/utf.h"
#include "platform/windows_path.h"
#include "tools/cli_error.h"
#include "tools/codex_package.h"
#include "tools/tool_search.h"

namespace pelloquin {
namespace {

constexpr std::string_view kCodexFamily = "OpenAI.Codex_2p2nqsd0c76g0";
constexpr std::string_view kRepositoryPackagesKey =
    "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\"
    "Repository\\Packages";

constexpr std::int32_t kSuccess = 0;               // ERROR_SUCCESS
constexpr std::int32_t kInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER

constexpr std::uint32_t kMostPackages = 64;
constexpr std::uint32_t kMostNameUnits = 65536;
constexpr std::uint32_t kMostPathUnits = 32768;

// The null-terminated text at `name`, read only if it starts and ends inside
// `buffer`: a pointer the package store set elsewhere is not followed.
std::optional<std::string> nameInBuffer(const char16_t* name, std::span<const char16_t> buffer) {
  std::less<const char16_t*> before;
  const char16_t* begin = buffer.data();
  const char16_t* end = buffer.data() + buffer.size();
  if (!name || before(name, begin) || !before(name, end)) return std::nullopt;
  const char16_t* terminator = std::find(name, end, u'\0');
  if (terminator == end) return std::nullopt;
  return utf16ToUtf8(std::u16string_view(name, static_cast<std::size_t>(terminator - name)));
}

std::string codexInPackage(const SystemQueries& system, std::string_view root) {
  std::string candidate = joinWindowsPath(root, {"app", "resources", "codex.exe"});
  return regularAbsolute(system, candidate) ? candidate : std::string();
}

}  // namespace

std::vector<std::string> registeredCodexPackages(const SystemQueries& system) {
  std::optional<PackageFamilyAnswer> sizes = system.packagesByFamily(kCodexFamily, {}, {});
  if (!sizes || sizes->status != kInsufficientBuffer) return {};
  if (sizes->count < 1 || sizes->count > kMostPackages) return {};
  if (sizes->bufferLength < 1 || sizes->bufferLength > kMostNameUnits) return {};

  std::vector<char16_t*> names(sizes->count, nullptr);
  std::vector<char16_t> buffer(sizes->bufferLength, u'\0');
  std::optional<PackageFamilyAnswer> filled = system.packagesByFamily(kCodexFamily, names, buffer);
  if (!filled || filled->status != kSuccess || filled->count > sizes->count) return {};

  std::vector<std::string> fullNames;
  for (std::uint32_t i = 0; i < filled->count; ++i) {
    std::optional<std::string> name = nameInBuffer(names[i], buffer);
    if (name && !name->empty()) fullNames.push_back(std::move(*name));
  }
  return fullNames;
}

std::string appPackageRoot(const SystemQueries& system, std::string_view fullName) {
  std::optional<PackagePathAnswer> size = system.packagePath(fullName, {});
  if (!size || size->status != kInsufficientBuffer) return {};
  if (size->length < 1 || size->length > kMostPathUnits) return {};

  std::vector<char16_t> path(size->length, u'\0');
  std::optional<PackagePathAnswer> filled = system.packagePath(fullName, path);
  if (!filled || filled->status != kSuccess) return {};

  auto terminator = std::find(path.begin(), path.end(), u'\0');
  std::string root = utf16ToUtf8(
      std::u16string_view(path.data(), static_cast<std::size_t>(terminator - path.begin())));
  if (!isAbsoluteWindowsPath(root)) return {};
  return cleanWindowsPath(root);
}

std::string repositoryPackagedCodex(const SystemQueries& system) {
  std::vector<std::string> fullNames;
  for (std::string& name : system.subkeyNames(RegistryRoot::CurrentUser, kRepositoryPackagesKey)) {
    if (codexPackageVersion(name)) fullNames.push_back(std::move(name));
  }
  sortPackagesNewestFirst(fullNames);
  const std::string windowsApps =
      joinWindowsPath(knownDirectory(system, KnownFolder::ProgramFilesX64), {"WindowsApps"});
  for (const std::string& name : fullNames) {
    std::string codex = codexInPackage(system, joinWindowsPath(windowsApps, {name}));
    if (!codex.empty()) return codex;
  }
  return {};
}

std::string packagedCodex(const SystemQueries& system) {
  std::vector<std::string> fullNames = registeredCodexPackages(system);
  sortPackagesNewestFirst(fullNames);
  for (const std::string& name : fullNames) {
    if (!codexPackageVersion(name)) continue;
    std::string codex = codexInPackage(system, appPackageRoot(system, name));
    if (!codex.empty()) return codex;
  }
  return repositoryPackagedCodex(system);
}

Result<ToolLocation> bundledOrInstalledCodex(const SystemQueries& system) {
  if (std::string packaged = packagedCodex(system); !packaged.empty()) {
    return ToolLocation{.program = std::move(packaged), .leadingArguments = {}};
  }

  const std::string localAppData = knownDirectory(system, KnownFolder::LocalAppData);
  std::string standalone =
      joinWindowsPath(localAppData, {"Programs", "OpenAI", "Codex", "bin", "codex.exe"});
  if (regularAbsolute(system, standalone)) {
    return ToolLocation{.program = std::move(standalone), .leadingArguments = {}};
  }

  std::string script =
      joinWindowsPath(knownDirectory(system, KnownFolder::RoamingAppData),
                      {"npm", "node_modules", "@openai", "codex", "bin", "codex.js"});
  if (!regularAbsolute(system, script)) return errCLINotFound();
  for (const std::string& node :
       {joinWindowsPath(knownDirectory(system, KnownFolder::ProgramFilesX64),
                        {"nodejs", "node.exe"}),
        joinWindowsPath(knownDirectory(system, KnownFolder::ProgramFilesX86),
                        {"nodejs", "node.exe"}),
        joinWindowsPath(localAppData, {"Programs", "nodejs", "node.exe"})}) {
    if (regularAbsolute(system, node))
      return ToolLocation{.program = node, .leadingArguments = {script}};
  }
  return errCLINotFound();
}

}  // namespace pelloquin
