/*
 * Turns each request into a finished reply, a blocking job for a worker thread, or a stream. Page
 * files need only the gate, while paths under "/api/" must also carry the session key. A usage
 * request and a direct `read` share two steps, claiming the tool and then running its provider, so
 * they exclude each other and both record their view. The claim is a shared guard object, and the
 * tool becomes free when its last reference goes.
 */
#include "dashboard/dashboard.h"

#include <exception>
#include <map>
#include <utility>

#include "dashboard/envelope.h"
#include "dashboard/gate.h"
#include "dashboard/glance_json.h"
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
    // `fetch_add` returns the count from before the change, so 1 is added to report this stream
    // too: the first stream to open reports 1, and the last to end reports 0.
    streamsChanged(dashboard_.active_.fetch_add(1) + 1);
  }
  PresenceLease(const PresenceLease&) = delete;
  PresenceLease& operator=(const PresenceLease&) = delete;
  ~PresenceLease() {
    dashboard_.activity();
    streamsChanged(dashboard_.active_.fetch_sub(1) - 1);
  }

 private:
  void streamsChanged(std::int32_t streams) {
    if (dashboard_.options_.presenceChanged) dashboard_.options_.presenceChanged(streams);
  }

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
    // Takes the mutex itself, so the last reference to a guard must not be dropped while
    // `runningMutex_` is held.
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
  // From here on `known` is set, and the other methods dereference it unchecked. The providers are
  // read from `options_`, since the parameter has been moved from.
  if (!options_.known) options_.known = std::make_shared<KnownReadings>(options_.providers);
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
  // Must come before the comparison: with an empty key, a request without the header would match,
  // as `sessionKeyMatches` finds two empty strings equal.
  if (options_.key.empty()) return textRefusal(403, kReopen);
  auto sent = request.values("X-Pelloquin-Session");
  std::string_view key = sent.size() == 1 ? sent[0] : std::string_view();
  // A repeated header is refused even if one of its values is right; a missing one became an empty
  // text, which fails on length.
  if (sent.size() > 1 || !sessionKeyMatches(key, options_.key)) return textRefusal(403, kReopen);

  // Noted only after the key check, so refused requests do not count as activity.
  activity();
  if (path == "/api/tools") {
    return BlockingJob{.run = [this](const Context&) { return installedTools(); },
                       .kind = JobKind::Lookup};
  }
  if (path == "/api/presence") return presence();
  if (path == "/api/glance") return jsonAnswer(glanceJson(options_.known->all()));
  constexpr std::string_view usagePrefix = "/api/usage/";
  // The length check sends a bare "/api/usage/" to the 404 below; "/api/usage/codex" gives the
  // tool id "codex".
  if (path.size() > usagePrefix.size() && path.starts_with(usagePrefix)) {
    return usage(path.substr(usagePrefix.size()));
  }
  return textRefusal(404, kNotFound);
}

std::shared_ptr<Dashboard::RunningGuard> Dashboard::claimRunning(std::string_view tool) {
  std::lock_guard lock(runningMutex_);
  if (!running_.emplace(tool).second) return nullptr;
  return std::make_shared<RunningGuard>(*this, std::string(tool));
}

View Dashboard::runProvider(std::string_view tool, const Provider& provider,
                            const Context& request) {
  Context ctx = request.withTimeout(options_.usageDeadline);
  Reading reading;
  // The one place a provider is called: whatever it throws (an allocation
  // that failed, say) becomes the "error" reading here.
  try {
    reading = provider(ctx);
  } catch (const std::exception&) {
    // A failed run is still wrapped and recorded like any other, so the error reaches the known
    // readings as well.
    reading = Reading{.state = ReadingState::Error};
  }
  View view = wrap(tool, reading);
  options_.known->record(tool, view);
  return view;
}

HttpOutcome Dashboard::usage(const std::string& tool) {
  auto provider = options_.providers.find(tool);
  if (provider == options_.providers.end()) return textRefusal(404, kNotFound);
  // Claimed before the job is queued, so a second request gets its 429 at once, even while the
  // first still waits for a worker.
  std::shared_ptr<RunningGuard> guard = claimRunning(tool);
  if (!guard) return bareRefusal(429);
  return BlockingJob{
      .run = [this, tool, guard, run = provider->second.provider](const Context& request) {
        HttpReply reply = jsonAnswer(viewJson(runProvider(tool, run, request)));
        // The reply shares the claim, so the tool stays taken until the answer's write has ended,
        // not just until the provider returns.
        reply.holdUntilWritten = guard;
        return reply;
      }};
}

std::optional<View> Dashboard::read(std::string_view tool, const Context& ctx) {
  auto provider = options_.providers.find(tool);
  if (provider == options_.providers.end()) return std::nullopt;
  std::shared_ptr<RunningGuard> guard = claimRunning(tool);
  if (!guard) return std::nullopt;
  return runProvider(tool, provider->second.provider, ctx);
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
  // The stream counts as open from here, before anything is sent, until the last holder of the
  // lease lets go.
  stream.lease = std::make_shared<PresenceLease>(*this);
  return stream;
}

}  // namespace pelloquin
