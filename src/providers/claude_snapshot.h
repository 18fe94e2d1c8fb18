#pragma once
// Claude's two rate-limit windows as Claude Code's status line reports them,
// and the snapshot file in which the status-line hook records them for the
// dashboard: "%LocalAppData%\Pelloquin\claude-usage.json", one compact JSON
// object and a line feed, replaced whole by a rename. A snapshot counts only
// for the account that wrote it; each window in it until its own reset time,
// and a window without one for `kSnapshotLifetime` seconds after the snapshot
// was written. Readings are ordered by the microsecond the hook took them
// ("atMicros"); a file written before that member existed reads as taken at
// the start of its second.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "readings/reading.h"

namespace pelloquin {

struct ClaudeWindow {
  std::optional<double> used;  // "used_percentage"
  std::int64_t reset = 0;      // "resets_at"; 0: no reset time
  bool operator==(const ClaudeWindow&) const = default;
};

struct ClaudeLimits {
  std::optional<ClaudeWindow> fiveHour;  // "five_hour"
  std::optional<ClaudeWindow> sevenDay;  // "seven_day"
  bool operator==(const ClaudeLimits&) const = default;
};

struct ClaudeSnapshot {
  std::string binding;
  std::int64_t at = 0;        // the Unix second, which is what readers show
  std::int64_t atMicros = 0;  // the same moment in Unix microseconds; 0: not recorded
  ClaudeLimits limits;
  bool operator==(const ClaudeSnapshot&) const = default;
};

inline constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// Where a snapshot stands among readings: its microsecond, or the start of
// its second when it has none.
std::int64_t readingOrder(const ClaudeSnapshot& snapshot);

inline constexpr std::size_t kStatuslineInputLimit = 1048576;
inline constexpr std::size_t kSnapshotReadLimit = 4096;
// How long a window without a reset time is shown after the snapshot was written.
inline constexpr std::int64_t kSnapshotLifetime = 900;

// The first JSON value of the text, read for its "rate_limits" alone; the
// other members are skipped whatever their strings hold.
Result<ClaudeLimits> decodeStatuslineInput(std::string_view text);
// Whether the text already holds a whole first JSON value, read as
// `decodeStatuslineInput` reads it (that value may still be of wrong types).
bool holdsWholeStatuslineValue(std::string_view text);
// The first JSON value of the text as a snapshot: exactly the members the
// writer writes, each once, with a 64-digit binding, times from 0 to the end
// of year 9999 ("at" above 0) and "atMicros", when present, within "at";
// anything else is no snapshot.
Result<ClaudeSnapshot> decodeClaudeSnapshot(std::string_view text);
// What of `snapshot` can be written so that the reader above takes it back:
// each window it would refuse (a reset time out of range, a used percentage
// that is no finite number) left out, the other kept; nothing when no window
// is left or the binding or the time would make it refuse the whole file.
std::optional<ClaudeSnapshot> recordableSnapshot(const ClaudeSnapshot& snapshot);
// The file's content: compact JSON and one line feed.
std::string encodeClaudeSnapshot(const ClaudeSnapshot& snapshot);

// The snapshot path, or an error when LocalAppData is unset or empty.
Result<std::string> claudeFile();

// "5-hour limit" then "Weekly limit", for each window still running whose
// used percentage is a finite number from 0 up; above 100 it leaves 0.
std::vector<Row> claudeLimitRows(const ClaudeLimits& limits, std::int64_t now);
// The reading of a snapshot for the account bound as `binding` now.
Reading snapshotReading(const ClaudeSnapshot& snapshot, const std::string& binding,
                        std::int64_t now);

// Replaces the file at `path` with `content` through a temporary file
// ".usage-<random>" created exclusively beside it (creating the folder
// owner-only if needed); the temporary file is gone on every way out.
Error writeSnapshotFile(const std::string& path, std::string_view content);

// How long a writer waits for its turn before it gives up.
inline constexpr std::chrono::milliseconds kWriterPatience{10000};

// Writes what of `snapshot` is recordable at `path` unless the file already
// holds a newer reading (a later `readingOrder`, with an "at" not in the
// future of `now`); the newest reading wins whatever order the writers come
// in. Writers take turns through a lock file beside the snapshot
// ("claude-usage.lock"); readers take no turn.
Error replaceWithNewerSnapshot(const std::string& path, const ClaudeSnapshot& snapshot,
                               std::int64_t now);
// Whether the file at `path` holds a reading ordered after `order` (a
// `readingOrder`) whose "at" is not in the future of `now`.
bool holdsNewerSnapshot(const std::string& path, std::int64_t order, std::int64_t now);

}  // namespace pelloquin
