#pragma once
// Status-line mode: reads Claude Code's status-line JSON from `in`, prints one
// summary line to `out`, and records the rate-limit windows in the snapshot
// file. The outcome says whether the line went out and what failed; the
// error's message is never printed.
#include <istream>
#include <ostream>

#include "platform/error.h"
#include "providers/claude_provider.h"

namespace pelloquin {

struct [[nodiscard]] StatuslineOutcome {
  bool printed = false;  // the summary line (or "awaiting usage") was written
  Error error;           // the first failure, after the line or instead of it

  // Claude Code blanks its status row whenever the command exits non-zero, so
  // a run that printed its line exits 0 even when recording the snapshot failed.
  int exitCode() const { return printed ? 0 : 1; }
};

// With the real sources: the `claude` tool, the snapshot file, the clock.
StatuslineOutcome claudeStatusline(std::istream& in, std::ostream& out);
// With the given ones, for tests.
StatuslineOutcome claudeStatusline(std::istream& in, std::ostream& out,
                                   const ClaudeSources& sources);

}  // namespace pelloquin
