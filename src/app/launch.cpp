#include "app/launch.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

#include "app/command_line.h"
#include "app/notify_error.h"
#include "dashboard/dashboard.h"
#include "dashboard/desktop_texts.h"
#include "dashboard/http_server.h"
#include "dashboard/idle_watch.h"
#include "dashboard/serving_end.h"
#include "dashboard/watcher.h"
#include "platform/base64url.h"
#include "platform/console.h"
#include "platform/crypto.h"
#include "platform/file_watch.h"
#include "platform/program_path.h"
#include "platform/unix_clock.h"
#include "providers/claude_snapshot.h"
#include "providers/registry.h"
#include "providers/statusline.h"
#include "providers/statusline_follow_up.h"
#include "tools/run_cli.h"
#include "window/open_window.h"

namespace pelloquin {
namespace {

constexpr const char* kListenerFailedText =
    "A local window could not open. Check that loopback connections are allowed, then try again.";
constexpr const char* kRandomFailedText = "Could not start a private session.";
constexpr const char* kServingFailedText = "The dashboard stopped working";

DesktopLevel desktopLevel(Level level) {
  switch (level) {
    case Level::Low:
      return DesktopLevel::Low;
    case Level::Reached:
      return DesktopLevel::Reached;
    case Level::Normal:
      break;
  }
  return DesktopLevel::Normal;
}

// The watcher with the change notification on Claude's snapshot that wakes
// it. The snapshot's folder may appear only later (the first status line
// makes it), so the notification is tried again whenever the watcher tells.
// In window mode what it tells also goes to the window's desktop feed.
class Watching {
 public:
  Watching(Dashboard& dashboard, LaunchMode mode, const LaunchOptions& options,
           std::shared_ptr<DesktopFeed> feed)
      : dashboard_(dashboard), feed_(std::move(feed)) {
    std::vector<std::string> tools;
    for (const KnownTool& tool : dashboard.known().all()) tools.push_back(tool.id);
    watcher_.emplace(WatcherOptions{
        .tools = std::move(tools),
        .read = [&dashboard](const std::string& tool,
                             const Context& ctx) { return dashboard.read(tool, ctx); },
        .times = options.watch,
        .told =
            [this](const std::vector<Crossing>& crossings) {
              watchSnapshot();
              tellDesktop(crossings);
            },
        // Headless mode watches only while a page is present.
        .active = mode == LaunchMode::Window,
    });
    dashboard.known().setListener(
        [this](std::string_view tool, const View& view) { watcher_->known(tool, view); });
    if (feed_) feed_->refresh = [this] { watcher_->refresh(); };
    watchSnapshot();
    watcher_->start();
  }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;
  ~Watching() { stop(); }

  void presenceChanged(std::int32_t streams) { watcher_->setActive(streams > 0); }

  // The watcher's thread ends first: it is what starts the notification.
  void stop() {
    watcher_->stop();
    std::lock_guard lock(snapshotMutex_);
    snapshot_.reset();
  }

 private:
  void watchSnapshot() {
    std::lock_guard lock(snapshotMutex_);
    if (snapshot_) return;
    Result<std::string> path = claudeFile();
    if (!path) return;
    auto started = FileWatch::start(*path, [this] { watcher_->reportChanged(kClaudeTool); });
    if (started) snapshot_ = std::move(started).value();
  }

  void tellDesktop(const std::vector<Crossing>& crossings) {
    if (!feed_) return;
    const std::vector<KnownTool> tools = dashboard_.known().all();
    const std::int64_t now = unixNow();
    DesktopSummary summary = summarizeForDesktop(tools, now);
    feed_->publish(DesktopGlance{
        .percentLeft = summary.percentLeft,
        .level = desktopLevel(summary.level),
        .usedShare = summary.usedShare,
        .tooltip = std::move(summary.tooltip),
    });
    for (const Crossing& crossing : crossings) {
      auto tool = std::find_if(tools.begin(), tools.end(),
                               [&](const KnownTool& known) { return known.id == crossing.tool; });
      if (tool == tools.end()) continue;
      DesktopNote note = noteFor(crossing, tool->name, now);
      feed_->notify(DesktopNotice{.title = std::move(note.title),
                                  .text = std::move(note.text),
                                  .toolId = std::move(note.toolId),
                                  .level = desktopLevel(note.level)});
    }
  }

  Dashboard& dashboard_;
  std::shared_ptr<DesktopFeed> feed_;
  std::optional<Watcher> watcher_;
  std::mutex snapshotMutex_;
  std::unique_ptr<FileWatch> snapshot_;
};

int runDashboard(LaunchMode mode, const LaunchOptions& options) {
  ProviderRegistry providers = makeProviders();

  // Declared first so that they outlive the server, whose connections refer to them.
  std::optional<Watching> watching;
  std::optional<Dashboard> dashboard;

  Result<std::unique_ptr<HttpServer>> listening = HttpServer::listenOnLoopback();
  if (!listening) {
    notifyError(kListenerFailedText);
    return 0;
  }
  std::unique_ptr<HttpServer> server = std::move(listening).value();

  std::array<std::uint8_t, 32> secret{};
  if (fillRandom(secret).failed()) {
    notifyError(kRandomFailedText);
    return 0;
  }
  const std::string host = server->hostText();
  const std::string key = base64Url(secret);
  secret.fill(0);

  dashboard.emplace(DashboardOptions{
      .host = host,
      .key = key,
      .providers = std::move(providers),
      .installed = [](std::string_view command) { return findTool(command).ok(); },
      .program = programPath(),
      .presenceChanged = [&](std::int32_t streams) { watching->presenceChanged(streams); },
  });
  dashboard->activity();
  // What the window shows on the desktop besides the page; headless mode has none.
  auto desktopFeed = mode == LaunchMode::Window ? std::make_shared<DesktopFeed>() : nullptr;
  watching.emplace(*dashboard, mode, options, desktopFeed);

  int exitCode = 0;
  ServingEnd servingEnd;
  server->serve(*dashboard, servingEnd);
  const std::string address = "http://" + host + "/#" + key;

  if (mode == LaunchMode::Headless) {
    writeStandardOutput(address + "\n");
    auto nextTick = std::chrono::steady_clock::now();
    IdleWatchEnd end = runIdleWatch(*dashboard, IdleWatchOptions{
                                                    .nextTick =
                                                        [&] {
                                                          nextTick += options.idle.tick;
                                                          return !servingEnd.waitUntil(nextTick);
                                                        },
                                                    .stopServer = [&] { server->stop(); },
                                                    .limits = options.idle,
                                                });
    // Serving that ended by itself on a failure is not a quiet success: the
    // page the user has open stops answering, so say why.
    Error failure = servingEnd.result();
    if (end == IdleWatchEnd::ServingEnded && failure) {
      server->stop();
      notifyError(std::string(kServingFailedText) + ": " + failure.message());
      exitCode = 1;
    }
  } else {
    Error windowError = openWindow(address, desktopFeed);
    if (windowError) {
      server->stop();  // the server is down while the message is on screen
      notifyError(windowError.message());
    }
  }
  watching->stop();
  server->stop();
  server.reset();
  return exitCode;
}

}  // namespace

int runPelloquin(const std::vector<std::string>& arguments, const LaunchOptions& options) {
  switch (launchModeOf(arguments)) {
    case LaunchMode::Refused:
      notifyError(kRefusedArgumentsText);
      return 0;
    case LaunchMode::StatusLine:
      return claudeStatusline(std::cout).exitCode();
    case LaunchMode::StatusLineFollowUp:
      return runStatuslineFollowUp(arguments);
    case LaunchMode::Headless:
    case LaunchMode::Window:
      return runDashboard(launchModeOf(arguments), options);
  }
  return 0;
}

}  // namespace pelloquin
