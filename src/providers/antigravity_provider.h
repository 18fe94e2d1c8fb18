#pragma once
// The provider for "antigravity": `agy login --status` for the account (the
// first e-mail address in its output, or "agy-local"), then
// `agy usage --json`, whose model groups and buckets become at most 24 rows.
// Group names reach a label only when they look like a model family's name.
// The plan the login status names is shown only, never part of the account.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "providers/tool_seams.h"
#include "readings/reading.h"

namespace pelloquin {

inline constexpr std::size_t kAgyMaxRows = 24;
inline constexpr std::size_t kAgyOutputLimit = 1048576;

Reading antigravity(const Context& ctx, const RunCLIFunction& run = runCLI);

// The plan that the login status names in parentheses right after the
// account's address ("Signed in as a@b.example (Pro)" gives "Pro"); empty
// when it names none that reads as a plan's word.
std::string agyPlan(std::string_view status);
bool agySignedOut(const std::vector<std::string_view>& texts);
std::vector<Row> agyUsageRows(std::string_view output);
std::string agySafeGroup(std::string_view name, std::size_t number);
std::string agyWindow(std::string_view window, std::string_view bucket);
// Unix seconds of an RFC 3339 time after 1970, else 0.
std::int64_t agyReset(std::string_view text);

}  // namespace pelloquin
