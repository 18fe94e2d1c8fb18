// Wall time of whole status-line processes (not a test): Claude Code starts
// the program with "--claude-statusline" and its JSON on standard input. Two
// inputs: one without "rate_limits" (the line "Pelloquin · awaiting usage",
// no tool run, no file written) and one with two windows, which also runs
// `claude auth status` and replaces the snapshot. Drives the program named by
// PELLOQUIN_LAUNCH; under Wine, with PELLOQUIN_FAKE_TOOL set, it installs our
// fake tool as the profile's claude.exe answering at once (in the prefix it
// is given, which it changes: run it in a throwaway one).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/launched_program.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelloquin::testing::LaunchedProgram;

namespace {

void time(const char* what, const std::string& input, int runs) {
  std::vector<double> ms;
  int failures = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    LaunchedProgram program({"--claude-statusline"}, input);
    program.readMore(20s);
    auto code = program.waitExit(20s);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    failures += code != 0;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s (%d runs, %d exited non-zero): min %.2f  median %.2f  max %.2f ms\n", what, runs,
              failures, ms.front(), ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  time("no rate_limits", R"({"session_id":"s","model":{"id":"claude-opus"}})", runs);

  const char* fake = std::getenv("PELLOQUIN_FAKE_TOOL");
  const char* prefix = std::getenv("WINEPREFIX");
  if (!fake || !prefix) {
    std::printf(
        "two windows: needs the Windows build under Wine with PELLOQUIN_FAKE_TOOL (no tool search "
        "on Linux)\n");
    return 0;
  }
  fs::path profile;
  for (const auto& entry : fs::directory_iterator(fs::path(prefix) / "drive_c" / "users")) {
    if (entry.path().filename() != "Public") profile = entry.path();
  }
  fs::path claude = profile / ".local" / "bin" / "claude.exe";
  fs::create_directories(claude.parent_path());
  fs::copy_file(fake, claude, fs::copy_options::overwrite_existing);
  fs::path auth = fs::temp_directory_path() / "pelloquin-bench-auth.json";
  std::ofstream(auth) << R"({"loggedIn":true,"authMethod":"claude.ai","accountUuid":"u"})";
  setenv("FAKE_TOOL_STDOUT_FILE", ("Z:" + auth.string()).c_str(), 1);
  time("two windows, fake claude answering at once",
       R"({"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":4070908800},)"
       R"("seven_day":{"used_percentage":10,"resets_at":0}}})",
       runs);
  fs::remove(auth);
  return 0;
}
