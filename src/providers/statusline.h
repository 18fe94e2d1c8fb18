#pragma once
// Status-line mode: reads Claude Code's status-line JSON from `in`, prints one
// summary line to `out`, and records the rate-limit windows in the snapshot
// file. An error means exit code 1; its message is never printed.
#include <istream>
#include <ostream>

#include "platform/error.h"

namespace pelloquin {

Error claudeStatusline(std::istream& in, std::ostream& out);

}  // namespace pelloquin
