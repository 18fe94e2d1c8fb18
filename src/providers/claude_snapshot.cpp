#include "providers/claude_snapshot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/scope_guard.h"
#include "platform/try.h"
#include "readings/json_value.h"
#include "readings/json_writer.h"
#include "readings/window_row.h"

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
  ClaudeWindow window{.used = fields.number("used_percentage"),
                      .reset = fields.integer("resets_at").value_or(0)};
  if (!fields.ok()) parent.fail();
  return window;
}

ClaudeLimits readLimits(FieldReader& parent, std::string_view name) {
  ClaudeLimits limits;
  const JsonValue* value = parent.object(name);
  if (!value) return limits;
  FieldReader fields(*value);
  limits.fiveHour = readWindow(fields, "five_hour");
  limits.sevenDay = readWindow(fields, "seven_day");
  if (!fields.ok()) parent.fail();
  return limits;
}

void writeWindow(JsonObjectWriter& limits, std::string_view name,
                 const std::optional<ClaudeWindow>& window) {
  if (!window) return;
  limits.object(name, [&](JsonObjectWriter& fields) {
    if (window->used) {
      fields.number("used_percentage", *window->used);
    } else {
      fields.null("used_percentage");
    }
    fields.integer("resets_at", window->reset);
  });
}

// Claude Code sends utilisation times 100 unclamped: past the limit it is over
// 100, and that window is used up (0 left), not unknown.
std::optional<Row> windowRow(const std::optional<ClaudeWindow>& window, const char* label,
                             std::int64_t now) {
  if (!window || !window->used || !std::isfinite(*window->used) || *window->used < 0)
    return std::nullopt;
  return usageWindowRow(label, std::min(*window->used, 100.0), window->reset, now);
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
  ClaudeSnapshot snapshot{.binding = fields.string("binding"),
                          .at = fields.integer("at").value_or(0),
                          .limits = readLimits(fields, "rate_limits")};
  if (!fields.ok()) return unreadable();
  return snapshot;
}

std::string encodeClaudeSnapshot(const ClaudeSnapshot& snapshot) {
  std::string out;
  JsonObjectWriter::append(out, [&](JsonObjectWriter& fields) {
    fields.string("binding", snapshot.binding).integer("at", snapshot.at);
    fields.object("rate_limits", [&](JsonObjectWriter& limits) {
      writeWindow(limits, "five_hour", snapshot.limits.fiveHour);
      writeWindow(limits, "seven_day", snapshot.limits.sevenDay);
    });
  });
  out += '\n';
  return out;
}

Result<std::string> claudeFile() {
  std::optional<std::string> base = environmentVariable("LocalAppData");
  if (!base || base->empty()) return Error::make("LocalAppData is not set");
  return joinPath(joinPath(*base, "Pelloquin"), "claude-usage.json");
}

std::vector<Row> claudeLimitRows(const ClaudeLimits& limits, std::int64_t now) {
  std::vector<Row> out;
  if (auto row = windowRow(limits.fiveHour, "5-hour limit", now)) out.push_back(std::move(*row));
  if (auto row = windowRow(limits.sevenDay, "Weekly limit", now)) out.push_back(std::move(*row));
  return out;
}

Reading snapshotReading(const ClaudeSnapshot& snapshot, const std::string& binding,
                        std::int64_t now) {
  Reading fallback{.state = ReadingState::Unavailable, .account = binding};
  if (binding.empty() || snapshot.binding != binding || snapshot.at > now) return fallback;
  // A window's figures hold until its own reset; one without a reset time
  // is trusted only while the snapshot is fresh.
  std::vector<Row> found = claudeLimitRows(snapshot.limits, now);
  if (now - snapshot.at > kSnapshotLifetime)
    std::erase_if(found, [](const Row& row) { return row.resetsAt == 0; });
  if (found.empty()) return fallback;
  return Reading{.state = ReadingState::Ready,
                 .account = binding,
                 .rows = std::move(found),
                 .checkedAt = snapshot.at};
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

  // From here the temporary file is removed on every way out but the rename.
  ScopeGuard removeTemporary([&] { (void)removeFile(temporary); });

  Error written = file->write(content);
  Error closed = file->close();
  if (written) return written;
  if (closed) return closed;
  TRY(replaceFile(temporary, path));
  removeTemporary.dismiss();
  return {};
}

}  // namespace pelloquin
