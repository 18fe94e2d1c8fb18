#pragma once
// Who is signed in to Claude Code, from one run of `claude auth status`: an
// identity state and, when signed in, the account binding, the SHA-256 of
// "Pelloquin/1/" + account id + "|" + orgId + "|" + authMethod in lower-case
// hex. The account id is "accountUuid", or else the trimmed, lower-cased
// "email". No state is kept between calls.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "providers/tool_seams.h"
#include "readings/reading.h"

namespace pelloquin {

namespace identity {
// A signed-in account: its binding is set. Every other state is the one the
// Claude reading takes.
inline constexpr ReadingState authenticated = ReadingState::Ready;
}  // namespace identity

struct ClaudeIdentity {
  ReadingState state = ReadingState::Error;
  std::string binding;  // 64 hex digits when authenticated, else empty
  std::string plan;     // "subscriptionType" ("max", "pro", …) when signed in; not in the binding
};

// The members of `claude auth status` that are read.
struct ClaudeStatusDocument {
  std::optional<bool> loggedIn;  // absent when absent or null
  std::string authMethod;
  std::string email;
  std::string accountUuid;
  std::string orgId;
  std::string subscriptionType;  // read leniently: its type never fails the document
};

// The whole text must be one JSON object; a member of the wrong type fails it.
Result<ClaudeStatusDocument> decodeClaudeStatus(std::string_view text);

ClaudeIdentity claudeIdentity(const Context& ctx, const RunCLIFunction& run = runCLI);

}  // namespace pelloquin
