#include "providers/antigravity_provider.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "platform/ascii_text.h"
#include "providers/rfc3339.h"
#include "providers/text_patterns.h"
#include "readings/json_value.h"
#include "tools/cli_error.h"
#include "tools/tool_names.h"

namespace pelloquin {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    if (contains(text, part)) return true;
  }
  return false;
}

struct Bucket {
  std::string name, window, resetTime;
  std::optional<double> fraction;
  std::optional<std::int64_t> count;
};

struct Group {
  std::string name;
  std::vector<Bucket> buckets;
};

struct UsageDocument {
  std::string status, response, commandName;
  std::vector<Group> groups;
};

std::optional<UsageDocument> decodeUsage(std::string_view output) {
  Result<JsonValue> parsed = parseJson(output, JsonExtent::WholeText);
  if (!parsed) return std::nullopt;
  FieldReader fields(*parsed);
  UsageDocument doc{.status = fields.string("Status"), .response = fields.string("Response")};
  if (const JsonValue* command = fields.object("Command")) {
    FieldReader commandFields(*command);
    doc.commandName = commandFields.string("Name");
    if (const JsonValue* data = commandFields.object("Data")) {
      FieldReader dataFields(*data);
      for (const JsonValue& groupValue : dataFields.array("Groups")) {
        FieldReader groupFields(groupValue);
        Group group{.name = groupFields.string("Name")};
        for (const JsonValue& bucketValue : groupFields.array("Buckets")) {
          FieldReader b(bucketValue);
          group.buckets.push_back({.name = b.string("Name"),
                                   .window = b.string("Window"),
                                   .resetTime = b.string("reset_time"),
                                   .fraction = b.number("remaining_fraction"),
                                   .count = b.integer("remaining_count")});
          if (!b.ok()) groupFields.fail();
        }
        if (!groupFields.ok()) dataFields.fail();
        doc.groups.push_back(std::move(group));
      }
      if (!dataFields.ok()) commandFields.fail();
    }
    if (!commandFields.ok()) fields.fail();
  }
  if (!fields.ok()) return std::nullopt;
  return doc;
}

// Strips one leading "+", which the decimal readers of from_chars refuse.
std::string_view withoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

std::string rowLabel(const std::string& group, const std::string& window) {
  return group + " \u00b7 " + window;
}

std::vector<Row> fallbackRows(std::string_view response) {
  std::vector<Row> out;
  std::map<std::string, std::size_t, std::less<>> numbers;
  for (std::string_view rawLine : splitAt(response, '\n')) {
    std::vector<std::string_view> fields = splitAt(trimAscii(rawLine), '\t');
    if (fields.size() != 4 || out.size() >= kAgyMaxRows) continue;
    std::string_view group = trimAscii(fields[0]), window = trimAscii(fields[1]),
                     value = trimAscii(fields[2]);
    if (group.empty() || !contains(lowerAscii(window), "remaining")) continue;
    auto [it, added] = numbers.try_emplace(std::string(group), numbers.size() + 1);
    const std::string label = rowLabel(agySafeGroup(group, it->second), agyWindow("", window));
    const std::int64_t reset = agyReset(fields[3]);

    if (!value.empty() && value.back() == '%') {
      std::string_view number = withoutPlus(trimAscii(value.substr(0, value.size() - 1)));
      double percent = 0;
      auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), percent);
      if (number.empty() || ec != std::errc() || end != number.data() + number.size() ||
          !(percent >= 0 && percent <= 100)) {
        continue;
      }
      out.push_back({.label = label, .remaining = percent, .resetsAt = reset});
    } else {
      std::int64_t count = 0;
      std::string_view digits = withoutPlus(value);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || count < 0)
        continue;
      out.push_back({.label = label, .remaining = 0, .resetsAt = reset, .available = count});
    }
  }
  return out;
}

}  // namespace

std::string agyPlan(std::string_view status) {
  constexpr std::size_t kLongestPlan = 24;
  std::optional<std::string_view> email = emailPattern.find(status);
  if (!email) return {};
  std::string_view after =
      status.substr(static_cast<std::size_t>(email->data() + email->size() - status.data()));
  after.remove_prefix(std::min(after.find_first_not_of(" \t"), after.size()));
  std::size_t close = after.find(')');
  if (!after.starts_with('(') || close == std::string_view::npos) return {};
  std::string_view word = trimAscii(after.substr(1, close - 1));
  auto planCharacter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '_' || c == '-';
  };
  if (word.empty() || word.size() > kLongestPlan || word[0] == ' ' || word[0] == '_' ||
      word[0] == '-' || !std::all_of(word.begin(), word.end(), planCharacter)) {
    return {};
  }
  return std::string(word);
}

bool agySignedOut(const std::vector<std::string_view>& texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += texts[i];
  }
  return containsAny(lowerAscii(joined), {"not signed in", "please sign in to view account usage",
                                          "authentication required"});
}

std::string agySafeGroup(std::string_view name, std::size_t number) {
  std::string_view trimmed = trimAscii(name);
  std::string folded = lowerAscii(trimmed);
  if (safeGroupPattern.matches(trimmed) &&
      (containsAny(folded, {"gemini", "claude", "gpt"}) || folded.ends_with("models"))) {
    return std::string(trimmed);
  }
  return "Model group " + std::to_string(number);
}

std::string agyWindow(std::string_view window, std::string_view bucket) {
  std::string text = lowerAscii(std::string(window) + " " + std::string(bucket));
  if (containsAny(text, {"weekly", "7-day"}) || window == "7d") return "Weekly window";
  if (containsAny(text, {"5h", "five hour", "five-hour", "5 hour", "5-hour"}))
    return "5-hour window";
  return "Usage window";
}

std::int64_t agyReset(std::string_view text) {
  std::optional<std::int64_t> seconds = parseRfc3339(trimAscii(text));
  return (seconds && *seconds > 0) ? *seconds : 0;
}

std::vector<Row> agyUsageRows(std::string_view output) {
  if (output.size() > kAgyOutputLimit) return {};
  std::optional<UsageDocument> doc = decodeUsage(output);
  if (!doc || lowerAscii(doc->status) != "success" ||
      !(doc->commandName.empty() || doc->commandName == "usage")) {
    return {};
  }
  std::vector<Row> out;
  for (std::size_t g = 0; g < doc->groups.size(); ++g) {
    const Group& group = doc->groups[g];
    const std::string groupLabel = agySafeGroup(group.name, g + 1);
    for (const Bucket& bucket : group.buckets) {
      if (out.size() >= kAgyMaxRows) return out;
      const std::string label = rowLabel(groupLabel, agyWindow(bucket.window, bucket.name));
      const std::int64_t reset = agyReset(bucket.resetTime);
      if (bucket.fraction && *bucket.fraction >= 0 && *bucket.fraction <= 1) {
        out.push_back({.label = label, .remaining = *bucket.fraction * 100, .resetsAt = reset});
      } else if (bucket.count && *bucket.count >= 0) {
        out.push_back(
            {.label = label, .remaining = 0, .resetsAt = reset, .available = *bucket.count});
      }
    }
  }
  if (!out.empty()) return out;
  return fallbackRows(doc->response);
}

Reading antigravity(const Context& ctx, const RunCLIFunction& run) {
  CLIRun status = run(ctx, kAntigravityCommand, {"login", "--status"});
  if (status.error.is(errCLINotFound())) return Reading{.state = ReadingState::Missing};
  if (status.error) {
    const CLIError* exit = status.error.as<CLIError>();
    bool signedOut = exit && agySignedOut({status.output, exit->standardError});
    return Reading{.state = signedOut ? ReadingState::SignedOut : ReadingState::Error};
  }
  std::optional<std::string_view> email = emailPattern.find(status.output);
  const std::string account = email ? lowerAscii(*email) : std::string("agy-local");
  const std::string plan = agyPlan(status.output);

  CLIRun usage = run(ctx, kAntigravityCommand, {"usage", "--json"});
  if (usage.error) {
    const CLIError* exit = usage.error.as<CLIError>();
    if (!exit) return Reading{.state = ReadingState::Error, .account = account, .plan = plan};
    std::string text = lowerAscii(usage.output + "\n" + exit->standardError);
    if (agySignedOut({text})) return Reading{.state = ReadingState::SignedOut};
    if (containsAny(text, {"api key", "unknown subcommand", "not supported", "not available"})) {
      return Reading{.state = ReadingState::Unavailable, .account = account, .plan = plan};
    }
    return Reading{.state = ReadingState::Error, .account = account, .plan = plan};
  }
  std::vector<Row> found = agyUsageRows(usage.output);
  if (found.empty())
    return Reading{.state = ReadingState::Unavailable, .account = account, .plan = plan};
  return Reading{
      .state = ReadingState::Ready, .account = account, .rows = std::move(found), .plan = plan};
}

}  // namespace pelloquin
