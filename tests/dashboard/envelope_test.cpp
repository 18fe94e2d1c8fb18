#include "dashboard/envelope.h"

#include <gtest/gtest.h>

namespace pelloquin {
namespace {

const std::string kEnvelopeKey = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdE";
constexpr std::int64_t kEnvelopeNow = 1'800'000'000;

Reading readyWith(std::vector<Row> rows, std::string account = "user@example.com") {
  return Reading{
      .state = ReadingState::Ready, .account = std::move(account), .rows = std::move(rows)};
}

TEST(Envelope, LetsOnlySoundRowsThroughInOrder) {
  Reading reading = readyWith({
      {.label = "", .remaining = 50},                                    // no label
      {.label = "Full", .remaining = 100},                               // exactly 100 passes
      {.label = "Empty", .remaining = 0, .resetsAt = kEnvelopeNow + 1},  // a second ahead passes
      {.label = "Over", .remaining = 100.5},
      {.label = "Under", .remaining = -0.1},
      {.label = "Stale", .remaining = 10, .resetsAt = kEnvelopeNow},  // resets this second
      {.label = "Count", .remaining = 0, .available = 0},             // zero uses left passes
      {.label = "Negative count", .remaining = 0, .available = -1},
      {.label = "NaN", .remaining = std::numeric_limits<double>::quiet_NaN()},
  });
  View view = wrapReading(kEnvelopeKey, "codex", reading, kEnvelopeNow);
  ASSERT_EQ(view.reading.state, ReadingState::Ready);
  std::vector<std::string> labels;
  for (const Row& row : view.reading.rows) labels.push_back(row.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Full", "Empty", "Count"}));
  EXPECT_EQ(view.reading.checkedAt, kEnvelopeNow);
  EXPECT_EQ(view.accountTag.size(), 22u);
}

TEST(Envelope, ReadyWithoutSoundRowsBecomesUnavailableWithoutTag) {
  View view = wrapReading(kEnvelopeKey, "claude", readyWith({{.label = "", .remaining = 40}}),
                          kEnvelopeNow);
  EXPECT_EQ(view.reading.state, ReadingState::Unavailable);
  EXPECT_TRUE(view.reading.rows.empty());
  EXPECT_TRUE(view.accountTag.empty());
  EXPECT_EQ(view.reading.checkedAt, kEnvelopeNow);
}

TEST(Envelope, OtherStatesLoseTheirRowsAndKeepAProviderCheckTime) {
  Reading signedOut{.state = ReadingState::SignedOut,
                    .account = "x",
                    .rows = {{.label = "Weekly limit", .remaining = 5}},
                    .checkedAt = kEnvelopeNow - 300};
  View view = wrapReading(kEnvelopeKey, "antigravity", signedOut, kEnvelopeNow);
  EXPECT_EQ(view.reading.state, ReadingState::SignedOut);
  EXPECT_TRUE(view.reading.rows.empty());
  EXPECT_TRUE(view.accountTag.empty());
  EXPECT_EQ(view.reading.checkedAt, kEnvelopeNow - 300);
}

// "Signed in · Max" and a credit balance are true only while someone is
// signed in; neither tells accounts apart (a change of plan or balance is the
// same account).
TEST(Envelope, PlanAndCreditsGoWithASignedInAccountOnly) {
  const Credits credits{.balance = "12.5", .unlimited = false};
  struct Case {
    const char* name;
    Reading reading;
    bool signedIn;
  } cases[] = {
      {"ready", readyWith({{.label = "Weekly limit", .remaining = 40}}), true},
      {"ready without sound rows", readyWith({{.label = "", .remaining = 40}}), true},
      {"unavailable", {.state = ReadingState::Unavailable}, true},
      {"signed out", {.state = ReadingState::SignedOut}, false},
      {"missing", {.state = ReadingState::Missing}, false},
      {"error", {.state = ReadingState::Error}, false},
  };
  for (Case& c : cases) {
    c.reading.plan = "max";
    c.reading.credits = credits;
    Reading wrapped = wrapReading(kEnvelopeKey, "codex", c.reading, kEnvelopeNow).reading;
    EXPECT_EQ(wrapped.plan, c.signedIn ? "max" : "") << c.name;
    EXPECT_EQ(wrapped.credits, c.signedIn ? std::optional(credits) : std::nullopt) << c.name;
  }
  Reading other = readyWith({{.label = "Weekly limit", .remaining = 40}});
  other.plan = "pro";
  other.credits = Credits{.balance = "0", .unlimited = true};
  EXPECT_EQ(wrapReading(kEnvelopeKey, "codex", other, kEnvelopeNow).accountTag,
            wrapReading(kEnvelopeKey, "codex", cases[0].reading, kEnvelopeNow).accountTag);
}

TEST(AccountTag, IsStablePerToolAndAccountAndChangesWithEither) {
  std::string tag = accountTag(kEnvelopeKey, "codex", "u|w|acct");
  EXPECT_EQ(tag.size(), 22u);
  EXPECT_EQ(
      tag.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  EXPECT_EQ(accountTag(kEnvelopeKey, "codex", "u|w|acct"), tag);
  EXPECT_NE(accountTag(kEnvelopeKey, "claude", "u|w|acct"), tag);
  EXPECT_NE(accountTag(kEnvelopeKey, "codex", "u|w|acct2"), tag);
  std::string otherKey = kEnvelopeKey;
  otherKey[0] = 'Z';
  EXPECT_NE(accountTag(otherKey, "codex", "u|w|acct"), tag);
  // The zero byte keeps tool and account apart: "ab"+"c" is not "a"+"bc".
  EXPECT_NE(accountTag(kEnvelopeKey, "ab", "c"), accountTag(kEnvelopeKey, "a", "bc"));
  EXPECT_EQ(accountTag(kEnvelopeKey, "codex", "").size(), 22u);
}

TEST(AccountTag, IsTheFirstHalfOfTheHmacInUrlSafeBase64) {
  // HMAC-SHA-256 with key "key" over "t", a zero byte and "a": first 16 bytes,
  // computed independently with Python's hmac module.
  EXPECT_EQ(accountTag("key", "t", "a"), "PJlwDBGNux29ID81jngoXg");
}

}  // namespace
}  // namespace pelloquin
