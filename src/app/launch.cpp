#include "app/launch.h"

#include <array>
#include <chrono>
#include <iostream>
#include <optional>

#include "app/command_line.h"
#include "app/notify_error.h"
#include "dashboard/dashboard.h"
#include "dashboard/http_server.h"
#include "dashboard/idle_watch.h"
#include "dashboard/serving_end.h"
#include "platform/base64url.h"
#include "platform/console.h"
#include "platform/crypto.h"
#include "platform/program_path.h"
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

int runDashboard(LaunchMode mode, const LaunchOptions& options) {
  ProviderRegistry providers = makeProviders();

  // Declared first so that it outlives the server, whose connections refer to it.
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
  });
  dashboard->activity();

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
    Error windowError = openWindow(address);
    if (windowError) {
      server->stop();  // the server is down while the message is on screen
      notifyError(windowError.message());
    }
  }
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
