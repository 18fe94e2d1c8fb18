#include "providers/claude_snapshot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "readings/json_writer.h"
#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "providers/json_value.h"

namespace pelloquin {
namespace {

Error unreadable() {
  static const Error error = Error::make("the rate limits are not the expected document");
  return error;
}

std::optional<ClaudeWindow> readWindow(FieldReader& parent, std::string_view name) {
  const JsonValue* value = parent.object(name);
  if (!value) return std::nullopt;
  FieldReader fields(*value);
  ClaudeWindow window{.Used = fields.number("used_percentage"),
                      .Reset = fields.integer("resets_at").value_or(0)};
  if (!fields.ok()) parent.fail();
  return window;
}

ClaudeLimits readLimits(FieldReader& parent, std::string_view name) {
  ClaudeLimits limits;
  const JsonValue* value = parent.object(name);
  if (!value) return limits;
  FieldReader fields(*value);
  limits.Short = readWindow(fields, "five_hour");
  limits.Long = readWindow(fields, "seven_day");
  if (!fields.ok()) parent.fail();
  return limits;
}

void appendWindow(std::string& out, const char* name, const ClaudeWindow& window) {
  out += '"';
  out += name;
  out += "\":{\"used_percentage\":";
  if (window.Used) {
    appendJsonNumber(out, *window.Used);
  } else {
    out += "null";
  }
  out += ",\"resets_at\":" + std::to_string(window.Reset) + "}";
}

// Claude Code sends utilisation times 100 unclamped: past the limit it is over
// 100, and that window is used up (0 left), not unknown.
std::optional<Row> windowRow(const std::optional<ClaudeWindow>& window, const char* label,
                             std::int64_t now) {
  if (!window || !window->Used || !std::isfinite(*window->Used) || *window->Used < 0)
    return std::nullopt;
  if (window->Reset < 0 || (window->Reset != 0 && now >= window->Reset)) return std::nullopt;
  return Row{
      .Label = label, .Remaining = std::max(0.0, 100 - *window->Used), .ResetsAt = window->Reset};
}

std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

Result<std::string> randomDecimal() {
  std::array<std::uint8_t, 8> bytes{};
  if (Error e = fillRandom(bytes)) return e;
  std::uint64_t value = 0;
  for (std::uint8_t b : bytes) value = (value << 8) | b;
  return std::to_string(value);
}

}  // namespace

Result<ClaudeLimits> decodeStatuslineInput(std::string_view text) {
  Result<JsonValue> parsed = parseJson(text, JsonExtent::FirstValue);
  if (!parsed) return parsed.error();
  FieldReader fields(*parsed);
  ClaudeLimits limits = readLimits(fields, "rate_limits");
  if (!fields.ok()) return unreadable();
  return limits;
}

Result<ClaudeSnapshot> decodeClaudeSnapshot(std::string_view text) {
  Result<JsonValue> parsed = parseJson(text, JsonExtent::FirstValue);
  if (!parsed) return parsed.error();
  FieldReader fields(*parsed);
  ClaudeSnapshot snapshot{.Binding = fields.string("binding"),
                          .At = fields.integer("at").value_or(0),
                          .Limits = readLimits(fields, "rate_limits")};
  if (!fields.ok()) return unreadable();
  return snapshot;
}

std::string encodeClaudeSnapshot(const ClaudeSnapshot& snapshot) {
  std::string out = "{\"binding\":";
  appendJsonString(out, snapshot.Binding);
  out += ",\"at\":" + std::to_string(snapshot.At) + ",\"rate_limits\":{";
  if (snapshot.Limits.Short) appendWindow(out, "five_hour", *snapshot.Limits.Short);
  if (snapshot.Limits.Long) {
    if (snapshot.Limits.Short) out += ',';
    appendWindow(out, "seven_day", *snapshot.Limits.Long);
  }
  out += "}}\n";
  return out;
}

Result<std::string> claudeFile() {
  std::optional<std::string> base = environmentVariable("LocalAppData");
  if (!base || base->empty()) return Error::make("LocalAppData is not set");
  return joinPath(joinPath(*base, "Pelloquin"), "claude-usage.json");
}

std::vector<Row> rows(const ClaudeLimits& limits, std::int64_t now) {
  std::vector<Row> out;
  if (auto row = windowRow(limits.Short, "5-hour limit", now)) out.push_back(std::move(*row));
  if (auto row = windowRow(limits.Long, "Weekly limit", now)) out.push_back(std::move(*row));
  return out;
}

Reading read(const ClaudeSnapshot& snapshot, const std::string& binding, std::int64_t now) {
  Reading fallback{.State = state::unavailable, .Account = binding};
  if (binding.empty() || snapshot.Binding != binding || snapshot.At > now ||
      now - snapshot.At > kSnapshotLifetime) {
    return fallback;
  }
  std::vector<Row> found = rows(snapshot.Limits, now);
  if (found.empty()) return fallback;
  return Reading{.State = state::ready,
                 .Account = binding,
                 .Rows = std::move(found),
                 .CheckedAt = snapshot.At};
}

Error writeSnapshotFile(const std::string& path, std::string_view content) {
  const std::string folder = folderOf(path);
  if (Error e = createPrivateFolder(folder)) return e;

  std::string temporary;
  Result<ExclusiveFile> file = Error::make("no temporary file name was free");
  for (int attempt = 0; attempt < 8; ++attempt) {
    Result<std::string> suffix = randomDecimal();
    if (!suffix) return suffix.error();
    temporary = joinPath(folder, ".usage-" + *suffix);
    file = ExclusiveFile::create(temporary);
    if (file) break;
  }
  if (!file) return file.error();

  // From here the temporary file is removed on every way out; after the
  // rename there is nothing left to remove.
  struct RemoveOnExit {
    const std::string& path;
    ~RemoveOnExit() { (void)removeFile(path); }
  } removeOnExit{temporary};

  Error written = file->write(content);
  Error closed = file->close();
  if (written) return written;
  if (closed) return closed;
  return replaceFile(temporary, path);
}

}  // namespace pelloquin
