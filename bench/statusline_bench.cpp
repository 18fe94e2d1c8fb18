// Wall time of whole status-line processes (not a test): Claude Code starts
// the program with "--claude-statusline" and its JSON on standard input. Two
// inputs: one without "rate_limits" (the line "Pelloquin · awaiting usage",
// no tool run, no file written) and one with two windows, which also runs
// `claude auth status` and replaces the snapshot. Drives the program named by
// PELLOQUIN_LAUNCH; under Wine, with PELLOQUIN_FAKE_TOOL set, it installs our
// fake tool as the profile's claude.exe answering at once (in the prefix it
// is given, which it changes: run it in a throwaway one). Then, with that
// claude taking 1.5 s to answer: the status line against an empty Windows
// program (PELLOQUIN_EMPTY_PROGRAM) and the time until its reading lands,
// and PELLOQUIN_AT_ONCE (50) status lines at once, newest reading landing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/launched_program.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelloquin::test_support::LaunchedProgram;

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

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string inputWithUsed(int used) {
  return R"({"rate_limits":{"five_hour":{"used_percentage":)" + std::to_string(used) +
         R"(,"resets_at":4070908800}}})";
}

// Waits up to `patience` for the snapshot to hold `used`; ms, or -1.
double landing(const fs::path& snapshot, int used, std::chrono::seconds patience) {
  const auto start = std::chrono::steady_clock::now();
  const std::string mark = "\"used_percentage\":" + std::to_string(used) + ",";
  while (slurp(snapshot).find(mark) == std::string::npos) {
    if (std::chrono::steady_clock::now() - start > patience) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return msSince(start);
}

// Paired runs: an empty Windows program, then the status line with a 1.5 s
// account check (until its exit), then the wait until its reading lands.
void slowCheck(const fs::path& snapshot, const std::string& empty, int runs) {
  std::vector<std::string> emptyCommand = pelloquin::test_support::launchCommand();
  emptyCommand.resize(1);  // the Wine launcher alone
  emptyCommand.push_back(empty);
  std::vector<double> emptyMs, hookMs, ratios, landMs;
  int notLanded = 0;
  for (int i = 0; i < runs; ++i) {
    double base = 0;
    if (!empty.empty()) {
      auto start = std::chrono::steady_clock::now();
      LaunchedProgram program({}, emptyCommand);
      program.waitExit(20s);
      base = msSince(start);
      emptyMs.push_back(base);
    }
    const int used = 11 + i % 80;
    auto start = std::chrono::steady_clock::now();
    LaunchedProgram hook({"--claude-statusline"}, inputWithUsed(used));
    hook.readMore(20s);
    hook.waitExit(20s);
    double line = msSince(start);
    hookMs.push_back(line);
    if (base > 0) ratios.push_back(line / base);
    double landed = landing(snapshot, used, 30s);
    if (landed < 0) {
      ++notLanded;
    } else {
      landMs.push_back(landed);
    }
  }
  std::printf(
      "slow account check (1.5 s), %d runs: status line to its exit median %.1f ms; empty Windows "
      "program median %.1f ms; ratio of medians %.2f, median of paired ratios %.2f\n",
      runs, median(hookMs), median(emptyMs),
      median(emptyMs) > 0 ? median(hookMs) / median(emptyMs) : 0, median(ratios));
  std::sort(landMs.begin(), landMs.end());
  std::printf(
      "  reading landed after the status line's exit: median %.0f ms, max %.0f ms; %d of %d "
      "never landed within 30 s\n",
      median(landMs), landMs.empty() ? 0 : landMs.back(), notLanded, runs);
}

// `count` status lines at once, each with its own figure; the last started
// is the newest reading (or one of the same second).
void atOnce(const fs::path& snapshot, int count) {
  std::vector<std::unique_ptr<LaunchedProgram>> hooks;
  std::int64_t lastSecond = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    lastSecond = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    hooks.push_back(std::make_unique<LaunchedProgram>(
        std::vector<std::string>{"--claude-statusline"}, inputWithUsed(100 + i)));
  }
  int nonZero = 0;
  for (auto& hook : hooks) nonZero += hook->waitExit(120s).value_or(-1) != 0;
  const double allExited = msSince(start);
  // Landed: the snapshot's "at" is the last hook's second or later.
  const auto exited = std::chrono::steady_clock::now();
  std::int64_t at = 0;
  while (std::chrono::steady_clock::now() - exited < 120s) {
    std::string text = slurp(snapshot);
    std::size_t pos = text.find("\"at\":");
    at = pos == std::string::npos ? 0 : std::atoll(text.c_str() + pos + 5);
    if (at >= lastSecond) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string text = slurp(snapshot);
  std::printf(
      "%d status lines at once: all exited after %.0f ms (%d non-zero); the newest reading "
      "(at >= %lld) %s %.0f ms after that; the snapshot then holds at %lld: %s",
      count, allExited, nonZero, static_cast<long long>(lastSecond),
      at >= lastSecond ? "landed" : "had NOT landed", msSince(exited), static_cast<long long>(at),
      text.c_str());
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

  // A slow account check, as on a loaded PC: the line must not wait for it.
  setenv("FAKE_TOOL_SLEEP_MS", "1500", 1);
  const fs::path snapshot = profile / "AppData" / "Local" / "Pelloquin" / "claude-usage.json";
  const char* empty = std::getenv("PELLOQUIN_EMPTY_PROGRAM");
  slowCheck(snapshot, empty ? empty : "", runs);
  atOnce(snapshot,
         std::getenv("PELLOQUIN_AT_ONCE") ? std::atoi(std::getenv("PELLOQUIN_AT_ONCE")) : 50);
  unsetenv("FAKE_TOOL_SLEEP_MS");
  fs::remove(auth);
  return 0;
}
