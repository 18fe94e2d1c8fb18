#pragma once
// The last step between a provider and the page: stamps the check time, lets
// rows through only for a ready reading and only when they are sound, turns a
// ready reading without sound rows into "unavailable", and adds the account
// tag, a keyed digest of tool and account that never reveals the account.
#include <cstdint>
#include <string>
#include <string_view>

#include "readings/reading.h"

namespace pelloquin {

// What the page receives of a reading.
struct View {
  Reading reading;  // Account is never written
  std::string accountTag;
};

bool rowIsSound(const Row& row, std::int64_t now);

// HMAC-SHA-256 over tool id, a zero byte and account, keyed with the session
// key text; the first 16 bytes in URL-safe base64 (22 characters). Empty if
// the platform's HMAC failed.
std::string accountTag(std::string_view key, std::string_view tool, std::string_view account);

View wrapReading(std::string_view key, std::string_view tool, const Reading& reading,
                 std::int64_t now);

}  // namespace pelloquin
