#include "providers/codex_provider.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "platform/ascii_text.h"
#include "platform/scope_guard.h"
#include "platform/unix_clock.h"
#include "providers/codex_rpc.h"
#include "readings/json_value.h"
#include "readings/window_row.h"
#include "tools/cli_error.h"

namespace pelloquin {
namespace {

constexpr auto kExitGrace = std::chrono::milliseconds(650);

std::optional<LimitWindow> readWindow(FieldReader& parent, std::string_view name) {
  const JsonValue* value = parent.object(name);
  if (!value) return std::nullopt;
  FieldReader fields(*value);
  LimitWindow window{.used = fields.number("usedPercent"),
                     .minutes = fields.integer("windowDurationMins").value_or(0),
                     .reset = fields.integer("resetsAt").value_or(0)};
  if (!fields.ok()) parent.fail();
  return window;
}

Limits readLimits(FieldReader& parent, const JsonValue* value) {
  Limits limits;
  if (!value) return limits;
  if (value->kind != JsonValue::Kind::Object) {
    parent.fail();
    return limits;
  }
  FieldReader fields(*value);
  limits.primary = readWindow(fields, "primary");
  limits.secondary = readWindow(fields, "secondary");
  if (!fields.ok()) parent.fail();
  return limits;
}

// The app server passes the service's percent through unclamped: past the
// limit it is over 100, and that window is used up (0 left), not unknown.
std::optional<Row> windowRow(const std::optional<LimitWindow>& window, const std::string& fallback,
                             std::int64_t now) {
  if (!window || !window->used || !(*window->used >= 0) || !std::isfinite(*window->used))
    return std::nullopt;
  return usageWindowRow(windowLabel(window->minutes, fallback), std::min(*window->used, 100.0),
                        window->reset, now);
}

// Ends the server on every way out of `codex`: closes its input and our end
// of its output, then gives it kExitGrace to end by itself before
// terminating it.
void endServer(RunningTool& server) noexcept {
  server.input().close();
  server.output().close();
  try {
    std::promise<void> ended;
    std::future<void> signal = ended.get_future();
    std::thread waiter([&] {
      (void)server.wait();
      ended.set_value();
    });
    if (signal.wait_for(kExitGrace) != std::future_status::ready) server.terminate();
    waiter.join();
  } catch (const std::exception&) {
    // No thread for the waiter: end the server at once and wait here.
    server.terminate();
    (void)server.wait();
  }
}

}  // namespace

std::string windowLabel(std::int64_t m, const std::string& fallback) {
  if (m == 10080) return "Weekly limit";
  if (m == 1440) return "Daily limit";
  if (m <= 0) return fallback;
  if (m % 1440 == 0) return std::to_string(m / 1440) + "-day limit";
  if (m % 60 == 0) return std::to_string(m / 60) + "-hour limit";
  return std::to_string(m) + "-minute limit";
}

Reading codexWindows(const JsonValue& result, const std::string& account, std::int64_t now) {
  const Reading unavailable{.state = ReadingState::Unavailable};
  FieldReader fields(result);
  Limits chosen = readLimits(fields, fields.object("rateLimits"));
  const JsonValue* byId = fields.object("rateLimitsByLimitId");
  std::string accountId = fields.string("accountId");
  if (byId) {
    // Every entry must read; the last one named exactly "codex" wins.
    std::optional<Limits> codexEntry;
    for (const JsonMember& entry : byId->members) {
      Limits limits = readLimits(fields, entry.value.isNull() ? nullptr : &entry.value);
      if (entry.name == "codex") codexEntry = limits;
    }
    if (codexEntry) chosen = *codexEntry;
  }
  if (!fields.ok()) return unavailable;

  Reading reading{.state = ReadingState::Ready, .account = account + "|" + accountId};
  if (auto row = windowRow(chosen.primary, "Primary limit", now))
    reading.rows.push_back(std::move(*row));
  if (auto row = windowRow(chosen.secondary, "Secondary limit", now))
    reading.rows.push_back(std::move(*row));
  if (reading.rows.empty()) return unavailable;
  return reading;
}

Reading codexDialogue(RunningTool& server, std::int64_t now) {
  const Reading error{.state = ReadingState::Error};
  CodexSession session(server.input(), server.output());

  Result<JsonValue> initialized = session.request(1, "initialize", [](JsonObjectWriter& params) {
    params.null("capabilities").object("clientInfo", [](JsonObjectWriter& client) {
      client.string("name", "pelloquin").string("title", "Pelloquin").string("version", "1.0.0");
    });
  });
  if (!initialized || !session.request(0, "initialized")) return error;
  Result<JsonValue> accountReply = session.request(
      2, "account/read", [](JsonObjectWriter& params) { params.boolean("refreshToken", false); });
  if (!accountReply) return error;

  FieldReader fields(*accountReply);
  const JsonValue* account = fields.any("account");
  std::string userId = fields.string("userId");
  // The workspace's own id: two workspaces may share a name, and the rate
  // limits' "accountId" is null in what the app server sends.
  std::string workspaceId;
  if (const JsonValue* routing = fields.object("workspaceRouting")) {
    FieldReader routingFields(*routing);
    workspaceId = routingFields.string("chatgptAccountId");
    if (!routingFields.ok()) fields.fail();
  }
  if (!fields.ok() || !account) return error;
  if (account->isNull()) return Reading{.state = ReadingState::SignedOut};

  FieldReader accountFields(*account);
  std::string type = accountFields.string("type");
  std::string email = accountFields.string("email");
  std::string workspace = accountFields.string("workspaceName");
  std::string plan = accountFields.detailString("planType");  // shown only, never in the account
  if (!accountFields.ok() || type.empty()) return error;
  if (!equalsIgnoringAsciiCase(type, "chatgpt")) return Reading{.state = ReadingState::Unavailable};

  std::string accountText = (userId.empty() ? email : userId) + "|" + workspace + "|" + workspaceId;
  Result<JsonValue> limitsReply = session.request(3, "account/rateLimits/read");
  Reading reading = limitsReply ? codexWindows(*limitsReply, accountText, now)
                                : Reading{.state = ReadingState::Unavailable};
  reading.plan = plan;
  return reading;
}

Reading codex(const Context& ctx, const StartToolFunction& start) {
  Result<std::unique_ptr<RunningTool>> started =
      start(ctx, "codex", {"app-server", "--listen", "stdio://"});
  if (!started) {
    return Reading{.state = started.error().is(errCLINotFound()) ? ReadingState::Missing
                                                                 : ReadingState::Error};
  }
  RunningTool& server = **started;
  ScopeGuard ending([&server] { endServer(server); });
  const std::int64_t now = unixNow();
  // A dialogue blocked on a read wakes at once when the context ends.
  Context::Subscription closeOnEnd = ctx.onDone([&server] { server.output().close(); });
  return codexDialogue(server, now);
}

}  // namespace pelloquin
