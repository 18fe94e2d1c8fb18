#pragma once
// The signed-in Claude account the providers' tests share: what
// `claude auth status` prints for it, and the binding that stands for it.
#include <cstdint>
#include <string>

#include "platform/base64url.h"
#include "platform/crypto.h"

namespace pelloquin::testing {

inline constexpr const char* kSignedInStatus =
    R"({"loggedIn":true,"authMethod":"claude.ai","accountUuid":"u-1","orgId":"o"})";

inline std::string signedInBinding() { return lowerHex(*sha256("Pelloquin/1/u-1|o|claude.ai")); }

// The moment the Claude tests take as now.
inline constexpr std::int64_t kClaudeNow = 1'750'000'000;

}  // namespace pelloquin::testing
