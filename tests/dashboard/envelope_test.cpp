#include "dashboard/envelope.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

const std::string kKey = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdE";
constexpr std::int64_t kNow = 1'800'000'000;

Reading readyWith(std::vector<Row> rows, std::string account = "user@example.com") {
  return Reading{.State = state::ready, .Account = std::move(account), .Rows = std::move(rows)};
}

TEST(Envelope, LetsOnlySoundRowsThroughInOrder) {
  Reading reading = readyWith({
      {.Label = "", .Remaining = 50},                                // no label
      {.Label = "Full", .Remaining = 100},                           // exactly 100 passes
      {.Label = "Empty", .Remaining = 0, .ResetsAt = kNow + 1},      // a second ahead passes
      {.Label = "Over", .Remaining = 100.5},
      {.Label = "Under", .Remaining = -0.1},
      {.Label = "Stale", .Remaining = 10, .ResetsAt = kNow},         // resets this second
      {.Label = "Count", .Remaining = 0, .Available = 0},            // zero uses left passes
      {.Label = "Negative count", .Remaining = 0, .Available = -1},
      {.Label = "NaN", .Remaining = std::numeric_limits<double>::quiet_NaN()},
  });
  View view = wrapReading(kKey, "codex", reading, kNow);
  ASSERT_EQ(view.reading.State, state::ready);
  std::vector<std::string> labels;
  for (const Row& row : view.reading.Rows) labels.push_back(row.Label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Full", "Empty", "Count"}));
  EXPECT_EQ(view.reading.CheckedAt, kNow);
  EXPECT_EQ(view.AccountTag.size(), 22u);
}

TEST(Envelope, ReadyWithoutSoundRowsBecomesUnavailableWithoutTag) {
  View view = wrapReading(kKey, "claude", readyWith({{.Label = "", .Remaining = 40}}), kNow);
  EXPECT_EQ(view.reading.State, state::unavailable);
  EXPECT_TRUE(view.reading.Rows.empty());
  EXPECT_TRUE(view.AccountTag.empty());
  EXPECT_EQ(view.reading.CheckedAt, kNow);
}

TEST(Envelope, OtherStatesLoseTheirRowsAndKeepAProviderCheckTime) {
  Reading signedOut{.State = state::signedOut, .Account = "x", .Rows = {{.Label = "Weekly limit", .Remaining = 5}},
                    .CheckedAt = kNow - 300};
  View view = wrapReading(kKey, "antigravity", signedOut, kNow);
  EXPECT_EQ(view.reading.State, state::signedOut);
  EXPECT_TRUE(view.reading.Rows.empty());
  EXPECT_TRUE(view.AccountTag.empty());
  EXPECT_EQ(view.reading.CheckedAt, kNow - 300);
}

TEST(AccountTag, IsStablePerToolAndAccountAndChangesWithEither) {
  std::string tag = accountTag(kKey, "codex", "u|w|acct");
  EXPECT_EQ(tag.size(), 22u);
  EXPECT_EQ(tag.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_EQ(accountTag(kKey, "codex", "u|w|acct"), tag);
  EXPECT_NE(accountTag(kKey, "claude", "u|w|acct"), tag);
  EXPECT_NE(accountTag(kKey, "codex", "u|w|acct2"), tag);
  std::string otherKey = kKey;
  otherKey[0] = 'Z';
  EXPECT_NE(accountTag(otherKey, "codex", "u|w|acct"), tag);
  // The zero byte keeps tool and account apart: "ab"+"c" is not "a"+"bc".
  EXPECT_NE(accountTag(kKey, "ab", "c"), accountTag(kKey, "a", "bc"));
  EXPECT_EQ(accountTag(kKey, "codex", "").size(), 22u);
}

TEST(AccountTag, IsTheFirstHalfOfTheHmacInUrlSafeBase64) {
  // HMAC-SHA-256 with key "key" over "t", a zero byte and "a": first 16 bytes,
  // computed independently with Python's hmac module.
  EXPECT_EQ(accountTag("key", "t", "a"), "PJlwDBGNux29ID81jngoXg");
}

}  // namespace
}  // namespace pelloquin
