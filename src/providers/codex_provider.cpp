#include "providers/codex_provider.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/scope_guard.h"
#include "platform/unix_clock.h"
#include "providers/codex_rpc.h"
#include "providers/text_patterns.h"
#include "readings/json_value.h"
#include "readings/window_row.h"
#include "tools/cli_error.h"
#include "tools/tool_names.h"

namespace pelloquin {
namespace {

constexpr auto kExitGrace = std::chrono::milliseconds(650);
// The app server's id for Codex's own limit, the one that gives the main rows.
constexpr std::string_view kMainLimitId = "codex";

std::optional<LimitWindow> readLimitWindow(FieldReader& parent, std::string_view name) {
  const JsonValue* value = parent.object(name);
  if (!value) return std::nullopt;
  FieldReader fields(*value);
  LimitWindow window{.used = fields.number("usedPercent"),
                     .minutes = fields.integer("windowDurationMins").value_or(0),
                     .reset = fields.integer("resetsAt").value_or(0)};
  if (!fields.ok()) parent.fail();
  return window;
}

// A balance is passed on as the tool wrote it, and only when it is a plain
// decimal number: an optional minus, digits, and digits after one point.
bool isPlainDecimal(std::string_view text) {
  constexpr std::size_t kLongestBalance = 32;
  if (text.size() > kLongestBalance) return false;
  if (text.starts_with('-')) text.remove_prefix(1);
  auto digits = [](std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::size_t point = text.find('.');
  if (point == std::string_view::npos) return digits(text);
  return digits(text.substr(0, point)) && digits(text.substr(point + 1));
}

// Credits are read on their own: a "credits" member that does not read is
// left out and never makes the limits unreadable.
std::optional<Credits> readCredits(const JsonValue* value) {
  if (!value || value->kind != JsonValue::Kind::Object) return std::nullopt;
  FieldReader fields(*value);
  bool hasCredits = fields.boolean("hasCredits").value_or(false);
  bool unlimited = fields.boolean("unlimited").value_or(false);
  std::string balance = fields.detailString("balance");
  if (!fields.ok() || !hasCredits) return std::nullopt;
  return Credits{.balance = isPlainDecimal(balance) ? balance : std::string(),
                 .unlimited = unlimited};
}

Limits readLimits(FieldReader& parent, const JsonValue* value) {
  Limits limits;
  if (!value) return limits;
  if (value->kind != JsonValue::Kind::Object) {
    parent.fail();
    return limits;
  }
  FieldReader fields(*value);
  limits.primary = readLimitWindow(fields, "primary");
  limits.secondary = readLimitWindow(fields, "secondary");
  limits.name = fields.detailString("limitName");  // a name of another type: the id stands in
  limits.credits = readCredits(fields.any("credits"));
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

// Adds the rows of one limit's windows, primary first, their labels after
// `title` when it is not empty; true when one was added.
bool addRows(Reading& reading, const Limits& limits, const std::string& title, std::int64_t now) {
  bool added = false;
  for (auto [window, fallback] : {std::pair{&limits.primary, "Primary limit"},
                                  std::pair{&limits.secondary, "Secondary limit"}}) {
    std::optional<Row> row = windowRow(*window, fallback, now);
    if (!row) continue;
    if (!title.empty()) row->label = title + " \u00b7 " + row->label;
    reading.rows.push_back(std::move(*row));
    added = true;
  }
  return added;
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

std::optional<std::string> limitTitle(std::string_view name, std::string_view id) {
  std::string_view trimmed = trimAscii(name);
  if (safeGroupPattern.matches(trimmed)) return std::string(trimmed);
  std::string readable(trimAscii(id));
  std::replace(readable.begin(), readable.end(), '_', ' ');
  if (!readable.empty() && readable[0] >= 'a' && readable[0] <= 'z') readable[0] -= 'a' - 'A';
  if (safeGroupPattern.matches(readable)) return readable;
  return std::nullopt;
}

Reading codexWindows(const JsonValue& result, const std::string& account, std::int64_t now) {
  const Reading unavailable{.state = ReadingState::Unavailable};
  FieldReader fields(result);
  Limits chosen = readLimits(fields, fields.object("rateLimits"));
  const std::optional<Credits> defaultCredits = chosen.credits;
  const JsonValue* byId = fields.object("rateLimitsByLimitId");
  std::string accountId = fields.string("accountId");
  // Every entry must read. The last one named exactly kMainLimitId gives the main
  // rows; the others follow in the order received, a repeated id keeping its
  // first place and its last value.
  std::vector<std::pair<std::string, Limits>> extras;
  if (byId) {
    std::optional<Limits> codexEntry;
    for (const JsonMember& entry : byId->members) {
      Limits limits = readLimits(fields, entry.value.isNull() ? nullptr : &entry.value);
      if (entry.name == kMainLimitId) {
        codexEntry = std::move(limits);
        continue;
      }
      auto same = std::find_if(extras.begin(), extras.end(),
                               [&](const auto& extra) { return extra.first == entry.name; });
      if (same != extras.end()) {
        same->second = std::move(limits);
      } else {
        extras.emplace_back(entry.name, std::move(limits));
      }
    }
    if (codexEntry) chosen = std::move(*codexEntry);
  }
  if (!fields.ok()) return unavailable;

  Reading reading{.state = ReadingState::Ready,
                  .account = account + "|" + accountId,
                  .credits = chosen.credits ? chosen.credits : defaultCredits};
  addRows(reading, chosen, "", now);
  std::size_t shown = 0;
  for (const auto& [id, limits] : extras) {
    if (shown == kCodexMaxExtraLimits) break;
    std::optional<std::string> title = limitTitle(limits.name, id);
    if (title && addRows(reading, limits, *title, now)) ++shown;
  }
  if (reading.rows.empty())
    return Reading{.state = ReadingState::Unavailable, .credits = reading.credits};
  return reading;
}

namespace {

// A sign-in that reports no rate limits (an API key) is refused as an invalid
// request: nothing to show. Any other failure of the request (the service
// failing behind the app server, no reply, the deadline) is a check that
// failed, not an account without limits.
ReadingState refusedLimitsState(const Error& failure) {
  const RpcErrorReply* reply = failure.as<RpcErrorReply>();
  return reply && reply->code == kRpcInvalidRequest ? ReadingState::Unavailable
                                                    : ReadingState::Error;
}

}  // namespace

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
                                : Reading{.state = refusedLimitsState(limitsReply.error())};
  reading.plan = plan;
  return reading;
}

Reading codex(const Context& ctx, const StartToolFunction& start) {
  Result<std::unique_ptr<RunningTool>> started =
      start(ctx, kCodexCommand, {"app-server", "--listen", "stdio://"});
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
