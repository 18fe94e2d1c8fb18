#include "providers/claude_snapshot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/crypto.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/regular_file.h"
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

std::optional<ClaudeWindow> readClaudeWindow(FieldReader& parent, std::string_view name) {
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
  limits.fiveHour = readClaudeWindow(fields, "five_hour");
  limits.sevenDay = readClaudeWindow(fields, "seven_day");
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

// Node writes a lone UTF-16 surrogate (a file name it could not decode, say)
// as an escape that a strict JSON reader refuses. Such a string can only sit
// in members that are ignored ("rate_limits" holds numbers alone), so each
// lone surrogate escape becomes U+FFFD, six characters for six, before the
// text is read: an ignored member never makes the input invalid.
std::string withLoneSurrogatesReplaced(std::string_view text) {
  auto surrogateAt = [&](std::size_t at, unsigned low, unsigned high) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
    unsigned value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
      char c = text[i];
      unsigned digit = c >= '0' && c <= '9'                     ? unsigned(c - '0')
                       : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? unsigned((c | 0x20) - 'a' + 10)
                                                                : 16;
      if (digit == 16) return false;
      value = value * 16 + digit;
    }
    return value >= low && value <= high;
  };
  std::string out(text);
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!inString) {
      inString = text[i] == '"';
    } else if (text[i] == '"') {
      inString = false;
    } else if (text[i] == '\\') {
      if (surrogateAt(i, 0xD800, 0xDBFF) && surrogateAt(i + 6, 0xDC00, 0xDFFF)) {
        i += 11;  // a pair: one character, kept
      } else if (surrogateAt(i, 0xD800, 0xDFFF)) {
        out.replace(i, 6, "\\ufffd");
        i += 5;
      } else {
        i += 1;  // the escaped character is never the string's end
      }
    }
  }
  return out;
}

// The snapshot is our own file: it must hold exactly the members we write,
// each once and in its range, or it is not a snapshot at all. A damaged file
// then reads as none, never as a meter the hook did not record.
constexpr std::int64_t kLatestTime = 253402300799;  // 9999-12-31T23:59:59Z

// The members of `object` by these exact names, each present at most once;
// false for any other member or a repeat.
template <std::size_t N>
bool exactMembers(const JsonValue& object, const std::array<std::string_view, N>& names,
                  std::array<const JsonValue*, N>& found) {
  if (object.kind != JsonValue::Kind::Object) return false;
  found.fill(nullptr);
  for (const JsonMember& member : object.members) {
    auto at = std::find(names.begin(), names.end(), member.name);
    if (at == names.end() || found[at - names.begin()]) return false;
    found[at - names.begin()] = &member.value;
  }
  return true;
}

bool timeInRange(std::int64_t time) { return time >= 0 && time <= kLatestTime; }

bool isInteger(const JsonValue* value) { return value && value->kind == JsonValue::Kind::Integer; }

bool isLowerHexDigest(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// What the reader takes of a snapshot's own members and of each window; the
// writer keeps to the same rules, so it never writes a file the reader refuses.
bool stampReadable(const std::string& binding, std::int64_t at, std::int64_t atMicros) {
  return isLowerHexDigest(binding) && at > 0 && timeInRange(at) &&
         (atMicros == 0 || (atMicros > 0 && atMicros / kMicrosPerSecond == at));
}

bool windowReadable(const ClaudeWindow& window) {
  return timeInRange(window.reset) && (!window.used || std::isfinite(*window.used));
}

std::optional<ClaudeWindow> strictWindow(const JsonValue& value) {
  std::array<const JsonValue*, 2> found;
  if (!exactMembers(value, std::array<std::string_view, 2>{"used_percentage", "resets_at"}, found))
    return std::nullopt;
  const JsonValue* used = found[0];
  if (!used || !isInteger(found[1])) return std::nullopt;
  ClaudeWindow window{.reset = found[1]->integer};
  if (!used->isNull()) {
    if (used->kind != JsonValue::Kind::Integer && used->kind != JsonValue::Kind::Number)
      return std::nullopt;
    window.used = used->number;
  }
  if (!windowReadable(window)) return std::nullopt;
  return window;
}

std::string folderOf(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

Result<std::string> randomDecimal() {
  std::array<std::uint8_t, 8> bytes{};
  TRY(fillRandom(bytes));
  std::uint64_t value = 0;
  for (std::uint8_t b : bytes) value = (value << 8) | b;
  return std::to_string(value);
}

}  // namespace

Result<ClaudeLimits> decodeStatuslineInput(std::string_view text) {
  JsonValue parsed = TRY(parseJson(withLoneSurrogatesReplaced(text), JsonExtent::FirstValue));
  FieldReader fields(parsed);
  ClaudeLimits limits = readLimits(fields, "rate_limits");
  if (!fields.ok()) return unreadable();
  return limits;
}

bool holdsWholeStatuslineValue(std::string_view text) {
  return parseJson(withLoneSurrogatesReplaced(text), JsonExtent::FirstValue).ok();
}

std::int64_t readingOrder(const ClaudeSnapshot& snapshot) {
  return snapshot.atMicros != 0 ? snapshot.atMicros : snapshot.at * kMicrosPerSecond;
}

Result<ClaudeSnapshot> decodeClaudeSnapshot(std::string_view text) {
  JsonValue parsed = TRY(parseJson(text, JsonExtent::FirstValue));
  std::array<const JsonValue*, 4> top;
  if (!exactMembers(
          parsed, std::array<std::string_view, 4>{"binding", "at", "atMicros", "rate_limits"}, top))
    return unreadable();
  const auto [binding, at, atMicros, limits] = top;
  if (!binding || binding->kind != JsonValue::Kind::String || !isInteger(at) ||
      (atMicros && !isInteger(atMicros)) || !limits ||
      !stampReadable(binding->text, at->integer, atMicros ? atMicros->integer : 0)) {
    return unreadable();
  }
  std::array<const JsonValue*, 2> windows;
  if (!exactMembers(*limits, std::array<std::string_view, 2>{"five_hour", "seven_day"}, windows))
    return unreadable();
  ClaudeSnapshot snapshot{
      .binding = binding->text, .at = at->integer, .atMicros = atMicros ? atMicros->integer : 0};
  if (windows[0] && !(snapshot.limits.fiveHour = strictWindow(*windows[0]))) return unreadable();
  if (windows[1] && !(snapshot.limits.sevenDay = strictWindow(*windows[1]))) return unreadable();
  return snapshot;
}

std::optional<ClaudeSnapshot> recordableSnapshot(const ClaudeSnapshot& snapshot) {
  if (!stampReadable(snapshot.binding, snapshot.at, snapshot.atMicros)) return std::nullopt;
  ClaudeSnapshot kept = snapshot;
  for (std::optional<ClaudeWindow>* window : {&kept.limits.fiveHour, &kept.limits.sevenDay}) {
    if (*window && !windowReadable(**window)) window->reset();
  }
  if (!kept.limits.fiveHour && !kept.limits.sevenDay) return std::nullopt;
  return kept;
}

std::string encodeClaudeSnapshot(const ClaudeSnapshot& snapshot) {
  std::string out;
  JsonObjectWriter::append(out, [&](JsonObjectWriter& fields) {
    fields.string("binding", snapshot.binding).integer("at", snapshot.at);
    if (snapshot.atMicros != 0) fields.integer("atMicros", snapshot.atMicros);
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
  TRY(createPrivateFolder(folder));

  std::string temporary;
  Result<ExclusiveFile> file = Error::make("no temporary file name was free");
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = joinPath(folder, ".usage-" + TRY(randomDecimal()));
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

Error replaceWithNewerSnapshot(const std::string& path, const ClaudeSnapshot& snapshot,
                               std::int64_t now) {
  std::optional<ClaudeSnapshot> kept = recordableSnapshot(snapshot);
  if (!kept) return Error::make("the reading holds nothing the snapshot can keep");
  const std::string folder = folderOf(path);
  TRY(createPrivateFolder(folder));
  // Writers take turns, so the check of the file's reading and the rename
  // that follows it are one step for every other writer.
  FileLock turn = TRY(FileLock::acquire(joinPath(folder, "claude-usage.lock"), kWriterPatience));
  if (holdsNewerSnapshot(path, readingOrder(*kept), now)) return {};
  return writeSnapshotFile(path, encodeClaudeSnapshot(*kept));
}

bool holdsNewerSnapshot(const std::string& path, std::int64_t order, std::int64_t now) {
  Result<std::string> held = readRegularFileStart(path, kSnapshotReadLimit);
  if (!held) return false;
  Result<ClaudeSnapshot> current = decodeClaudeSnapshot(*held);
  // A snapshot from the future is no reading; one that is newer stands.
  return current && readingOrder(*current) > order && current->at <= now;
}

}  // namespace pelloquin
