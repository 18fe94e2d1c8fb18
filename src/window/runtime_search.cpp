#include "window/runtime_search.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ascii_text.h"
#include "platform/windows_path.h"

namespace pelloquin {
namespace {

constexpr ReleaseChannel kMostStableFirst[] = {ReleaseChannel::Stable, ReleaseChannel::Beta,
                                               ReleaseChannel::Dev, ReleaseChannel::Canary};
constexpr RegistryScope kScopes[] = {RegistryScope::Machine, RegistryScope::User};

std::string withoutTrailingSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// A policy applies per app: its user model ID, its executable's name, or "*"
// for every app; machine-wide policies before the user's.
std::optional<std::string> policyValue(const RuntimeLookup& lookup, const AppIdentity& app,
                                       const char* policy) {
  for (RegistryScope scope : kScopes) {
    for (const std::string& name : {app.userModelId, app.executableName, std::string("*")}) {
      if (name.empty()) continue;
      if (auto value = lookup.policy(scope, policy, name)) return value;
    }
  }
  return std::nullopt;
}

// The environment variable wins over the policy, as in Microsoft's loader.
std::optional<std::string> overrideValue(const RuntimeLookup& lookup, const AppIdentity& app,
                                         const char* variable, const char* policy) {
  if (auto value = lookup.environment(variable)) return value;
  return policy ? policyValue(lookup, app, policy) : std::nullopt;
}

// The newer ChannelSearchKind, then the older release-channel preference it
// replaces; the value 1 asks for the least stable channel first.
bool leastStableFirst(const RuntimeLookup& lookup, const AppIdentity& app) {
  std::optional<std::string> choice = lookup.environment("WEBVIEW2_CHANNEL_SEARCH_KIND");
  if (!choice) choice = lookup.environment("WEBVIEW2_RELEASE_CHANNEL_PREFERENCE");
  if (!choice) choice = policyValue(lookup, app, "ChannelSearchKind");
  if (!choice) choice = policyValue(lookup, app, "ReleaseChannelPreference");
  return choice && std::strtol(choice->c_str(), nullptr, 10) == 1;
}

std::vector<RuntimeCandidate> fixedVersion(const RuntimeLookup& lookup, const AppIdentity& app,
                                           std::string folder) {
  folder = withoutTrailingSlashes(std::move(folder));
  if (!isAbsoluteWindowsPath(folder))
    folder = withoutTrailingSlashes(app.programFolder) + "\\" + folder;
  // Microsoft's loader refuses an Edge browser's own folder as a fixed runtime.
  if (lowerAscii(folder + "\\").find("\\edge\\application\\") != std::string::npos) return {};
  RuntimeCandidate candidate{RuntimeKind::FixedVersion, folder + "\\" + kRuntimeLibrary, ""};
  if (!lookup.fileExists(candidate.library)) return {};
  std::size_t slash = folder.find_last_of('\\');
  std::string named = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (auto version = lookup.fileVersion(candidate.library);
      version && parseRuntimeVersion(*version))
    candidate.version = *version;
  else if (parseRuntimeVersion(named))
    candidate.version = named;
  return {candidate};
}

std::vector<RuntimeCandidate> installed(const RuntimeLookup& lookup, bool reversed) {
  std::vector<ReleaseChannel> channels(std::begin(kMostStableFirst), std::end(kMostStableFirst));
  if (reversed) std::reverse(channels.begin(), channels.end());
  std::vector<RuntimeCandidate> found;
  for (RegistryScope scope : kScopes) {
    for (ReleaseChannel channel : channels) {
      std::optional<std::string> registered = lookup.installFolder(scope, channel);
      if (!registered) continue;
      std::string folder = withoutTrailingSlashes(*registered);
      std::size_t slash = folder.find_last_of('\\');
      if (slash == std::string::npos) continue;
      std::string named = folder.substr(slash + 1);
      std::optional<RuntimeVersion> version = parseRuntimeVersion(named);
      if (!version || *version < kOldestStartableRuntime) continue;
      RuntimeCandidate candidate{RuntimeKind::Installed, folder + "\\" + kRuntimeLibrary, named};
      if (lookup.fileExists(candidate.library)) found.push_back(std::move(candidate));
    }
  }
  return found;
}

}  // namespace

RuntimeSearch searchRuntimes(const RuntimeLookup& lookup, const AppIdentity& app) {
  RuntimeSearch search;
  // Like a fixed-version folder, a relative user data folder is read from the program's.
  search.userDataFolder = lookup.environment("WEBVIEW2_USER_DATA_FOLDER");
  if (search.userDataFolder &&
      !isAbsoluteWindowsPath(withoutTrailingSlashes(*search.userDataFolder))) {
    search.userDataFolder =
        withoutTrailingSlashes(app.programFolder) + "\\" + *search.userDataFolder;
  }
  search.browserArguments = lookup.environment("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS");
  search.leastStableFirst = leastStableFirst(lookup, app);
  if (auto folder = overrideValue(lookup, app, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
                                  "BrowserExecutableFolder")) {
    search.candidates = fixedVersion(lookup, app, *folder);
  } else {
    search.candidates = installed(lookup, search.leastStableFirst);
  }
  return search;
}

}  // namespace pelloquin
