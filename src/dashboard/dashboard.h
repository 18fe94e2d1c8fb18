#pragma once
// The one handler of the loopback server: the six security headers on every
// response, the gate, the embedded page files and the session-checked API
// ("/api/tools", "/api/presence", "/api/usage/<tool>", "/api/glance"). Every
// read of a tool, a page's or the watcher's, goes through `running` (one read
// of a tool at a time) and ends in the known readings.
//
// Threads: `handle` runs on the server's I/O thread; usage and tools jobs run
// on worker threads. `host`, `key` and the providers are set at construction
// and only read afterwards; `active` and `last` are atomics; `running` sits
// behind one mutex that is never held while a provider runs.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "dashboard/envelope.h"
#include "dashboard/http_types.h"
#include "dashboard/known_readings.h"
#include "platform/unix_clock.h"
#include "readings/reading.h"

namespace pelloquin {

struct DashboardOptions {
  std::string host;            // "127.0.0.1:<port>"
  std::string key;             // the 43-character session key
  ProviderRegistry providers;  // the tools of "/api/tools" and "/api/usage/<tool>"
  // Whether a registered tool's command is installed; without it none is.
  std::function<bool(std::string_view command)> installed;
  // The running program's full path, sent in "/api/tools" as "program" so
  // the page can show the status-line setup with it; left out when empty.
  std::string program;
  // What every read ends in, and "/api/glance" shows; made from the
  // providers when none is given.
  std::shared_ptr<KnownReadings> known;
  // Called with the number of open presence streams whenever it changes.
  std::function<void(std::int32_t streams)> presenceChanged;
  UnixClock clock = unixNow;
  std::chrono::milliseconds usageDeadline{13000};
  std::chrono::milliseconds presenceInterval{20000};
};

class Dashboard final : public HttpHandler {
 public:
  explicit Dashboard(DashboardOptions options);

  HttpOutcome handle(const HttpRequest& request) override;

  // Notes activity for the idle watch: stores the current Unix second.
  void activity();
  std::int32_t activeStreams() const { return active_.load(); }
  std::int64_t lastActivity() const { return last_.load(); }
  const UnixClock& clock() const { return options_.clock; }

  View wrap(std::string_view tool, const Reading& reading) const;

  // Reads the tool as a usage request does, within `ctx` and the usage
  // deadline; none for an unknown tool or one whose read is running already.
  std::optional<View> read(std::string_view tool, const Context& ctx);
  KnownReadings& known() { return *options_.known; }

 private:
  class PresenceLease;
  class RunningGuard;

  HttpOutcome routeApi(const std::string& path, const HttpRequest& request);
  HttpOutcome usage(const std::string& tool);
  // Holds the tool in `running`; none if it was there already.
  std::shared_ptr<RunningGuard> claimRunning(std::string_view tool);
  // Runs the provider and records its view; the caller holds the tool.
  View runProvider(std::string_view tool, const Provider& provider, const Context& request);
  HttpReply installedTools() const;
  StreamReply presence();

  DashboardOptions options_;
  std::atomic<std::int32_t> active_{0};
  std::atomic<std::int64_t> last_{0};
  std::mutex runningMutex_;
  std::set<std::string, std::less<>> running_;
};

}  // namespace pelloquin
