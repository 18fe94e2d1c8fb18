#include "providers/statusline_follow_up.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>

#include "platform/try.h"
#include "providers/claude_identity.h"

namespace pelloquin {
namespace {

std::string windowArgument(const std::optional<ClaudeWindow>& window) {
  if (!window) return "-";
  // A used percentage too large for a double (1e999 in the input) is no
  // figure: it goes as null, and the arguments always read back.
  std::string used = "null";
  if (window->used && std::isfinite(*window->used)) {
    char buffer[64];
    auto [end, failed] = std::to_chars(buffer, buffer + sizeof buffer, *window->used);
    if (failed != std::errc()) return "-";
    used.assign(buffer, end);
  }
  return used + "/" + std::to_string(window->reset);
}

template <class Number>
std::optional<Number> wholeNumber(std::string_view text) {
  Number value{};
  auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failed != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "-", or "<used>/<reset>"; false when the text is neither.
bool parseWindow(std::string_view text, std::optional<ClaudeWindow>& window) {
  if (text == "-") return true;
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  std::optional<std::int64_t> reset = wholeNumber<std::int64_t>(text.substr(slash + 1));
  if (!reset) return false;
  ClaudeWindow parsed{.reset = *reset};
  std::string_view used = text.substr(0, slash);
  if (used != "null") {
    std::optional<double> number = wholeNumber<double>(used);
    if (!number || !std::isfinite(*number)) return false;
    parsed.used = *number;
  }
  window = parsed;
  return true;
}

}  // namespace

std::vector<std::string> followUpArguments(const ReceivedUsage& usage) {
  return {kFollowUpArgument, std::to_string(usage.atMicros), windowArgument(usage.limits.fiveHour),
          windowArgument(usage.limits.sevenDay)};
}

std::optional<ReceivedUsage> parseFollowUpArguments(const std::vector<std::string>& arguments) {
  if (arguments.size() != 4 || arguments[0] != kFollowUpArgument) return std::nullopt;
  std::optional<std::int64_t> atMicros = wholeNumber<std::int64_t>(arguments[1]);
  if (!atMicros || *atMicros <= 0) return std::nullopt;
  ReceivedUsage usage{.atMicros = *atMicros};
  if (!parseWindow(arguments[2], usage.limits.fiveHour) ||
      !parseWindow(arguments[3], usage.limits.sevenDay)) {
    return std::nullopt;
  }
  return usage;
}

Error recordClaudeUsage(const ReceivedUsage& usage, const ClaudeSources& sources,
                        AccountCheck check) {
  Result<std::string> path = sources.snapshotPath();
  // A newer reading is in already (a later status line's follow-up was
  // quicker): nothing to check or write.
  if (path && holdsNewerSnapshot(*path, usage.atMicros, sources.nowSecond())) return {};
  ClaudeIdentity who;
  for (int attempt = 0; attempt < check.attempts; ++attempt) {
    Context deadline = Context::background().withTimeout(check.deadline);
    who = claudeIdentity(deadline, sources.runCLI);
    if (who.state != ReadingState::Error) break;
  }
  if (who.state != identity::authenticated || who.binding.empty()) {
    return Error::make("no matching account");
  }
  const std::string file = TRY(std::move(path));
  return replaceWithNewerSnapshot(file,
                                  {.binding = who.binding,
                                   .at = usage.atMicros / kMicrosPerSecond,
                                   .atMicros = usage.atMicros,
                                   .limits = usage.limits},
                                  sources.nowSecond());
}

// Nobody reads this process's outcome: a failure only leaves the old snapshot.
int runStatuslineFollowUp(const std::vector<std::string>& arguments) {
  if (std::optional<ReceivedUsage> usage = parseFollowUpArguments(arguments)) {
    (void)recordClaudeUsage(*usage, ClaudeSources::real(), kFollowUpCheck);
  }
  return 0;
}

}  // namespace pelloquin
