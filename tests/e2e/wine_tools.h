#pragma once
// What the end-to-end tests under Wine share: where things stand inside the
// Wine prefix, our fake tool installed where the searches find the real
// tools, the stand-in app server's script, and requests to a dashboard with
// its key as the page makes them.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/launched_program.h"
#include "support/raw_http.h"

namespace pelloquin::test_support {

// How long a usage request may take to settle under Wine on a loaded
// two-core machine: a request has a 13-second deadline, and under that load
// its tool's output can reach its end later than runCLI waits after the tool
// exits, so it reads "error" and is asked again.
inline constexpr std::chrono::seconds kSettlingAtMost{120};

// Where things stand inside the Wine prefix, seen from Linux and from Windows.
struct Prefix {
  std::filesystem::path root = std::getenv("WINEPREFIX") ? std::getenv("WINEPREFIX") : "";
  std::filesystem::path profile;

  Prefix();
  std::filesystem::path localAppData() const { return profile / "AppData" / "Local"; }
  std::filesystem::path codexInstall() const {
    return localAppData() / "Programs" / "OpenAI" / "Codex" / "bin" / "codex.exe";
  }
  static std::string windowsPath(const std::filesystem::path& linux);
};

// Copies PELLOQUIN_FAKE_TOOL to `where`.
void installFakeTool(const std::filesystem::path& where);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// The stand-in app server's turns: a notification and the reply to
// "initialize", nothing for "initialized", the signed-in account, then
// `limits` as the reply to "account/rateLimits/read".
std::string codexDialogueScript(const std::string& limits);

// Requests to a dashboard with its key.
struct DashboardRequests {
  DashboardAddress address;

  // One request, answered with its status. A usage request made at once
  // after the last one for the same tool may meet 429 while the server is
  // still finishing that one's answer: asked again until a deadline.
  RawResponse request(const std::string& path) const;
  // The body of a request that must be answered 200.
  std::string get(const std::string& path) const;
  // The same for a usage request, asked again while it reads "error".
  std::string settled(const std::string& path) const;
};

}  // namespace pelloquin::test_support
