#include "dashboard/envelope.h"

#include <span>

#include "platform/base64url.h"
#include "platform/crypto.h"

namespace pelloquin {

bool rowIsSound(const Row& row, std::int64_t now) {
  if (row.label.empty()) return false;
  if (!(row.remaining >= 0 && row.remaining <= 100)) return false;  // NaN fails too
  if (row.available && *row.available < 0) return false;
  if (row.resetsAt != 0 && row.resetsAt <= now) return false;
  return true;
}

std::string accountTag(std::string_view key, std::string_view tool, std::string_view account) {
  std::string message(tool);
  message += '\0';
  message += account;
  Result<Digest> mac = hmacSha256(key, message);
  if (!mac) return {};
  return base64Url(std::span(mac->data(), 16));
}

View wrapReading(std::string_view key, std::string_view tool, const Reading& reading,
                 std::int64_t now) {
  View view{.reading = {.state = reading.state,
                        .account = reading.account,
                        .rows = {},
                        .checkedAt = reading.checkedAt != 0 ? reading.checkedAt : now,
                        .plan = {},
                        .credits = {}},
            .accountTag = {}};
  // Plan and credits belong to a signed-in account: "ready", or "unavailable"
  // (signed in, no usable meter). Signed out, missing or failed readings
  // carry neither.
  if (reading.state == ReadingState::Ready || reading.state == ReadingState::Unavailable) {
    view.reading.plan = reading.plan;
    view.reading.credits = reading.credits;
  }
  if (reading.state != ReadingState::Ready) return view;
  for (const Row& row : reading.rows) {
    if (rowIsSound(row, now)) view.reading.rows.push_back(row);
  }
  if (view.reading.rows.empty()) {
    view.reading.state = ReadingState::Unavailable;
    return view;
  }
  view.accountTag = accountTag(key, tool, reading.account);
  if (view.accountTag.empty()) {  // the platform's HMAC failed: no tag means no meters
    view.reading.state = ReadingState::Error;
    view.reading.rows.clear();
    view.reading.plan.clear();
    view.reading.credits.reset();
  }
  return view;
}

}  // namespace pelloquin
