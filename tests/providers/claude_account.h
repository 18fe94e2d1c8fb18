#pragma once
// The signed-in Claude account the providers' tests share: what
// `claude auth status` prints for it, and the binding that stands for it.
#include <cstdint>
#include <string>

#include "platform/base64url.h"
#include "platform/crypto.h"

namespace pelloquin::test_support {

// As Claude Code 2.1.353 prints it for a subscription login: pretty-printed,
// the e-mail in the account's own case, and no "accountUuid" in any state.
inline constexpr const char* kSignedInStatus =
    "{\n"
    "  \"loggedIn\": true,\n"
    "  \"authMethod\": \"claude.ai\",\n"
    "  \"apiProvider\": \"firstParty\",\n"
    "  \"email\": \"Some.One@Example.com\",\n"
    "  \"orgId\": \"0b6d4f3a-2c1e-4d5f-8a9b-7c6d5e4f3a2b\",\n"
    "  \"orgName\": \"Some One's Organization\",\n"
    "  \"subscriptionType\": \"max\",\n"
    "  \"storedClaudeAiLogin\": true,\n"
    "  \"planTier\": \"max_5x\"\n"
    "}\n";

inline std::string signedInBinding() {
  return lowerHex(
      *sha256("Pelloquin/1/some.one@example.com|0b6d4f3a-2c1e-4d5f-8a9b-7c6d5e4f3a2b|claude.ai"));
}

// The moment the Claude tests take as now.
inline constexpr std::int64_t kClaudeNow = 1'750'000'000;

}  // namespace pelloquin::test_support
