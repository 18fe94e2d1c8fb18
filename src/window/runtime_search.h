#pragma once
// Where the built-in WebView2 loader looks for a runtime, and in which order,
// as Microsoft documents its own loader: a fixed-version folder named by
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or the BrowserExecutableFolder policy is
// the only candidate when given; otherwise every registered runtime is one,
// machine-wide before per-user and, within each, the release channels from
// the most stable (the WebView2 Runtime, Beta, Dev, Canary), reversed when the
// channel-search override asks for the least stable first. A registered
// runtime older than 86.0.616.0 or without its browser library is left out.
//
// The search is a pure function over `RuntimeLookup`, so the order is the
// same for the "is a runtime installed" question and for the loader's
// choice. Text is UTF-8; paths use backslashes.
#include <optional>
#include <string>
#include <vector>

#include "window/runtime_version.h"

namespace pelloquin {

enum class RegistryScope { Machine, User };
enum class ReleaseChannel { Stable, Beta, Dev, Canary };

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
  // named after the app; numbers come as their decimal text.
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

struct RuntimeSearch {
  std::vector<RuntimeCandidate> candidates;  // in the order they are to be tried
  // The overrides that replace what the program passes, when set; a relative
  // user data folder is made absolute below the program's folder.
  std::optional<std::string> userDataFolder;
  std::optional<std::string> browserArguments;
  bool leastStableFirst = false;
};

inline constexpr char kRuntimeLibrary[] = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";

RuntimeSearch searchRuntimes(const RuntimeLookup& lookup, const AppIdentity& app);

}  // namespace pelloquin
