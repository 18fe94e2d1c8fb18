/*
 * Gives end-to-end tests their Wine prefix, file and HTTP helpers. Dashboard reads are layered:
 * settled polls through get, which checks the status of what request returns, and request itself
 * retries while the server answers 429.
 */
#include "e2e/wine_tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace pelloquin::test_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Prefix::Prefix() {
  if (root.empty() || !fs::is_directory(root / "drive_c" / "users")) return;
  // The profile is whichever entry other than Public is visited last, and iteration order is
  // unspecified, so a prefix should hold one such user.
  for (const auto& entry : fs::directory_iterator(root / "drive_c" / "users")) {
    if (entry.path().filename() != "Public") profile = entry.path();
  }
}

// Wine maps Z: to the Unix root by default, so an absolute /tmp/a becomes Z:\tmp\a.
std::string Prefix::windowsPath(const fs::path& linux) {
  std::string text = "Z:" + linux.string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

void installFakeTool(const fs::path& where) {
  fs::create_directories(where.parent_path());
  fs::copy_file(std::getenv("PELLOQUIN_FAKE_TOOL"), where, fs::copy_options::overwrite_existing);
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string codexDialogueScript(const std::string& limits) {
  return "{\"method\":\"note\",\"params\":{}}\n"
         "{\"id\":1,\"result\":{\"userAgent\":\"fake\"}}\n"
         "%%\n"  // "initialized" gets no answer
         "%%\n"
         "{\"id\":2,\"result\":{\"account\":{\"type\":\"chatgpt\",\"email\":\"a@b.c\","
         "\"planType\":\"team\",\"workspaceName\":\"Team\"},"
         "\"userId\":\"user-1\"}}\n"
         "%%\n" +
         limits + "\n";
}

RawResponse DashboardRequests::request(const std::string& path) const {
  const std::string text = "GET " + path + " HTTP/1.1\r\nHost: " + address.host +
                           "\r\nX-Pelloquin-Session: " + address.key + "\r\n\r\n";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  RawResponse response = sendRaw(address.port, text, false, 20s);
  // The deadline is checked only between sends, and a 429 still present by then is returned to the
  // caller.
  while (response.status == 429 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    response = sendRaw(address.port, text, false, 20s);
  }
  return response;
}

std::string DashboardRequests::get(const std::string& path) const {
  RawResponse response = request(path);
  // EXPECT_EQ records a failure without stopping, so the body is returned whatever the status.
  EXPECT_EQ(response.status, 200) << path << ": " << response.body;
  return response.body;
}

std::string DashboardRequests::settled(const std::string& path) const {
  const auto deadline = std::chrono::steady_clock::now() + kSettlingAtMost;
  std::string body = get(path);
  // The match is on exact leading bytes, so state must be the first key, with no whitespace. After
  // the deadline the last error body is returned.
  while (body.starts_with("{\"state\":\"error\",") && std::chrono::steady_clock::now() < deadline) {
    body = get(path);
  }
  return body;
}

}  // namespace pelloquin::test_support
