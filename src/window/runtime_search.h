#pragma once
// Where the built-in WebView2 loader looks for a runtime, and in which order,
// as Microsoft documents its own loader:
//  - a fixed-version folder named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or the
//    BrowserExecutableFolder policy is the only candidate when given;
//  - otherwise the registered runtimes, channel by channel "from most to least
//    stable using the first channel found" (the WebView2 Runtime, Beta, Dev,
//    Canary), and within a channel the machine-wide registration before the
//    per-user one. WEBVIEW2_CHANNEL_SEARCH_KIND or its older name
//    WEBVIEW2_RELEASE_CHANNEL_PREFERENCE, or their policies ChannelSearchKind
//    and ReleaseChannelPreference, set to 1 reverse the channel order;
//    WEBVIEW2_RELEASE_CHANNELS or the ReleaseChannels policy ("0,2": channel
//    numbers 0 to 3 from the most stable, separated by commas, each read as
//    a decimal integer; an entry that is no such number counts as 0) keep
//    only the channels named.
//  A registered runtime older than 86.0.616.0 or without its browser library
//  is left out.
// WEBVIEW2_USER_DATA_FOLDER or the UserDataFolder policy replaces the
// program's user data folder; WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS or the
// AdditionalBrowserArguments policy is appended to the program's own browser
// arguments. A relative folder is read from the program's folder. Each
// environment variable wins over its policy; a policy is looked up by the
// app's user model ID, then its executable's name, then "*" (not for
// UserDataFolder, where Microsoft rules it out), machine-wide before
// per-user. Values of the policies and registrations of type
// REG_EXPAND_SZ are expanded against the environment first.
//
// The search is a pure function over `RuntimeLookup`, so the order is the
// same for every question about it and testable off Windows. Text is UTF-8;
// paths use backslashes.
#include <optional>
#include <string>
#include <vector>

#include "window/runtime_version.h"

namespace pelloquin {

enum class RegistryScope { Machine, User };
// In order of stability; the numbers are those of WEBVIEW2_RELEASE_CHANNELS.
enum class ReleaseChannel { Stable = 0, Beta = 1, Dev = 2, Canary = 3 };

// What the search reads from the system. Every answer may be missing.
class RuntimeLookup {
 public:
  virtual ~RuntimeLookup() = default;
  // An environment variable; an empty one counts as unset.
  virtual std::optional<std::string> environment(const char* name) const = 0;
  // The runtime folder a channel's installer registered (its "EBWebView"
  // value), per machine or per user.
  virtual std::optional<std::string> installFolder(RegistryScope scope,
                                                   ReleaseChannel channel) const = 0;
  // A value of a group policy (a key under Software\Policies\Microsoft\Edge\WebView2)
  // named after the app; numbers come as their decimal text, expandable
  // text expanded.
  virtual std::optional<std::string> policy(RegistryScope scope, const char* policy,
                                            const std::string& valueName) const = 0;
  virtual bool fileExists(const std::string& path) const = 0;
  // The product version in a file's version resource.
  virtual std::optional<std::string> fileVersion(const std::string& path) const = 0;
};

// How the running program is named to the group policies: its application
// user model ID and its executable's file name (either may be empty), then "*".
struct AppIdentity {
  std::string userModelId;
  std::string executableName;
  std::string programFolder;  // relative fixed-version folders are read from here
};

enum class RuntimeKind { Installed = 0, FixedVersion = 1 };

struct RuntimeCandidate {
  RuntimeKind kind = RuntimeKind::Installed;
  std::string library;  // <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
  std::string version;  // as the folder or the library names it; may be empty for a fixed folder
};

// An override that was set, and where: the environment variable's name, or
// the policy's ("the BrowserExecutableFolder policy"), for the texts that
// tell the user what to change.
struct SearchOverride {
  std::string source;
  std::string value;
};

struct RuntimeSearch {
  std::vector<RuntimeCandidate> candidates;       // in the order they are to be tried
  std::optional<std::string> userDataFolder;      // replaces the program's; absolute
  std::optional<std::string> browserArguments;    // appended to the program's own
  std::optional<SearchOverride> browserFolder;    // the only place looked, when set
  std::optional<SearchOverride> releaseChannels;  // the only channels looked at, when set
  bool leastStableFirst = false;
};

inline constexpr char kRuntimeLibrary[] = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";

RuntimeSearch searchRuntimes(const RuntimeLookup& lookup, const AppIdentity& app);

}  // namespace pelloquin
