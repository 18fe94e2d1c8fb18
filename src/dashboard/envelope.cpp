#include "dashboard/envelope.h"

#include <span>

#include "platform/base64url.h"
#include "platform/crypto.h"

namespace pelloquin {

bool rowIsSound(const Row& row, std::int64_t now) {
  if (row.Label.empty()) return false;
  if (!(row.Remaining >= 0 && row.Remaining <= 100)) return false;  // NaN fails too
  if (row.Available && *row.Available < 0) return false;
  if (row.ResetsAt != 0 && row.ResetsAt <= now) return false;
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
  View view{.reading = {.State = reading.State,
                        .Account = reading.Account,
                        .Rows = {},
                        .CheckedAt = reading.CheckedAt != 0 ? reading.CheckedAt : now},
            .AccountTag = {}};
  if (reading.State != state::ready) return view;
  for (const Row& row : reading.Rows) {
    if (rowIsSound(row, now)) view.reading.Rows.push_back(row);
  }
  if (view.reading.Rows.empty()) {
    view.reading.State = state::unavailable;
    return view;
  }
  view.AccountTag = accountTag(key, tool, reading.Account);
  if (view.AccountTag.empty()) {  // the platform's HMAC failed: no tag means no meters
    view.reading.State = state::error;
    view.reading.Rows.clear();
  }
  return view;
}

}  // namespace pelloquin
