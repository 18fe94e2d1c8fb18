#pragma once
// Status-line mode: reads Claude Code's status-line JSON from its input,
// prints one summary line to `out`, and has the rate-limit windows recorded in
// the snapshot file. The line goes out and the process can exit at once: the
// account check and the snapshot are left to a detached follow-up process
// (providers/statusline_follow_up.h), or done here when none can start. The
// outcome says whether the line went out and what failed; the error's
// message is never printed.
#include <chrono>
#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <span>

#include "platform/error.h"
#include "platform/result.h"
#include "providers/claude_provider.h"

namespace pelloquin {

struct [[nodiscard]] StatuslineOutcome {
  bool printed = false;          // the summary line (or "awaiting usage") was written
  bool followUpStarted = false;  // the snapshot is left to the follow-up
  Error error;                   // the first failure, after the line or instead of it

  // Claude Code blanks its status row whenever the command exits non-zero, so
  // a run that printed its line exits 0 even when recording the snapshot failed.
  int exitCode() const { return printed ? 0 : 1; }
};

// How long the input may take to bring a complete value, however it comes.
// After that the line says "awaiting usage" (an input still open or still
// trickling is no reading).
inline constexpr std::chrono::milliseconds kStatuslineInputPatience{1500};

// Where the input comes from: each call blocks until some bytes have come
// and answers how many (0 at the end). When `mayOutliveCall` is set, a read
// still blocked when the status line is done is left behind (the process is
// about to exit); otherwise the status line waits for it to end.
struct StatuslineInput {
  std::function<Result<std::size_t>(std::span<char>)> read;
  bool mayOutliveCall = false;
  std::chrono::milliseconds patience = kStatuslineInputPatience;
};

// With the real sources: standard input, the `claude` tool, the snapshot
// file, the clock, the follow-up process.
StatuslineOutcome claudeStatusline(std::ostream& out);
// With the given ones, for tests.
StatuslineOutcome claudeStatusline(const StatuslineInput& in, std::ostream& out,
                                   const ClaudeSources& sources);
StatuslineOutcome claudeStatusline(std::istream& in, std::ostream& out,
                                   const ClaudeSources& sources);

}  // namespace pelloquin
