#include "window/runtime_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace pelloquin {
namespace {

// A machine described by tables: registered folders, policies, files.
class FakeMachine final : public RuntimeLookup {
 public:
  std::map<std::string, std::string> variables;
  std::map<std::pair<RegistryScope, ReleaseChannel>, std::string> registered;
  std::map<std::tuple<RegistryScope, std::string, std::string>, std::string> policies;
  std::set<std::string> files;
  std::map<std::string, std::string> versions;

  // Registers a runtime of `version` for `scope` and `channel`, its library present.
  std::string install(RegistryScope scope, ReleaseChannel channel, const std::string& version,
                      bool withLibrary = true) {
    std::string folder = std::string(scope == RegistryScope::Machine ? "C:\\Program Files (x86)"
                                                                     : "C:\\Users\\me\\AppData") +
                         "\\Channel" + std::to_string(static_cast<int>(channel)) +
                         "\\Application\\" + version;
    registered[{scope, channel}] = folder;
    if (withLibrary) files.insert(folder + "\\" + kRuntimeLibrary);
    return folder + "\\" + kRuntimeLibrary;
  }

  std::optional<std::string> environment(const char* name) const override {
    return find(variables, std::string(name));
  }
  std::optional<std::string> installFolder(RegistryScope scope,
                                           ReleaseChannel channel) const override {
    return find(registered, std::make_pair(scope, channel));
  }
  std::optional<std::string> policy(RegistryScope scope, const char* policy,
                                    const std::string& valueName) const override {
    return find(policies, std::make_tuple(scope, std::string(policy), valueName));
  }
  bool fileExists(const std::string& path) const override { return files.count(path) > 0; }
  std::optional<std::string> fileVersion(const std::string& path) const override {
    return find(versions, path);
  }

 private:
  template <class Map, class Key>
  static std::optional<std::string> find(const Map& map, const Key& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
};

const AppIdentity kApp{"Pelloquin.Desktop", "Pelloquin.exe", "C:\\Apps\\Pelloquin"};

std::vector<std::string> libraries(const RuntimeSearch& search) {
  std::vector<std::string> out;
  for (const RuntimeCandidate& c : search.candidates) out.push_back(c.library);
  return out;
}

using enum RegistryScope;
using enum ReleaseChannel;

// Every channel registered in both places: the order of the whole table.
// The channel decides first; within one, machine-wide before per-user.
TEST(RuntimeSearch, OrdersByChannelThenMachineWideBeforePerUser) {
  struct Case {
    const char* how;
    std::map<std::string, std::string> variables;
    std::map<std::tuple<RegistryScope, std::string, std::string>, std::string> policies;
    bool leastStable;
  } cases[] = {
      {"default", {}, {}, false},
      {"release channel preference 1", {{"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "1"}}, {}, true},
      {"release channel preference 0", {{"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "0"}}, {}, false},
      {"channel search kind 1", {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "1"}}, {}, true},
      {"the newer variable wins",
       {{"WEBVIEW2_CHANNEL_SEARCH_KIND", "0"}, {"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "1"}},
       {},
       false},
      {"machine policy for this executable",
       {},
       {{{Machine, "ChannelSearchKind", "Pelloquin.exe"}, "1"}},
       true},
      {"user policy for every app", {}, {{{User, "ChannelSearchKind", "*"}, "1"}}, true},
      {"older policy by model ID",
       {},
       {{{User, "ReleaseChannelPreference", "Pelloquin.Desktop"}, "1"}},
       true},
      {"another app's policy", {}, {{{Machine, "ChannelSearchKind", "Other.exe"}, "1"}}, false},
      {"machine policy over the user's",
       {},
       {{{Machine, "ChannelSearchKind", "*"}, "0"}, {{User, "ChannelSearchKind", "*"}, "1"}},
       false},
      {"the variable over the policy",
       {{"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", "0"}},
       {{{Machine, "ChannelSearchKind", "*"}, "1"}},
       false},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.variables = c.variables;
    machine.policies = c.policies;
    std::vector<ReleaseChannel> channels = {Stable, Beta, Dev, Canary};
    if (c.leastStable) std::reverse(channels.begin(), channels.end());
    std::vector<std::string> expected;
    for (ReleaseChannel channel : channels) {
      for (RegistryScope scope : {Machine, User}) {
        expected.push_back(machine.install(scope, channel, "120.0.2210.91"));
      }
    }
    RuntimeSearch search = searchRuntimes(machine, kApp);
    EXPECT_EQ(search.leastStableFirst, c.leastStable) << c.how;
    EXPECT_EQ(libraries(search), expected) << c.how;
    for (const RuntimeCandidate& candidate : search.candidates) {
      EXPECT_EQ(candidate.kind, RuntimeKind::Installed);
      EXPECT_EQ(candidate.version, "120.0.2210.91");
    }
  }
}

// Only the channels listed, in the search's own order whatever the list's.
TEST(RuntimeSearch, KeepsOnlyTheAllowedChannels) {
  struct Case {
    const char* how;
    std::map<std::string, std::string> variables;
    std::map<std::tuple<RegistryScope, std::string, std::string>, std::string> policies;
    std::vector<ReleaseChannel> expected;
    std::string source;
  } cases[] = {
      {"the variable",
       {{"WEBVIEW2_RELEASE_CHANNELS", "2,0"}},
       {},
       {Stable, Dev},
       "WEBVIEW2_RELEASE_CHANNELS"},
      {"blanks and an entry that names no channel count as the Runtime",
       {{"WEBVIEW2_RELEASE_CHANNELS", " 3 ,beta"}},
       {},
       {Stable, Canary},
       "WEBVIEW2_RELEASE_CHANNELS"},
      {"each entry an integer, leading zeros and all",
       {{"WEBVIEW2_RELEASE_CHANNELS", "02,003"}},
       {},
       {Dev, Canary},
       "WEBVIEW2_RELEASE_CHANNELS"},
      {"an integer past the channels, or a part of one, counts as the Runtime",
       {{"WEBVIEW2_RELEASE_CHANNELS", "4,2x,-1,1"}},
       {},
       {Stable, Beta},
       "WEBVIEW2_RELEASE_CHANNELS"},
      {"least stable first",
       {{"WEBVIEW2_RELEASE_CHANNELS", "1,3"}, {"WEBVIEW2_CHANNEL_SEARCH_KIND", "1"}},
       {},
       {Canary, Beta},
       "WEBVIEW2_RELEASE_CHANNELS"},
      {"the policy, a number",
       {},
       {{{User, "ReleaseChannels", "*"}, "1"}},
       {Beta},
       "the ReleaseChannels policy"},
      {"the variable over the policy",
       {{"WEBVIEW2_RELEASE_CHANNELS", "3"}},
       {{{Machine, "ReleaseChannels", "Pelloquin.exe"}, "1"}},
       {Canary},
       "WEBVIEW2_RELEASE_CHANNELS"},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.variables = c.variables;
    machine.policies = c.policies;
    std::map<ReleaseChannel, std::string> installed;
    for (ReleaseChannel channel : {Stable, Beta, Dev, Canary}) {
      installed[channel] = machine.install(User, channel, "120.0.2210.91");
    }
    std::vector<std::string> expected;
    for (ReleaseChannel channel : c.expected) expected.push_back(installed[channel]);
    RuntimeSearch search = searchRuntimes(machine, kApp);
    EXPECT_EQ(libraries(search), expected) << c.how;
    ASSERT_TRUE(search.releaseChannels) << c.how;
    EXPECT_EQ(search.releaseChannels->source, c.source) << c.how;
  }
}

TEST(RuntimeSearch, LeavesOutRuntimesTooOldOrWithoutTheirLibrary) {
  FakeMachine machine;
  machine.install(Machine, Stable, "85.0.564.0");
  machine.install(Machine, Beta, "120.0.2210.91", false);
  machine.registered[{Machine, Dev}] = "C:\\Edge\\not-a-version";
  machine.registered[{Machine, Canary}] = "86.0.616.0";  // a version but no folder
  std::string good = machine.install(User, Stable, "86.0.616.0");
  EXPECT_EQ(libraries(searchRuntimes(machine, kApp)), std::vector<std::string>{good});

  FakeMachine none;
  none.install(Machine, Stable, "86.0.615.99");
  EXPECT_TRUE(searchRuntimes(none, kApp).candidates.empty());
}

TEST(RuntimeSearch, ReadsARegisteredFolderWithATrailingSlash) {
  FakeMachine machine;
  machine.registered[{User, Stable}] = "C:\\Runtime\\Application\\120.0.2210.91\\";
  machine.files.insert(
      "C:\\Runtime\\Application\\120.0.2210.91\\EBWebView\\x64\\"
      "EmbeddedBrowserWebView.dll");
  RuntimeSearch search = searchRuntimes(machine, kApp);
  ASSERT_EQ(search.candidates.size(), 1u);
  EXPECT_EQ(search.candidates[0].version, "120.0.2210.91");
}

TEST(RuntimeSearch, TakesOnlyTheFixedVersionFolderWhenOneIsNamed) {
  const std::string library = "D:\\Fixed\\WebView2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  struct Case {
    const char* how;
    std::map<std::string, std::string> variables;
    std::map<std::tuple<RegistryScope, std::string, std::string>, std::string> policies;
    std::string library;  // empty: no candidate at all
  } cases[] = {
      {"variable", {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "D:\\Fixed\\WebView2"}}, {}, library},
      {"variable with a slash",
       {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "D:/Fixed/WebView2/"}},
       {},
       library},
      {"policy", {}, {{{User, "BrowserExecutableFolder", "*"}, "D:\\Fixed\\WebView2"}}, library},
      {"variable over policy",
       {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "D:\\Fixed\\WebView2"}},
       {{{Machine, "BrowserExecutableFolder", "*"}, "D:\\Elsewhere"}},
       library},
      {"relative to the program",
       {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "Runtime"}},
       {},
       "C:\\Apps\\Pelloquin\\Runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"a folder without the library",
       {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "D:\\Empty"}},
       {},
       ""},
      {"an Edge browser's own folder",
       {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
         "C:\\Program Files\\Microsoft\\Edge\\Application\\120.0.2210.91"}},
       {},
       ""},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.variables = c.variables;
    machine.policies = c.policies;
    machine.install(Machine, Stable, "120.0.2210.91");  // never taken over a named folder
    machine.files.insert(library);
    machine.files.insert(
        "C:\\Apps\\Pelloquin\\Runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    machine.files.insert(
        "C:\\Program Files\\Microsoft\\Edge\\Application\\120.0.2210.91\\"
        "EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    RuntimeSearch search = searchRuntimes(machine, kApp);
    if (c.library.empty()) {
      EXPECT_TRUE(search.candidates.empty()) << c.how;
      EXPECT_TRUE(search.browserFolder) << c.how;
      continue;
    }
    ASSERT_TRUE(search.browserFolder) << c.how;
    EXPECT_EQ(search.browserFolder->source, c.variables.empty()
                                                ? "the BrowserExecutableFolder policy"
                                                : "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER")
        << c.how;
    ASSERT_EQ(search.candidates.size(), 1u) << c.how;
    EXPECT_EQ(search.candidates[0].library, c.library) << c.how;
    EXPECT_EQ(search.candidates[0].kind, RuntimeKind::FixedVersion) << c.how;
  }
}

TEST(RuntimeSearch, NamesAFixedRuntimeByItsLibraryOrItsFolder) {
  FakeMachine machine;
  machine.variables["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = "D:\\Runtimes\\121.0.2277.83";
  const std::string library = "D:\\Runtimes\\121.0.2277.83\\" + std::string(kRuntimeLibrary);
  machine.files.insert(library);
  EXPECT_EQ(searchRuntimes(machine, kApp).candidates.at(0).version, "121.0.2277.83");
  machine.versions[library] = "121.0.2277.86";
  EXPECT_EQ(searchRuntimes(machine, kApp).candidates.at(0).version, "121.0.2277.86");

  FakeMachine unnamed;
  unnamed.variables["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = "D:\\FixedRuntime";
  unnamed.files.insert("D:\\FixedRuntime\\" + std::string(kRuntimeLibrary));
  EXPECT_EQ(searchRuntimes(unnamed, kApp).candidates.at(0).version, "");
}

TEST(RuntimeSearch, PassesOnTheUserDataFolderAndArgumentOverrides) {
  struct Case {
    const char* how;
    std::map<std::string, std::string> variables;
    std::map<std::tuple<RegistryScope, std::string, std::string>, std::string> policies;
    std::optional<std::string> folder, arguments;
  } cases[] = {
      {"none", {}, {}, std::nullopt, std::nullopt},
      {"variables",
       {{"WEBVIEW2_USER_DATA_FOLDER", "D:\\Data"},
        {"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--lang=de"}},
       {},
       "D:\\Data",
       "--lang=de"},
      {"a relative folder",
       {{"WEBVIEW2_USER_DATA_FOLDER", "Data"}},
       {},
       "C:\\Apps\\Pelloquin\\Data",
       std::nullopt},
      {"policies",
       {},
       {{{Machine, "UserDataFolder", "Pelloquin.Desktop"}, "E:\\Profiles"},
        {{User, "AdditionalBrowserArguments", "*"}, "--lang=fr"}},
       "E:\\Profiles",
       "--lang=fr"},
      {"a data folder policy for every app is ignored; the arguments' is not",
       {},
       {{{Machine, "UserDataFolder", "*"}, "E:\\Profiles"},
        {{User, "UserDataFolder", "*"}, "F:\\Profiles"},
        {{Machine, "AdditionalBrowserArguments", "*"}, "--lang=fr"}},
       std::nullopt,
       "--lang=fr"},
      {"the data folder policy by name still counts beside one for every app",
       {},
       {{{Machine, "UserDataFolder", "*"}, "E:\\Profiles"},
        {{User, "UserDataFolder", "Pelloquin.exe"}, "F:\\Profiles"}},
       "F:\\Profiles",
       std::nullopt},
      {"variables over policies",
       {{"WEBVIEW2_USER_DATA_FOLDER", "D:\\Data"},
        {"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--lang=de"}},
       {{{Machine, "UserDataFolder", "*"}, "E:\\Profiles"},
        {{Machine, "AdditionalBrowserArguments", "*"}, "--lang=fr"}},
       "D:\\Data",
       "--lang=de"},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    machine.variables = c.variables;
    machine.policies = c.policies;
    RuntimeSearch search = searchRuntimes(machine, kApp);
    EXPECT_EQ(search.userDataFolder, c.folder) << c.how;
    EXPECT_EQ(search.browserArguments, c.arguments) << c.how;
  }
}

}  // namespace
}  // namespace pelloquin
