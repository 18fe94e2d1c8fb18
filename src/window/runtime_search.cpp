#include "window/runtime_search.h"

#include <algorithm>
#include <charconv>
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

enum class ForEveryApp { Allowed, Ignored };

// A policy applies per app: its user model ID, its executable's name, or "*"
// for every app where the policy allows it; machine-wide policies before the
// user's.
std::optional<std::string> policyValue(const RuntimeLookup& lookup, const AppIdentity& app,
                                       const char* policy,
                                       ForEveryApp everyApp = ForEveryApp::Allowed) {
  const std::string wildcard = everyApp == ForEveryApp::Allowed ? "*" : "";
  for (RegistryScope scope : kScopes) {
    for (const std::string& name : {app.userModelId, app.executableName, wildcard}) {
      if (name.empty()) continue;
      if (auto value = lookup.policy(scope, policy, name)) return value;
    }
  }
  return std::nullopt;
}

// The environment variable, set for this process, wins over the policy.
std::optional<SearchOverride> overrideValue(const RuntimeLookup& lookup, const AppIdentity& app,
                                            const char* variable, const char* policy,
                                            ForEveryApp everyApp = ForEveryApp::Allowed) {
  if (auto value = lookup.environment(variable)) return SearchOverride{variable, *value};
  if (auto value = policyValue(lookup, app, policy, everyApp)) {
    return SearchOverride{std::string("the ") + policy + " policy", *value};
  }
  return std::nullopt;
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

// The channel an entry of a list of release channels names: its decimal
// integer ("2", "02"), or 0 for an entry that names no channel.
int channelNumber(std::string_view entry) {
  entry = trimAscii(entry);
  int number = 0;
  auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), number);
  bool whole = error == std::errc() && end == entry.data() + entry.size();
  return whole && number >= 0 && number <= 3 ? number : 0;
}

// The channels in the order they are searched, only those allowed when a
// list is given ("0,2").
std::vector<ReleaseChannel> searchedChannels(const std::optional<SearchOverride>& allowed,
                                             bool reversed) {
  bool kept[4] = {!allowed, !allowed, !allowed, !allowed};
  if (allowed) {
    for (std::string_view entry : splitAt(allowed->value, ',')) kept[channelNumber(entry)] = true;
  }
  std::vector<ReleaseChannel> channels;
  for (ReleaseChannel channel : kMostStableFirst) {
    if (kept[static_cast<int>(channel)]) channels.push_back(channel);
  }
  if (reversed) std::reverse(channels.begin(), channels.end());
  return channels;
}

// A relative folder is read from the program's.
std::string absoluteFolder(const AppIdentity& app, std::string folder) {
  folder = withoutTrailingSlashes(std::move(folder));
  if (isAbsoluteWindowsPath(folder)) return folder;
  return withoutTrailingSlashes(app.programFolder) + "\\" + folder;
}

std::vector<RuntimeCandidate> fixedVersion(const RuntimeLookup& lookup, const AppIdentity& app,
                                           const std::string& named) {
  const std::string folder = absoluteFolder(app, named);
  // Microsoft's loader refuses an Edge browser's own folder as a fixed runtime.
  if (lowerAscii(folder + "\\").find("\\edge\\application\\") != std::string::npos) return {};
  RuntimeCandidate candidate{RuntimeKind::FixedVersion, folder + "\\" + kRuntimeLibrary, ""};
  if (!lookup.fileExists(candidate.library)) return {};
  std::size_t slash = folder.find_last_of('\\');
  std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (auto version = lookup.fileVersion(candidate.library);
      version && parseRuntimeVersion(*version))
    candidate.version = *version;
  else if (parseRuntimeVersion(last))
    candidate.version = last;
  return {candidate};
}

// The channel decides first; within a channel, machine-wide before per-user.
std::vector<RuntimeCandidate> installed(const RuntimeLookup& lookup,
                                        const std::vector<ReleaseChannel>& channels) {
  std::vector<RuntimeCandidate> found;
  for (ReleaseChannel channel : channels) {
    for (RegistryScope scope : kScopes) {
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
  // Microsoft documents that "*" cannot be used for the data folder's policy.
  if (auto folder = overrideValue(lookup, app, "WEBVIEW2_USER_DATA_FOLDER", "UserDataFolder",
                                  ForEveryApp::Ignored)) {
    search.userDataFolder = absoluteFolder(app, folder->value);
  }
  if (auto arguments = overrideValue(lookup, app, "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                                     "AdditionalBrowserArguments")) {
    search.browserArguments = arguments->value;
  }
  search.leastStableFirst = leastStableFirst(lookup, app);
  search.browserFolder =
      overrideValue(lookup, app, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "BrowserExecutableFolder");
  if (search.browserFolder) {
    search.candidates = fixedVersion(lookup, app, search.browserFolder->value);
    return search;
  }
  search.releaseChannels =
      overrideValue(lookup, app, "WEBVIEW2_RELEASE_CHANNELS", "ReleaseChannels");
  search.candidates =
      installed(lookup, searchedChannels(search.releaseChannels, search.leastStableFirst));
  return search;
}

}  // namespace pelloquin
