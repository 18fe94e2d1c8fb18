#include "dashboard/dashboard.h"

#include <exception>
#include <map>
#include <utility>

#include "dashboard/envelope.h"
#include "dashboard/gate.h"
#include "dashboard/refusals.h"
#include "dashboard/static_files.h"
#include "dashboard/view_json.h"
#include "readings/json_writer.h"

namespace pelloquin {
namespace {

constexpr std::string_view kNotAvailable = "Not available";
constexpr std::string_view kReopen = "Reopen Pelloquin";
constexpr std::string_view kNotFound = "404 page not found";

HttpReply jsonAnswer(std::string body) {
  return typedAnswer(200, "application/json", std::move(body));
}

}  // namespace

// Counts an open presence stream; on its end, notes activity first and then
// takes the count down, so the idle watch never sees zero with an older time.
class Dashboard::PresenceLease {
 public:
  explicit PresenceLease(Dashboard& dashboard) : dashboard_(dashboard) {
    dashboard_.active_.fetch_add(1);
  }
  PresenceLease(const PresenceLease&) = delete;
  PresenceLease& operator=(const PresenceLease&) = delete;
  ~PresenceLease() {
    dashboard_.activity();
    dashboard_.active_.fetch_sub(1);
  }

 private:
  Dashboard& dashboard_;
};

// Holds a tool id in `running` for the life of one usage request.
class Dashboard::RunningGuard {
 public:
  RunningGuard(Dashboard& dashboard, std::string tool)
      : dashboard_(dashboard), tool_(std::move(tool)) {}
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;
  ~RunningGuard() {
    std::lock_guard lock(dashboard_.runningMutex_);
    dashboard_.running_.erase(tool_);
  }

 private:
  Dashboard& dashboard_;
  std::string tool_;
};

Dashboard::Dashboard(DashboardOptions options) : options_(std::move(options)) {
  if (!options_.installed) {
    options_.installed = [](std::string_view) { return false; };
  }
}

void Dashboard::activity() { last_.store(options_.clock()); }

View Dashboard::wrap(std::string_view tool, const Reading& reading) const {
  return wrapReading(options_.key, tool, reading, options_.clock());
}

HttpOutcome Dashboard::handle(const HttpRequest& request) {
  std::optional<RequestPath> target = passGate(request, options_.host);
  if (!target) return textRefusal(403, kNotAvailable);

  if (target->path.starts_with("/api/")) return routeApi(target->path, request);

  const StaticFile* file = staticFileFor(target->path);
  if (!file) return textRefusal(404, kNotFound);
  return typedAnswer(200, file->contentType, std::string(file->bytes));
}

HttpOutcome Dashboard::routeApi(const std::string& path, const HttpRequest& request) {
  if (options_.key.empty()) return textRefusal(403, kReopen);
  auto sent = request.values("X-Pelloquin-Session");
  std::string_view key = sent.size() == 1 ? sent[0] : std::string_view();
  if (sent.size() > 1 || !sessionKeyMatches(key, options_.key)) return textRefusal(403, kReopen);

  activity();
  if (path == "/api/tools") {
    return BlockingJob{.run = [this](const Context&) { return installedTools(); },
                       .kind = JobKind::Lookup};
  }
  if (path == "/api/presence") return presence();
  constexpr std::string_view usagePrefix = "/api/usage/";
  if (path.size() > usagePrefix.size() && path.starts_with(usagePrefix)) {
    return usage(path.substr(usagePrefix.size()));
  }
  return textRefusal(404, kNotFound);
}

HttpOutcome Dashboard::usage(const std::string& tool) {
  auto provider = options_.providers.find(tool);
  if (provider == options_.providers.end()) return textRefusal(404, kNotFound);
  {
    std::lock_guard lock(runningMutex_);
    if (!running_.insert(tool).second) return bareRefusal(429);
  }
  auto guard = std::make_shared<RunningGuard>(*this, tool);
  return BlockingJob{
      .run = [this, tool, guard, run = provider->second.provider](const Context& request) {
        Context ctx = request.withTimeout(options_.usageDeadline);
        Reading reading;
        // The one place a provider is called: whatever it throws (an
        // allocation that failed, say) becomes the "error" reading here.
        try {
          reading = run(ctx);
        } catch (const std::exception&) {
          reading = Reading{.state = ReadingState::Error};
        }
        HttpReply reply = jsonAnswer(viewJson(wrap(tool, reading)));
        reply.holdUntilWritten = guard;
        return reply;
      }};
}

HttpReply Dashboard::installedTools() const {
  // The registry's tools in the order of their ids, then this program's path.
  std::string body;
  JsonObjectWriter::append(body, [&](JsonObjectWriter& tools) {
    for (const auto& [tool, registered] : options_.providers)
      tools.boolean(tool, options_.installed(registered.command));
    if (!options_.program.empty()) tools.string("program", options_.program);
  });
  body += '\n';
  return jsonAnswer(std::move(body));
}

StreamReply Dashboard::presence() {
  StreamReply stream;
  stream.head = typedAnswer(200, "text/plain", "");
  stream.piece = ".\n";
  stream.interval = options_.presenceInterval;
  stream.lease = std::make_shared<PresenceLease>(*this);
  return stream;
}

}  // namespace pelloquin
