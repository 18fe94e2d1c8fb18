#pragma once
// The status line's follow-up: the account check and the snapshot, done in a
// process of their own so that the status-line process can print its line
// and exit at once (Claude Code shows the line only once the command has
// exited, and ends a command still running at its next update). The
// follow-up is this program started again with an internal argument; it is
// told only the windows received and the moment they came, as numbers.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "providers/claude_provider.h"
#include "providers/claude_snapshot.h"

namespace pelloquin {

inline constexpr const char* kFollowUpArgument = "--claude-statusline-record";

struct ReceivedUsage {
  ClaudeLimits limits;
  std::int64_t atMicros = 0;  // the Unix microsecond the status line received them
  bool operator==(const ReceivedUsage&) const = default;
};

// The follow-up's arguments: kFollowUpArgument, "atMicros", then "five_hour" and
// "seven_day" each as "-" (absent) or "<used>/<resets_at>", where <used> is
// "null" or a decimal number that reads back as the same value.
std::vector<std::string> followUpArguments(const ReceivedUsage& usage);
// Those arguments read back; nothing for any other list.
std::optional<ReceivedUsage> parseFollowUpArguments(const std::vector<std::string>& arguments);

// How long the account check may take, and how often it is tried while it
// fails outright. The status line itself keeps to the one short check of the
// defaults, as it holds Claude Code's line; the follow-up keeps no one
// waiting and gives a machine under load (many status lines at once) more.
struct AccountCheck {
  std::chrono::milliseconds deadline{4000};
  int attempts = 1;
};
inline constexpr AccountCheck kFollowUpCheck{.deadline = std::chrono::milliseconds(10000),
                                             .attempts = 2};

// Unless the file already holds a newer reading: the account check and, for
// a signed-in account, the snapshot replaced (newest reading wins).
Error recordClaudeUsage(const ReceivedUsage& usage, const ClaudeSources& sources,
                        AccountCheck check = {});

// The follow-up process's whole work; it shows nothing and always exits 0.
int runStatuslineFollowUp(const std::vector<std::string>& arguments);

}  // namespace pelloquin
